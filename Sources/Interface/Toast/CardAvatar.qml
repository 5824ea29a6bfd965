import QtQuick
import Brevanto

// A profile's initial on a toast card: white on a lighter rounded square; an empty name leaves
// the square empty. Says nothing to assistive applications (the card's title names the profile).
Rectangle {
    id: avatar

    property string name

    implicitWidth: 36
    implicitHeight: 36
    radius: Theme.radiusL
    antialiasing: true
    color: Qt.rgba(1, 1, 1, 0.2)
    Accessible.ignored: true

    PlainLabel {
        objectName: "initial"
        anchors.centerIn: parent
        text: Texts.initial(avatar.name)
        size: 16
        weight: Font.Bold
        color: "white"
        Accessible.ignored: true
    }
}
