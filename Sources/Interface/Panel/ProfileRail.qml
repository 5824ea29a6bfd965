import QtQuick
import Brevanto

// The profile rail, the main panel's left column: 224 wide on the rail's colour, its outer
// corners rounded to the panel's. Its tiles, header and hint row are still to come.
Item {
    objectName: "ProfileRail"

    required property StoreModel store
    required property PrefsModel prefs

    // A tile was chosen: the panel's open action takes its choice.
    signal open(choice: choiceValue)

    implicitWidth: 224

    RoundedFill {
        anchors.fill: parent
        roundRight: false
        color: T.rail
    }
}
