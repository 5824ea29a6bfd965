import QtQuick
import Brevanto

// A titled card holding a column of rows, flush against each other, with an optional note under
// it; an empty title or note is left out.
Item {
    id: group

    property string title
    property string note
    default property alias rows: column.data

    implicitWidth: column.implicitWidth
    // A wrapped text's height is left to the text: binding it to its own implicit height loops
    // while the text lays out again.
    readonly property real headingHeight: heading.visible ? heading.implicitHeight : 0
    implicitHeight: headingHeight + card.height + (footnote.visible ? footnote.implicitHeight : 0)

    GroupHeading {
        id: heading
        visible: group.title !== ""
        width: group.width
        text: group.title
        wrapMode: Text.Wrap
    }
    Rectangle {
        id: card
        y: group.headingHeight
        width: group.width
        height: column.implicitHeight
        radius: Theme.radiusM
        color: Theme.card
        // Qt Quick clips to rectangles only: the rows are clipped to the card's bounds.
        clip: true

        Column {
            id: column
            width: card.width
        }
    }
    Rectangle {
        x: card.x
        y: card.y
        width: card.width
        height: card.height
        radius: Theme.radiusM
        color: "transparent"
        border.color: Theme.border
        border.width: 1
    }
    PlainLabel {
        id: footnote
        visible: group.note !== ""
        y: card.y + card.height
        width: group.width
        text: group.note
        size: 11
        lineSpacing: 15.125
        color: Theme.text2
        leftPadding: Theme.space2
        rightPadding: Theme.space2
        topPadding: extra / 2 + Theme.space3
        wrapMode: Text.Wrap
    }
}
