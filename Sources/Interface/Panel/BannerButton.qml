import QtQuick
import Brevanto

// One of the banner's fixes: filled (an icon and the title on the warning colour) or a link (the
// title alone). The whole shape takes clicks; Tab reaches it and Space or Return press it.
Pressable {
    id: control

    property bool filled: false
    property string icon

    implicitWidth: filled ? row.implicitWidth + 24 : row.implicitWidth
    implicitHeight: filled ? row.implicitHeight + 8 : row.implicitHeight
    Accessible.role: Accessible.Button

    Rectangle {
        anchors.fill: parent
        visible: control.filled
        radius: Theme.radiusM
        antialiasing: true
        color: Theme.warn
    }
    Rectangle {
        anchors.fill: parent
        anchors.margins: -2
        radius: 10
        antialiasing: true
        color: "transparent"
        border.width: 2
        border.color: control.activeFocus ? Theme.accent : "transparent"
    }
    Row {
        id: row

        anchors.centerIn: parent
        spacing: Theme.space3

        Icon {
            anchors.verticalCenter: parent.verticalCenter
            visible: control.filled
            name: control.icon
            size: 14
            stroke: 1.7
            color: Theme.card
        }
        PlainLabel {
            anchors.verticalCenter: parent.verticalCenter
            text: control.text
            size: Theme.footnoteSize
            weight: Font.DemiBold
            lineSpacing: Theme.footnoteLine
            color: control.filled ? Theme.card : Theme.text2
            Accessible.ignored: true
        }
    }

    HandCursor {}
}
