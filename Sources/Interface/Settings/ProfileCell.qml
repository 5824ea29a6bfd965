import QtQuick
import Brevanto

// Who a rule sends links to: the profile's avatar, its name and " · Browser" in the secondary
// colour; or, without a profile, `warn` in the warning colour. Cut at the end when too long.
Item {
    id: cell

    property profileValue profile
    property string name
    property string browser
    property string warn
    property real avatarSize: 24
    property real letter: 11
    property real size: Theme.bodySize
    property real lineSpacing: Theme.bodyLine
    property real spacing: Theme.space4

    implicitWidth: (avatar.visible ? avatarSize + spacing : 0) + shown.implicitWidth
                   + (browserLabel.visible ? browserLabel.implicitWidth : 0)
    implicitHeight: Math.max(avatar.visible ? avatarSize : 0, shown.height)
    clip: true

    Row {
        id: line
        height: cell.height
        spacing: cell.spacing

        Avatar {
            id: avatar
            visible: cell.warn === ""
            anchors.verticalCenter: parent.verticalCenter
            profile: cell.profile
            size: cell.avatarSize
            font: cell.letter
        }
        Row {
            id: texts
            anchors.verticalCenter: parent.verticalCenter
            readonly property real room: Math.max(0, cell.width - (avatar.visible ? avatar.width + cell.spacing : 0))

            PlainLabel {
                id: shown
                width: Math.min(implicitWidth, texts.room)
                text: cell.warn !== "" ? cell.warn : cell.name
                color: cell.warn !== "" ? Theme.warn : Theme.text
                size: cell.size
                lineSpacing: cell.lineSpacing
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            PlainLabel {
                id: browserLabel
                visible: cell.warn === "" && cell.browser !== ""
                width: Math.min(implicitWidth, Math.max(0, texts.room - shown.width))
                text: cell.browser
                color: Theme.text2
                size: cell.size
                lineSpacing: cell.lineSpacing
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
    }
}
