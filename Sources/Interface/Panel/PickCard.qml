import QtQuick
import QtQuick.Layouts
import Brevanto

// One card of the picker: the profile's avatar and number key, its name, browser and account,
// its badges and the ranking's first reasons. One button to assistive applications, named by its
// parts, selected while it carries the highlight; a click anywhere on it opens it.
Clickable {
    id: card

    property profileValue profile
    // 1-based; only 1 to 9 show their key.
    property int number: 1
    property string name
    property string browserName
    property string email
    property string status
    // The first two reasons as one phrase; "" shows none.
    property string reasons
    property bool isOpen: false
    property bool failed: false
    property bool guess: false
    readonly property string subtitle: email !== "" ? Texts.fill(qsTr("%1 · %2"), [browserName, email]) : browserName
    readonly property color accent: Theme.profileTint(profile, Theme.accent)

    hoverEnabled: true
    padding: Theme.space6

    background: Rectangle {
        objectName: "cardFill"
        radius: Theme.radiusL
        antialiasing: true
        color: card.selected ? Theme.mix(card.accent, 0.1, Theme.card) : card.hovered ? Theme.raised : Theme.card
        border.width: card.selected ? 2 : 1
        border.color: card.selected ? card.accent : card.visualFocus ? Theme.accent : Theme.border
    }

    contentItem: ColumnLayout {
        spacing: Theme.space4

        RowLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop

            Avatar {
                Layout.alignment: Qt.AlignTop
                profile: card.profile
                size: 40
                radius: Theme.radiusL
                font: 17
                openDot: card.isOpen
            }
            Item {
                Layout.fillWidth: true
            }
            Keycap {
                objectName: "cap"
                Layout.alignment: Qt.AlignTop
                visible: card.number <= 9
                text: String(card.number)
                Accessible.ignored: true
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 0

            PlainLabel {
                objectName: "name"
                Layout.fillWidth: true
                text: card.name
                size: Theme.calloutSize
                weight: Font.DemiBold
                lineSpacing: Theme.calloutLine
                maximumLineCount: 1
                elide: Text.ElideRight
            }
            PlainLabel {
                objectName: "subtitle"
                Layout.fillWidth: true
                text: card.subtitle
                size: Theme.footnoteSize
                lineSpacing: Theme.footnoteLine
                color: Theme.muted
                maximumLineCount: 1
                elide: Text.ElideMiddle
            }
        }
        Row {
            objectName: "badges"
            spacing: Theme.space3

            Badge {
                visible: card.failed
                status: qsTr("didn't open")
            }
            Badge {
                status: card.status
            }
            Badge {
                visible: card.guess
                status: qsTr("guess")
            }
            Badge {
                visible: card.isOpen && card.status !== "open" && card.status !== "open now"
                status: qsTr("open")
            }
        }
        PlainLabel {
            objectName: "reasons"
            Layout.fillWidth: true
            visible: card.reasons !== ""
            text: card.reasons
            size: 12
            lineSpacing: 16.5
            color: Theme.text2
            wrapMode: Text.Wrap
        }
        // Cards of a row share its height: the content keeps to the top.
        Item {
            Layout.fillHeight: true
        }
    }
}
