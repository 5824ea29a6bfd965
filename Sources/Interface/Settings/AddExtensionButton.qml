import QtQuick
import Brevanto

// "Add": opens the extension's store page, or the bundled add-on, in the profile; the refresh
// shows it added once the browser has it.
SysButton {
    property LinksModel links
    property string profileKey

    text: qsTr("Add")
    onClicked: links.addExtension(profileKey)
}
