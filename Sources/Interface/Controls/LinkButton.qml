import QtQuick
import Brevanto

// A text link that acts (opens a page, shows more).
Pressable {
    id: control

    property real size: 13

    implicitWidth: label.implicitWidth
    implicitHeight: label.implicitHeight
    Accessible.role: Accessible.Link

    PlainLabel {
        id: label
        anchors.fill: parent
        text: control.text
        size: control.size
        color: control.enabled ? T.accent : T.muted
        font.underline: control.hovered || control.activeFocus
    }

    HandCursor {}
}
