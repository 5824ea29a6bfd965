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
        radius: 12
        antialiasing: true
        color: T.page
        border.width: 1
        border.color: control.hovered ? T.bad : control.activeFocus ? T.accent : T.border
    }
    Icon {
        anchors.centerIn: parent
        name: "minus"
        size: 14
        stroke: 1.7
        color: control.hovered ? T.bad : T.text2
    }
    HandCursor {}
}
