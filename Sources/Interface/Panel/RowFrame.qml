import QtQuick
import Brevanto

// The look of a result row behind its content: a light fill under the pointer, which changes at
// once, and while selected the card moved a tenth toward the tint with a 1.5-pt border in it,
// which fades in and out over 0.15 s. Selected wins over hovered.
Item {
    id: frame

    property bool selected: false
    property bool hovered: false
    property color tint: Theme.accent

    Rectangle {
        objectName: "hoverFill"
        anchors.fill: parent
        radius: Theme.radiusL
        antialiasing: true
        visible: frame.hovered && !frame.selected
        color: Qt.rgba(Theme.text.r, Theme.text.g, Theme.text.b, 0.06)
    }
    Rectangle {
        objectName: "selectedFill"
        anchors.fill: parent
        radius: Theme.radiusL
        antialiasing: true
        opacity: frame.selected ? 1 : 0
        color: Theme.mix(frame.tint, 0.1, Theme.card)
        border.width: 1.5
        border.color: frame.tint

        Behavior on opacity {
            NumberAnimation {
                duration: 150
                easing.type: Easing.OutCubic
            }
        }
    }
}
