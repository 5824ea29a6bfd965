pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Brevanto

// What the user's own picks taught, one row per site, newest first: its profiles with their
// counts, the apps the links came from and the age of the latest choice; "Make Rule" turns a
// steady habit into a site rule; a row's button forgets the site, "Forget All" everything. The
// card grows with its rows up to 372 and scrolls beyond.
Column {
    id: list

    required property SitesModel sites
    readonly property var rows: sites.learnedRows

    GroupHeading {
        objectName: "learnedHeader"
        width: list.width
        text: list.sites.learnedHeader
        Accessible.role: Accessible.Heading
    }

    Item {
        id: card
        width: list.width
        height: list.rows.length === 0 ? empty.implicitHeight : Math.min(372, siteRows.implicitHeight)

        Rectangle {
            anchors.fill: parent
            radius: Theme.radiusM
            color: Theme.card
            clip: true

            EmptyNote {
                id: empty
                visible: list.rows.length === 0
                width: card.width
                title: qsTr("Nothing learned yet")
                detail: qsTr("Profiles you pick by hand, and the ones you undo, nudge the ranking for that site.")
            }
            Flickable {
                id: scroller
                visible: list.rows.length > 0
                anchors.fill: parent
                contentWidth: width
                contentHeight: siteRows.implicitHeight
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: AreaScrollBar {
                    name: qsTr("Learned picks")
                }

                Column {
                    id: siteRows
                    width: card.width

                    Repeater {
                        model: list.rows

                        LearnedRow {
                            required property int index

                            width: card.width
                            divider: index > 0
                            sites: list.sites
                        }
                    }
                }
            }
        }
        Rectangle {
            anchors.fill: parent
            radius: Theme.radiusM
            color: "transparent"
            border.color: Theme.border
            border.width: 1
        }
    }

    Item {
        width: list.width
        height: Math.max(note.height, forgetAll.visible ? forgetAll.height : 0) + 6

        PlainLabel {
            id: note
            objectName: "learnedNote"
            x: 4
            y: 6 + (parent.height - 6 - height) / 2
            width: Math.max(0, list.width - 8 - (forgetAll.visible ? forgetAll.width + 12 : 0))
            text: list.sites.learnedNote
            size: 11
            lineSpacing: 15.125
            color: Theme.text2
            wrapMode: Text.Wrap
        }
        SysButton {
            id: forgetAll
            objectName: "forgetAll"
            visible: list.rows.length > 0
            x: list.width - 4 - width
            y: 6 + (parent.height - 6 - height) / 2
            text: qsTr("Forget All")
            onClicked: list.sites.forgetAll()
        }
    }
}
