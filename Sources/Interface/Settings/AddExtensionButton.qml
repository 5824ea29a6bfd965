import QtQuick
import Brevanto

// "Add": opens the extension's store page, or the bundled add-on, in the profile; the refresh
// shows it added once the browser has it. Named "Add to PROFILE in BROWSER": a list of them says
// "Add" once per profile.
SysButton {
    property LinksModel links
    property string profileKey
    property string profileName
    property string browserName

    text: qsTr("Add")
    Accessible.name: Texts.fill(qsTr("Add to %1 in %2"), [profileName, browserName])
    onClicked: links.addExtension(profileKey)
}
