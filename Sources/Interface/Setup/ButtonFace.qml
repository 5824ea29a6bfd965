import QtQuick
import Brevanto

// The drawn face of a push button: an optional icon and the title, filled with the accent when
// primary, else raised with a border. The button around it names it and takes the presses.
Rectangle {
    id: face

    property string icon
    property string title
    property bool primary: false
    property bool wide: false
    readonly property real horizontalPadding: (wide ? 20 : 14) + (primary ? 0 : 1)
    readonly property real verticalPadding: primary ? 6 : 7

    implicitWidth: row.implicitWidth + 2 * horizontalPadding
    implicitHeight: row.implicitHeight + 2 * verticalPadding
    radius: Theme.radiusM
    antialiasing: true
    color: primary ? Theme.accent : Theme.raised
    border.width: 1
    border.color: primary ? "transparent" : Theme.border
    Accessible.ignored: true

    Row {
        id: row
        x: face.horizontalPadding
        y: face.verticalPadding
        spacing: Theme.space3

        Icon {
            visible: face.icon !== ""
            name: face.icon
            size: 16
            stroke: 1.7
            color: label.color
            anchors.verticalCenter: parent.verticalCenter
        }
        PlainLabel {
            id: label
            text: face.title
            size: Theme.bodySize
            weight: Font.DemiBold
            lineSpacing: Theme.bodyLine
            color: face.primary ? Theme.onAccent : Theme.text
            anchors.verticalCenter: parent.verticalCenter
        }
    }
}
