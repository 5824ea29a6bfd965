import QtQuick
import Brevanto

// A button that opens a menu below itself; the entries (MenuEntry) are its children, and the
// menu is named after the button. The chevron at its right end tells it from a push button;
// disabled, the whole button is dimmed.
Pressable {
    id: control

    default property alias entries: menu.contentData
    readonly property alias menu: menu

    implicitWidth: Math.max(64, label.implicitWidth + 12 + 8 + disclosure.width + 10)
    implicitHeight: 28
    Accessible.role: Accessible.ButtonMenu
    onClicked: menu.popup(control, 0, control.height)

    Rectangle {
        anchors.fill: parent
        opacity: control.enabled ? 1 : 0.5
        radius: Theme.radiusS
        color: control.down ? Theme.mix(Theme.text, 0.08, Theme.raised) : Theme.raised
        border.color: control.activeFocus ? Theme.accent : Theme.border
    }
    PlainLabel {
        id: label
        x: 12
        width: Math.max(0, disclosure.x - 8 - x)
        anchors.verticalCenter: parent.verticalCenter
        text: control.text
        size: 13
        weight: Font.Medium
        elide: Text.ElideRight
        color: control.enabled ? Theme.text : Theme.muted
    }
    // Two strokes drawn as a downward chevron.
    Item {
        id: disclosure
        x: control.width - 10 - width
        width: 8
        height: 8
        anchors.verticalCenter: parent.verticalCenter

        Rectangle {
            x: -1
            y: 3.25
            width: 6
            height: 1.5
            radius: 0.75
            rotation: 45
            antialiasing: true
            color: label.color
        }
        Rectangle {
            x: 3
            y: 3.25
            width: 6
            height: 1.5
            radius: 0.75
            rotation: -45
            antialiasing: true
            color: label.color
        }
    }

    // Qt hands the keyboard to the window's content when a menu closes: the button takes it back,
    // so the next Tab goes on from here.
    PopupMenu {
        id: menu
        name: control.Accessible.name
        onClosed: if (control.visible && control.enabled) control.forceActiveFocus(Qt.PopupFocusReason)
    }
}
