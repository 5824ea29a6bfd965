import QtQuick
import Brevanto

// A heading: an optional dot and a text, read out as one heading.
Row {
    id: heading

    property string text
    property color dot: "transparent"
    property real dotSize: 0
    property real size: 11
    property int weight: Font.DemiBold
    property real lineSpacing: 0
    property color color: Theme.text2

    spacing: Theme.space3
    Accessible.role: Accessible.Heading
    Accessible.name: text

    Rectangle {
        visible: heading.dotSize > 0
        width: heading.dotSize
        height: heading.dotSize
        radius: heading.dotSize / 2
        color: heading.dot
        anchors.verticalCenter: parent.verticalCenter
        Accessible.ignored: true
    }
    PlainLabel {
        text: heading.text
        size: heading.size
        weight: heading.weight
        lineSpacing: heading.lineSpacing
        color: heading.color
        anchors.verticalCenter: parent.verticalCenter
        Accessible.ignored: true
    }
}
