import QtQuick
import QtQuick.Window
import Brevanto

// One stroke icon, `size` pixels square, drawn in `color`. The stroke is in units of the icon's
// 24-unit grid, so it scales with the size.
Image {
    id: icon

    property string name
    property real size: 16
    property real stroke: 1.6
    property color color: Theme.text

    width: size
    height: size
    sourceSize.width: Math.ceil(size * Screen.devicePixelRatio)
    sourceSize.height: Math.ceil(size * Screen.devicePixelRatio)
    source: "image://icon/" + name + "/" + stroke + "/" + color.toString().substring(1)
    fillMode: Image.Stretch
    smooth: true
    Accessible.ignored: true
}
