import QtQuick
import Brevanto

// The face of the routing switch: a dot and words in the ok colour while routing, in the warning
// colour (and bold) while off, then the link that changes it, "Pause" or "Resume". It draws only;
// the switch around it acts.
Row {
    id: face

    property bool on: true
    // The pointer is over the switch.
    property bool hovered: false

    spacing: Theme.space4

    Row {
        anchors.verticalCenter: parent.verticalCenter
        spacing: Theme.space3

        Rectangle {
            objectName: "dot"
            anchors.verticalCenter: parent.verticalCenter
            width: 7
            height: 7
            radius: 3.5
            antialiasing: true
            color: face.on ? Theme.ok : Theme.warn
        }
        PlainLabel {
            objectName: "state"
            anchors.verticalCenter: parent.verticalCenter
            text: face.on ? qsTr("Routing links") : qsTr("Routing off")
            size: Theme.footnoteSize
            weight: face.on ? Font.Normal : Font.DemiBold
            lineSpacing: Theme.footnoteLine
            color: face.on ? Theme.text2 : Theme.warn
            Accessible.ignored: true
        }
    }
    Row {
        anchors.verticalCenter: parent.verticalCenter
        leftPadding: Theme.space2
        rightPadding: Theme.space2
        spacing: Theme.space2

        Icon {
            objectName: "linkIcon"
            anchors.verticalCenter: parent.verticalCenter
            name: face.on ? "pause" : "play"
            size: 14
            stroke: 1.7
            color: face.hovered ? Theme.text : Theme.text2
        }
        PlainLabel {
            objectName: "linkTitle"
            anchors.verticalCenter: parent.verticalCenter
            text: face.on ? qsTr("Pause") : qsTr("Resume")
            size: Theme.footnoteSize
            lineSpacing: Theme.footnoteLine
            color: face.hovered ? Theme.text : Theme.text2
            Accessible.ignored: true
        }
    }
}
