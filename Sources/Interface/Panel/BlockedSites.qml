import QtQuick
import QtQuick.Layouts
import Brevanto

// In place of the top sites when the profile's history could not be read: a lock and a message,
// on a card tinted with the warning colour. It only informs.
Rectangle {
    id: card

    property profileValue profile

    implicitHeight: row.implicitHeight + 30
    radius: Theme.radiusL
    antialiasing: true
    color: Qt.rgba(Theme.warn.r, Theme.warn.g, Theme.warn.b, 0.12)
    border.width: 1
    border.color: Qt.rgba(Theme.warn.r, Theme.warn.g, Theme.warn.b, 0.35)

    RowLayout {
        id: row

        x: 15
        y: 15
        width: parent.width - 30
        spacing: Theme.space6

        Icon {
            Layout.alignment: Qt.AlignTop
            Layout.topMargin: Theme.space1
            name: "lock"
            size: 18
            stroke: 1.7
            color: Theme.warn
        }
        RunsLabel {
            objectName: "message"
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            runs: [{
                    "text": qsTr("No top sites to show."),
                    "bold": true,
                    "color": Theme.text
                }, {
                    "text": Texts.fill(qsTr(" This profile's history couldn't be read, so links routed to %1 are guesses."), [card.profile.name])
                }]
            size: 13
            lineSpacing: 21.125
            color: Theme.text2
            wrapMode: Text.Wrap
        }
    }
}
