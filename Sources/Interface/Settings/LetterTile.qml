import QtQuick
import Brevanto

// A name's first character, upper-cased, on a 28-point rounded square: the picture of a site,
// and of an app without an icon. It says nothing to assistive applications; the name beside it does.
Rectangle {
    property string letter

    width: 28
    height: 28
    radius: Theme.radiusM
    color: Theme.raised
    Accessible.ignored: true

    PlainLabel {
        anchors.centerIn: parent
        text: parent.letter
        size: 12
        weight: Font.Bold
        color: Theme.text2
        Accessible.ignored: true
    }
}
