import QtQuick
import Brevanto

// One row of a card: the label with an optional description at the left, the control (the row's
// children) at the right at its own size, the hint `more` as the label's tooltip, and a line
// along the top edge when `divider`. At least 44 high. A row of a facility this system lacks
// (`unavailable`) says so in place of its description.
Item {
    id: row

    property string label
    property string desc
    property bool divider: false
    property string more
    property bool unavailable: false
    readonly property string shownDesc: unavailable ? missing.message : desc
    default property alias control: slot.data

    width: parent ? parent.width : implicitWidth
    implicitWidth: 24 + labels.implicitWidth + 16 + slot.width
    implicitHeight: Math.max(44, Math.max(labels.implicitHeight, slot.height) + 16)

    Item {
        id: labels
        x: 12
        width: Math.max(0, row.width - 24 - 16 - slot.width)
        anchors.verticalCenter: parent.verticalCenter
        implicitWidth: Math.max(name.implicitWidth, description.visible ? description.implicitWidth : 0)
        implicitHeight: name.height + (description.visible ? 2 + description.height : 0)
        height: implicitHeight
        Accessible.description: row.more

        PlainLabel {
            id: name
            width: labels.width
            text: row.label
            size: Theme.bodySize
            lineSpacing: Theme.bodyLine
            color: Theme.text
            wrapMode: Text.Wrap
        }
        PlainLabel {
            id: description
            visible: row.shownDesc !== ""
            y: name.height + 2
            width: labels.width
            text: row.shownDesc
            size: 11
            lineSpacing: 15.125
            color: Theme.text2
            wrapMode: Text.Wrap
        }
        HoverHandler {
            id: hover
        }
        TipPopup {
            text: row.more
            visible: hover.hovered && row.more !== ""
        }
    }
    Item {
        id: slot
        x: row.width - 12 - width
        // Only the controls shown take room: a hidden one (the note's alternative) would push
        // the shown one out of line with the rows below.
        width: {
            let w = 0;
            for (let i = 0; i < children.length; ++i) {
                const child = children[i];
                if (child.visible)
                    w = Math.max(w, child.x + child.width);
            }
            return w;
        }
        height: {
            let h = 0;
            for (let i = 0; i < children.length; ++i) {
                const child = children[i];
                if (child.visible)
                    h = Math.max(h, child.y + child.height);
            }
            return h;
        }
        anchors.verticalCenter: parent.verticalCenter
    }
    NotAvailable {
        id: missing
        visible: false
    }
    Rectangle {
        visible: row.divider
        width: row.width
        height: 1
        color: Theme.border
    }
}
