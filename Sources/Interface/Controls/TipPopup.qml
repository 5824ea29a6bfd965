import QtQuick
import QtQuick.Controls.Basic
import Brevanto

// A control's tooltip, its text shown as plain text.
ToolTip {
    id: tip

    delay: 600
    contentItem: PlainLabel {
        text: tip.text
        size: 12
        lineSpacing: 16
        wrapMode: Text.Wrap
    }
    background: Rectangle {
        color: Theme.panelSolid
        border.color: Theme.border
        radius: Theme.radiusS
    }
}
