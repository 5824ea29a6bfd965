import QtQuick
import QtQuick.Layouts
import Brevanto

// What a search that matched nothing shows: the typed text quoted, how to find a profile
// instead, and that Esc clears the search.
Item {
    id: empty

    // The search text as typed; its spaces and tabs at both ends are left out of the title.
    property string query

    ColumnLayout {
        anchors.fill: parent
        anchors.leftMargin: 36
        anchors.rightMargin: 36
        spacing: Theme.space6

        Item {
            Layout.fillHeight: true
        }
        Rectangle {
            Layout.alignment: Qt.AlignHCenter
            implicitWidth: 48
            implicitHeight: 48
            radius: Theme.radiusXl
            antialiasing: true
            color: Theme.raised

            Icon {
                anchors.centerIn: parent
                name: "search"
                size: 24
                stroke: 1.7
                color: Theme.text2
            }
        }
        PlainLabel {
            objectName: "title"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: Texts.fill(qsTr("Nothing matches “%1” in any profile"), [Texts.trimmedHorizontal(empty.query)])
            size: Theme.subheadSize
            weight: Font.DemiBold
            lineSpacing: Theme.subheadLine
        }
        RunsLabel {
            objectName: "help"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            size: 13
            lineSpacing: 21.125
            color: Theme.text2
            runs: [
                {text: qsTr("Check the spelling, or pick a profile on the left to open it. A full address like ")},
                {text: "example.com", bold: true, color: Theme.text},
                {text: qsTr(" opens in the profile you pick.")}
            ]
        }
        Row {
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: Theme.space2
            spacing: Theme.space3

            Keycap {
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Esc")
            }
            PlainLabel {
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("clear")
                size: Theme.footnoteSize
                lineSpacing: Theme.footnoteLine
                color: Theme.text2
            }
        }
        Item {
            Layout.fillHeight: true
        }
    }
}
