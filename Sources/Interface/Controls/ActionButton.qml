import QtQuick
import QtQuick.Controls.Basic
import Brevanto

// A push button. Its name is its text, or its tip when it has none; Tab reaches it, Space and
// Return press it, and an assistive application's press runs the same action as a click.
Button {
    id: control

    property string tip

    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.Button
    Accessible.name: text !== "" ? text : tip
    Accessible.onPressAction: if (control.enabled) control.clicked()
    Keys.onReturnPressed: if (control.enabled) control.clicked()
    Keys.onEnterPressed: if (control.enabled) control.clicked()

    contentItem: PlainLabel {
        text: control.text
        size: 13
        weight: Font.Medium
        color: control.enabled ? Theme.text : Theme.muted
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    background: Rectangle {
        implicitWidth: 64
        implicitHeight: 28
        radius: Theme.radiusS
        color: control.down ? Theme.mix(Theme.text, 0.08, Theme.raised) : Theme.raised
        border.color: control.visualFocus ? Theme.accent : Theme.border
    }

    TipPopup {
        text: control.tip
        visible: control.hovered && control.tip !== ""
    }
}
