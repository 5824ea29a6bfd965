import QtQuick
import Brevanto

// A check mark and a short text, both in the ok colour: a setup step is done.
Row {
    id: line

    property string text

    topPadding: 4
    spacing: 6

    Icon {
        name: "check"
        size: 14
        stroke: 1.7
        color: T.ok
        anchors.verticalCenter: parent.verticalCenter
    }
    PlainLabel {
        text: line.text
        size: 13
        weight: Font.Medium
        lh: 19.5
        color: T.ok
        anchors.verticalCenter: parent.verticalCenter
    }
}
