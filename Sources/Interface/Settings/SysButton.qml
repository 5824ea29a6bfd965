import QtQuick
import QtQuick.Controls.Basic
import Brevanto

// The small bordered button of rows and lists: its title never wraps; the pointer over it raises
// its fill at once; a 1-point darker edge shows under it. Named by its title; Tab reaches it,
// Space and Return press it, and an assistive application's press clicks it.
Button {
    id: control

    focusPolicy: Qt.StrongFocus
    padding: 0
    leftPadding: 11
    rightPadding: 11
    topPadding: 5
    bottomPadding: 5
    leftInset: 0
    rightInset: 0
    topInset: 0
    bottomInset: 0
    hoverEnabled: true
    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: if (control.enabled) control.clicked()
    Keys.onReturnPressed: if (control.enabled) control.clicked()
    Keys.onEnterPressed: if (control.enabled) control.clicked()

    contentItem: PlainLabel {
        text: control.text
        size: Theme.bodySize
        lineSpacing: Theme.bodyLine
        color: control.enabled ? Theme.text : Theme.muted
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
    background: Item {
        implicitWidth: 0
        implicitHeight: 0

        Rectangle {
            y: 1
            width: parent.width
            height: parent.height
            radius: Theme.radiusS
            color: Theme.border
        }
        Rectangle {
            anchors.fill: parent
            radius: Theme.radiusS
            color: control.hovered ? Theme.raised : Theme.card
            border.color: control.visualFocus ? Theme.accent : Theme.border
            border.width: 1
        }
    }
    HandCursor {}
}
