import QtQuick
import Brevanto

// A profile's avatar: its initial on its colour in a circle (or a rounded square with `radius`),
// with a dot in the ok colour at the top trailing corner while `openDot`. `grey` dims it in every
// colour mode. The avatar says nothing to assistive applications.
Item {
    id: avatar

    property profileValue profile
    property real size: 40
    // The corner radius; below 0 (the default), a circle.
    property real radius: -1
    // The initial's pixel size.
    property real font: 16
    property bool openDot: false
    property bool grey: false

    implicitWidth: size
    implicitHeight: size
    Accessible.ignored: true

    Rectangle {
        objectName: "fill"
        width: avatar.size
        height: avatar.size
        radius: avatar.radius >= 0 ? avatar.radius : avatar.size / 2
        antialiasing: true
        color: avatar.grey ? Qt.rgba(Theme.muted.r, Theme.muted.g, Theme.muted.b, 0.45)
                           : Theme.profileTint(avatar.profile, Theme.greyAvatar)
    }

    PlainLabel {
        objectName: "initial"
        anchors.centerIn: parent
        text: Texts.initial(avatar.profile.name)
        size: avatar.font
        weight: Font.Bold
        color: Theme.onProfileColour(avatar.profile, Theme.text)
        Accessible.ignored: true
    }

    // A ring in the panel's colour keeps the dot apart from the avatar it overhangs.
    Rectangle {
        objectName: "openDot"
        visible: avatar.openDot
        x: avatar.size - width + 4
        y: -4
        width: 20
        height: 20
        radius: 10
        antialiasing: true
        color: Theme.panelSolid

        Rectangle {
            anchors.centerIn: parent
            width: 14
            height: 14
            radius: 7
            antialiasing: true
            color: Theme.ok
        }
    }
}
