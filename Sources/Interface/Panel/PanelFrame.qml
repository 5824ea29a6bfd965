import QtQuick
import Brevanto

// The panel's frame: a rounded rectangle that holds the content, with a 1-pt border stroked along
// the inside of its edge over it. Qt Quick clips to rectangles only, so the content's own
// background must be rounded to `radius` to keep the corners clear.
Item {
    id: frame

    // The panel's content; the frame takes it in and gives it the whole of its area.
    property Item content: null
    readonly property real radius: Theme.radiusXl
    readonly property color borderColour: Theme.border

    anchors.fill: parent
    implicitWidth: content ? content.implicitWidth : 0
    implicitHeight: content ? content.implicitHeight : 0

    onContentChanged: {
        if (content) {
            content.parent = area;
            content.anchors.fill = area;
        }
    }

    Rectangle {
        id: area
        anchors.fill: parent
        radius: frame.radius
        color: "transparent"
        clip: true
    }

    Rectangle {
        objectName: "border"
        anchors.fill: parent
        radius: frame.radius
        color: "transparent"
        border.width: 1
        border.color: frame.borderColour
        antialiasing: true
    }
}
