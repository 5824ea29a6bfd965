import QtQuick
import QtQuick.Layouts
import Brevanto

// One of the focused profile's top sites: its initial, its name and how often it was visited
// lately, which turns into an arrow under the pointer. One button: a click anywhere in the row
// runs clicked.
Clickable {
    id: row

    property string site
    property int visits: 0
    // The English plural by hand: without a translation %n alone cannot choose the singular.
    readonly property string countText: visits === 1 ? qsTr("%n recent visit", "", visits) : qsTr("%n recent visits", "", visits)

    hoverEnabled: true
    // A click leaves the keyboard with the search field; Tab still reaches the row.
    focusPolicy: Qt.TabFocus
    leftPadding: Theme.space5
    rightPadding: Theme.space5
    topPadding: 7
    bottomPadding: 7

    TextMetrics {
        id: countWidth
        font.family: Theme.family
        font.pixelSize: 11
        text: row.countText
    }

    background: Rectangle {
        radius: Theme.radiusM
        antialiasing: true
        color: row.hovered ? Qt.rgba(Theme.text.r, Theme.text.g, Theme.text.b, 0.06) : "transparent"
        border.width: row.visualFocus ? 1.5 : 0
        border.color: Theme.accent
    }

    contentItem: RowLayout {
        spacing: Theme.space5

        Rectangle {
            Layout.preferredWidth: 24
            Layout.preferredHeight: 24
            radius: Theme.radiusS
            antialiasing: true
            color: Theme.raised
            Accessible.ignored: true

            PlainLabel {
                objectName: "initial"
                anchors.centerIn: parent
                text: Texts.initial(row.site)
                size: 11
                weight: Font.Bold
                color: Theme.text2
                Accessible.ignored: true
            }
        }
        PlainLabel {
            objectName: "site"
            Layout.fillWidth: true
            text: row.site
            size: Theme.bodySize
            lineSpacing: Theme.bodyLine
            maximumLineCount: 1
            elide: Text.ElideRight
        }
        // The count and the arrow in one place, as wide as the wider.
        Item {
            Layout.preferredWidth: Math.max(Math.ceil(countWidth.advanceWidth), 14)
            Layout.preferredHeight: 19.5

            PlainLabel {
                objectName: "count"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: row.countText
                size: Theme.captionSize
                lineSpacing: Theme.captionLine
                color: Theme.muted
                opacity: row.hovered ? 0 : 1
            }
            Icon {
                objectName: "arrow"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                name: "arrow"
                size: 14
                stroke: 1.7
                color: Theme.text2
                opacity: row.hovered ? 1 : 0
            }
        }
    }
}
