import QtQuick
import Brevanto

// A profile's colour dot and name on a capsule tinted with its colour. The name takes the
// chip's `color`.
Rectangle {
    id: chip

    property profileValue profile
    property real dot: 8
    property real vertical: 2
    property color textColour: Theme.text
    readonly property color tint: Theme.profileTint(profile, Theme.greyTint)

    implicitWidth: row.implicitWidth + 4 + 10
    implicitHeight: row.implicitHeight + 2 * vertical
    width: implicitWidth
    height: implicitHeight
    radius: height / 2
    antialiasing: true
    color: Qt.rgba(tint.r, tint.g, tint.b, 0.14)

    Row {
        id: row
        x: 4
        y: chip.vertical
        spacing: Theme.space3

        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: chip.dot
            height: chip.dot
            radius: chip.dot / 2
            antialiasing: true
            color: Theme.profileTint(chip.profile, Theme.greyAvatar)
            Accessible.ignored: true
        }
        PlainLabel {
            objectName: "name"
            anchors.verticalCenter: parent.verticalCenter
            text: chip.profile.name
            size: Theme.footnoteSize
            weight: Font.Medium
            lineSpacing: Theme.footnoteLine
            maximumLineCount: 1
            color: chip.textColour
        }
    }
}
