import QtQuick
import QtQuick.Controls.Basic
import Brevanto

// The frame every toast wears: its content (a column 372 wide, spacing `spacing`) in white on a rounded
// card tinted with `color`, 400 wide, casting a shadow of that colour into a clear margin around
// it. A click on the card that no button takes closes it; so does the round close button at its
// top-left corner, shown while the pointer is on the card or the card has the keyboard (and always
// there for assistive applications). `inside` follows the pointer over the whole toast, margin
// included. Given the keyboard (`takeKeys`), Tab moves between its buttons and Esc closes it.
FocusScope {
    id: card

    property color color: Theme.toastFace
    property real margin: 28
    property real spacing: Theme.space5
    // What the card says to assistive applications when it appears.
    property string announcement
    readonly property bool hover: cardHover.hovered
    readonly property bool inside: wholeHover.hovered
    default property alias content: body.data

    signal close()

    implicitWidth: face.width + 2 * margin
    implicitHeight: face.height + 2 * margin
    width: implicitWidth
    height: implicitHeight
    Accessible.role: Accessible.Grouping
    Accessible.name: card.announcement
    Accessible.description: ToastTexts.keyboardHint()
    Keys.onEscapePressed: card.close()

    // The keyboard comes to the card's first button.
    function takeKeys() {
        card.forceActiveFocus(Qt.ActiveWindowFocusReason);
        const first = card.nextItemInFocusChain(true);
        if (first !== null && first !== card)
            first.forceActiveFocus(Qt.TabFocusReason);
    }

    HoverHandler {
        id: wholeHover
    }

    CardShadow {
        id: shadow
        objectName: "shadow"
        visible: card.margin > 0
        x: face.x - pad
        y: face.y - pad + 14
        width: face.width + 2 * pad
        height: face.height + 2 * pad
        color: Qt.rgba(card.color.r, card.color.g, card.color.b, 0.5)
        radius: Theme.radiusXl
        blur: 13
    }

    Rectangle {
        id: face
        objectName: "face"
        x: card.margin
        y: card.margin
        width: 400
        height: body.implicitHeight + 24
        radius: Theme.radiusXl
        antialiasing: true
        color: Theme.mix(card.color, 0.7, Qt.rgba(0, 0, 0, 1))

        HoverHandler {
            id: cardHover
        }
        // Behind the content, so that a button on the card takes its own clicks.
        MouseArea {
            objectName: "closeArea"
            anchors.fill: parent
            onClicked: card.close()
        }
    }

    // The outline lies just outside the card's edge.
    Rectangle {
        x: face.x - 0.5
        y: face.y - 0.5
        width: face.width + 1
        height: face.height + 1
        radius: 16.5
        antialiasing: true
        color: "transparent"
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.15)
    }

    Column {
        id: body
        x: face.x + 14
        y: face.y + 12
        width: face.width - 28
        spacing: card.spacing
    }

    AbstractButton {
        id: dismiss
        objectName: "dismiss"
        x: face.x - 5
        y: face.y - 5
        width: 18
        height: 18
        // Only its looks go while the pointer is away: assistive applications still find it.
        readonly property bool shown: card.hover || dismiss.hovered || card.activeFocus
        focusPolicy: Qt.StrongFocus
        Accessible.role: Accessible.Button
        Accessible.name: qsTr("Dismiss")
        Accessible.onPressAction: card.close()
        Keys.onReturnPressed: card.close()
        Keys.onEnterPressed: card.close()
        onClicked: card.close()

        contentItem: PlainLabel {
            opacity: dismiss.shown ? 1 : 0
            text: "x"
            size: 8
            weight: Font.Bold
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle {
            opacity: dismiss.shown ? 1 : 0
            radius: 9
            antialiasing: true
            color: Theme.mix(card.color, 0.5, Qt.rgba(0, 0, 0, 1))
            border.width: dismiss.visualFocus ? 2 : 0
            border.color: "white"

            Rectangle {
                x: -0.5
                y: -0.5
                width: parent.width + 1
                height: parent.height + 1
                radius: width / 2
                antialiasing: true
                color: "transparent"
                border.width: 1
                border.color: Qt.rgba(1, 1, 1, 0.3)
            }
        }

        HandCursor {}
        TipPopup {
            text: qsTr("Dismiss")
            visible: dismiss.hovered
        }
    }
}
