import QtQuick
import Brevanto

// A check mark and a short text, both in the ok colour: a setup step is done. The text wraps
// within the step's width, the mark beside its first line.
Row {
    id: line

    property string text

    width: parent ? parent.width : implicitWidth
    topPadding: Theme.space2
    spacing: Theme.space3

    Icon {
        id: mark
        name: "check"
        size: 14
        stroke: 1.7
        color: Theme.ok
        y: line.topPadding + (label.lineSpacing - height) / 2
    }
    PlainLabel {
        id: label
        objectName: "doneLabel"
        width: Math.max(0, line.width - mark.width - line.spacing)
        text: line.text
        size: Theme.bodySize
        weight: Font.Medium
        lineSpacing: Theme.bodyLine
        color: Theme.ok
        wrapMode: Text.Wrap
    }
}
