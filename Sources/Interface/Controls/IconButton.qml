import QtQuick
import QtQuick.Controls.Basic
import Brevanto

// A button that shows only an icon; its tip is both its tooltip and its name.
AbstractButton {
    id: control

    property string tip
    property string iconName
    property real iconSize: 16
    property real stroke: 1.8
    property color color: Theme.text2

    focusPolicy: Qt.StrongFocus
    padding: Theme.space2
    Accessible.role: Accessible.Button
    Accessible.name: tip
    Accessible.onPressAction: if (control.enabled) control.clicked()
    Keys.onReturnPressed: if (control.enabled) control.clicked()
    Keys.onEnterPressed: if (control.enabled) control.clicked()

    contentItem: Icon {
        name: control.iconName
        size: control.iconSize
        stroke: control.stroke
        color: control.enabled ? control.color : Theme.muted
    }
    background: Rectangle {
        radius: Theme.radiusS
        color: control.hovered || control.down ? Qt.rgba(Theme.text.r, Theme.text.g, Theme.text.b, 0.06) : "transparent"
        border.color: control.visualFocus ? Theme.accent : "transparent"
    }

    TipPopup {
        text: control.tip
        visible: control.hovered && control.tip !== ""
    }
}
