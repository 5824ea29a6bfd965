import QtQuick
import Brevanto

// A ranking's status word in its tone's colour, with the tone's icon, on a capsule; "no visits"
// on a neutral capsule for the empty word.
Rectangle {
    id: badge

    property string status
    readonly property string tone: Theme.toneName(status)
    readonly property color toneColour: tone === "ok" ? Theme.ok
                                     : tone === "bad" ? Theme.bad
                                     : tone === "warn" ? Theme.warn
                                     : tone === "info" ? Theme.info : Theme.text2
    readonly property string icon: Theme.toneIcon(status)

    implicitWidth: row.implicitWidth + 16
    implicitHeight: row.implicitHeight + 4
    width: implicitWidth
    height: implicitHeight
    radius: height / 2
    antialiasing: true
    color: tone === "" ? Theme.raised : Qt.rgba(toneColour.r, toneColour.g, toneColour.b, 0.12)

    Row {
        id: row
        x: 8
        y: 2
        spacing: 3

        Icon {
            objectName: "icon"
            anchors.verticalCenter: parent.verticalCenter
            visible: badge.icon !== ""
            name: badge.icon
            size: 10
            stroke: 2.2
            color: badge.toneColour
        }
        PlainLabel {
            objectName: "word"
            anchors.verticalCenter: parent.verticalCenter
            text: badge.status !== "" ? badge.status : qsTr("no visits")
            size: Theme.captionSize
            weight: Font.DemiBold
            lineSpacing: Theme.captionLine
            maximumLineCount: 1
            color: badge.toneColour
        }
    }
}
