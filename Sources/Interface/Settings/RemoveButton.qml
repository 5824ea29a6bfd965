import QtQuick
import Brevanto

// The small round minus button that removes one entry at once, without asking: `help` is its
// tooltip and its name; the pointer over it turns the minus and the ring to the warning red.
Pressable {
    id: control

    property string help

    tip: help
    implicitWidth: 24
    implicitHeight: 24
    Accessible.role: Accessible.Button

    Rectangle {
        anchors.fill: parent
        radius: Theme.radiusL
        antialiasing: true
        color: Theme.page
        border.width: 1
        border.color: control.hovered ? Theme.bad : control.activeFocus ? Theme.accent : Theme.border
    }
    Icon {
        anchors.centerIn: parent
        name: "minus"
        size: 14
        stroke: 1.7
        color: control.hovered ? Theme.bad : Theme.text2
    }
    HandCursor {}
}
