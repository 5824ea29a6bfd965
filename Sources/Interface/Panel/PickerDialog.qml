import QtQuick
import Brevanto

// The picker that asks which profile opens one link, shown in place of the main panel while the
// store picks a link and an index exists. Its cards and keys are still to come; it keeps its
// place.
Item {
    objectName: "PickerDialog"

    required property StoreModel store
    // The link being picked.
    required property string url

    // A profile was picked: the panel's open action takes the choice.
    signal open(choice: choiceValue)
    // The pick was cancelled.
    signal dismiss()

    implicitWidth: 660
    implicitHeight: 480
}
