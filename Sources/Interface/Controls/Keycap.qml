import QtQuick
import Brevanto

// One key of a shortcut on a key cap with a one-pixel lower edge.
Item {
    id: cap

    property string text

    implicitWidth: Math.max(20, label.implicitWidth + 10)
    implicitHeight: Math.max(20, label.implicitHeight)
    width: implicitWidth
    height: implicitHeight

    Rectangle {
        y: 1
        width: cap.width
        height: cap.height
        radius: Theme.radiusS
        antialiasing: true
        color: Theme.border
    }
    Rectangle {
        width: cap.width
        height: cap.height
        radius: Theme.radiusS
        antialiasing: true
        color: Theme.card
        border.color: Theme.border
        border.width: 1
    }
    PlainLabel {
        id: label
        anchors.centerIn: parent
        text: cap.text
        size: 11
        weight: Font.DemiBold
        color: Theme.text2
    }
}
