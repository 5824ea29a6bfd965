import QtQuick
import QtQuick.Controls.Basic
import Brevanto

// A button that opens a menu below itself; the entries (MenuEntry) are its children.
Pressable {
    id: control

    default property alias entries: menu.contentData
    readonly property alias menu: menu

    implicitWidth: Math.max(64, label.implicitWidth + 24)
    implicitHeight: 28
    Accessible.role: Accessible.ButtonMenu
    onClicked: menu.popup(control, 0, control.height)

    Rectangle {
        anchors.fill: parent
        radius: 6
        color: control.down ? T.mix(T.text, 0.08, T.raised) : T.raised
        border.color: control.activeFocus ? T.accent : T.border
    }
    PlainLabel {
        id: label
        anchors.centerIn: parent
        text: control.text
        size: 13
        weight: Font.Medium
        color: control.enabled ? T.text : T.muted
    }

    Menu {
        id: menu
    }
}
