import QtQuick
import Brevanto

// A fill whose corners are round only where they meet round edges: an edge set not round is
// drawn square. Qt Quick clips to rectangles only, so a view that fills a corner of the panel
// rounds that corner itself with this (the panel's radius, 16).
Item {
    id: fill

    property color color: "transparent"
    property real radius: Theme.radiusXl
    property bool roundLeft: true
    property bool roundTop: true
    property bool roundRight: true
    property bool roundBottom: true

    clip: true

    // Reaches past every square edge by the radius; the clip cuts it back straight.
    Rectangle {
        x: fill.roundLeft ? 0 : -fill.radius
        y: fill.roundTop ? 0 : -fill.radius
        width: fill.width + (fill.roundLeft ? 0 : fill.radius) + (fill.roundRight ? 0 : fill.radius)
        height: fill.height + (fill.roundTop ? 0 : fill.radius) + (fill.roundBottom ? 0 : fill.radius)
        radius: fill.radius
        antialiasing: true
        color: fill.color
    }
}
