import QtQuick
import Brevanto

// A small text button of the footer: an icon, the title and a shortcut's text in the muted
// colour; the icon and title brighten under the pointer. Its name is the title and the shortcut.
Pressable {
    id: link

    property string icon
    property string title
    property string shortcut

    text: shortcut !== "" ? Texts.fill("%1, %2", [title, shortcut]) : title
    Accessible.role: Accessible.Button
    implicitWidth: row.implicitWidth + 8
    implicitHeight: Math.max(24, row.implicitHeight)

    Rectangle {
        anchors.fill: parent
        radius: Theme.radiusS
        color: "transparent"
        border.color: link.activeFocus ? Theme.accent : "transparent"
    }
    Row {
        id: row

        x: 4
        anchors.verticalCenter: parent.verticalCenter
        spacing: Theme.space2

        Icon {
            anchors.verticalCenter: parent.verticalCenter
            visible: link.icon !== ""
            name: link.icon
            size: 14
            stroke: 1.7
            color: link.hovered ? Theme.text : Theme.text2
        }
        PlainLabel {
            objectName: "title"
            anchors.verticalCenter: parent.verticalCenter
            text: link.title
            size: Theme.footnoteSize
            lineSpacing: Theme.footnoteLine
            color: link.hovered ? Theme.text : Theme.text2
            Accessible.ignored: true
        }
        PlainLabel {
            objectName: "shortcut"
            anchors.verticalCenter: parent.verticalCenter
            visible: link.shortcut !== ""
            text: link.shortcut
            size: Theme.captionSize
            lineSpacing: Theme.captionLine
            color: Theme.muted
            Accessible.ignored: true
        }
    }
}
