import QtQuick
import Brevanto

// The rounded card of one setup step, its content 18 in from the outer edge and as wide as the
// card. While active its shape reaches the edge with a 2-point accent border; otherwise it sits
// 1 point inside with a 1-point border, so the card's size and the content's place never change.
// A change of `active` eases out over 0.2 s.
Item {
    id: card

    property bool active: false
    default property alias content: inner.data
    // The shape's distance from the outer edge and its border, as drawn now.
    readonly property real inset: shape.x
    readonly property real borderWidth: shape.border.width

    implicitWidth: inner.implicitWidth + 36
    implicitHeight: inner.implicitHeight + 36

    Rectangle {
        id: shape
        x: card.active ? 0 : 1
        y: x
        width: card.width - 2 * x
        height: card.height - 2 * x
        radius: Theme.radiusXl
        antialiasing: true
        color: Theme.card
        border.width: card.active ? 2 : 1
        border.color: card.active ? Theme.accent : Theme.border

        Behavior on x {
            NumberAnimation {
                duration: 200
                easing.type: Easing.BezierSpline
                easing.bezierCurve: [0.58, 1, 1, 1]
            }
        }
        Behavior on border.width {
            NumberAnimation {
                duration: 200
                easing.type: Easing.BezierSpline
                easing.bezierCurve: [0.58, 1, 1, 1]
            }
        }
        Behavior on border.color {
            ColorAnimation {
                duration: 200
                easing.type: Easing.BezierSpline
                easing.bezierCurve: [0.58, 1, 1, 1]
            }
        }
    }
    Column {
        id: inner
        x: 18
        y: 18
        width: card.width - 36
    }
}
