import QtQuick
import Brevanto

// One rule of the Sites tab, a site's or an app's, in the card's columns: the picture (the app's
// icon, else the name's letter tile), the name, the profile it opens in, when it was added, and
// the button that removes it, or, on a rule the organization set, that reason on hover. A row of
// a Repeater over the model's rows (profile, name, browser, warn, added, tile).
Item {
    id: row

    required property var modelData
    required property int index
    property string title
    property string icon
    property bool removable: true
    property string help

    // The user pressed the remove button.
    signal remove()

    height: 44

    Rectangle {
        visible: row.index > 0
        width: parent.width
        height: 1
        color: Theme.border
    }
    Row {
        x: 12
        height: parent.height
        spacing: Theme.space6

        Row {
            width: 170
            anchors.verticalCenter: parent.verticalCenter
            spacing: Theme.space4

            Item {
                width: 28
                height: 28

                Image {
                    id: picture
                    anchors.fill: parent
                    source: row.icon
                    sourceSize.width: 56
                    sourceSize.height: 56
                    fillMode: Image.Stretch
                    asynchronous: false
                    Accessible.ignored: true
                }
                LetterTile {
                    visible: picture.status !== Image.Ready
                    letter: row.modelData.tile
                }
            }
            PlainLabel {
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, 170 - 36)
                text: row.title
                size: Theme.bodySize
                weight: Font.Medium
                lineSpacing: Theme.bodyLine
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
        ProfileCell {
            width: 230
            anchors.verticalCenter: parent.verticalCenter
            profile: row.modelData.profile
            name: row.modelData.name
            browser: row.modelData.browser
            warn: row.modelData.warn
        }
        PlainLabel {
            width: 104
            anchors.verticalCenter: parent.verticalCenter
            text: row.modelData.added
            size: Theme.bodySize
            lineSpacing: Theme.bodyLine
            color: Theme.text2
            // "Your organization" may run into the empty action cell.
            elide: row.removable ? Text.ElideRight : Text.ElideNone
            maximumLineCount: 1
        }
        Item {
            width: 28
            height: 24
            anchors.verticalCenter: parent.verticalCenter

            RemoveButton {
                visible: row.removable
                anchors.centerIn: parent
                help: row.help
                onClicked: row.remove()
            }
            // A rule the organization set cannot be removed here.
            Item {
                visible: !row.removable
                width: 28
                height: 1
                anchors.verticalCenter: parent.verticalCenter
                HoverHandler {
                    id: managedHover
                }
                TipPopup {
                    text: qsTr("Set by your organization")
                    visible: managedHover.hovered
                }
            }
        }
    }
}
