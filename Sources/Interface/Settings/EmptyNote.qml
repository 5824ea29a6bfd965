import QtQuick
import Brevanto

// What a settings card says while its list is empty: a title and a line on what fills the list,
// centred.
Column {
    id: note

    property string title
    property string detail

    topPadding: Theme.space14
    bottomPadding: Theme.space14
    spacing: Theme.space2

    PlainLabel {
        width: note.width
        leftPadding: Theme.space12
        rightPadding: Theme.space12
        horizontalAlignment: Text.AlignHCenter
        text: note.title
        size: Theme.bodySize
        weight: Font.DemiBold
        lineSpacing: Theme.bodyLine
    }
    PlainLabel {
        width: note.width
        leftPadding: Theme.space12
        rightPadding: Theme.space12
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: note.detail
        size: Theme.footnoteSize
        lineSpacing: Theme.footnoteLine
        color: Theme.text2
    }
}
