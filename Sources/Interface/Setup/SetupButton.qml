import QtQuick
import Brevanto

// A footer button of the setup window: a `ButtonFace` in the plain style (no bezel of its
// own), named by its title; a click anywhere on the face, Tab then Space or Return, or an
// assistive application's press runs `clicked`. The keyboard's focus shows as an accent ring.
Pressable {
    id: button

    property string icon
    property bool primary: false
    property bool wide: false

    implicitWidth: face.implicitWidth
    implicitHeight: face.implicitHeight
    Accessible.role: Accessible.Button

    ButtonFace {
        id: face
        anchors.fill: parent
        icon: button.icon
        title: button.text
        primary: button.primary
        wide: button.wide
        opacity: button.down ? 0.8 : 1
    }
    Rectangle {
        visible: button.activeFocus
        anchors.fill: parent
        anchors.margins: -3
        radius: 11
        color: "transparent"
        border.width: 2
        border.color: Theme.accent
    }
    HandCursor {}
}
