import QtQuick
import Brevanto

// A check mark and a short text, where a permission or state is in order already.
Row {
    id: line

    property string text

    spacing: Theme.space3

    Icon {
        name: "check"
        size: 16
        stroke: 1.7
        color: Theme.ok
        anchors.verticalCenter: parent.verticalCenter
    }
    PlainLabel {
        text: line.text
        size: Theme.bodySize
        lineSpacing: Theme.bodyLine
        color: Theme.text
        anchors.verticalCenter: parent.verticalCenter
    }
}
