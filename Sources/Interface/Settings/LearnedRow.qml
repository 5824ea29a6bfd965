pragma ComponentBehavior: Bound

import QtQuick
import Brevanto

// One site of the learned picks: the site with its age and apps, its first two profiles with
// their counts (and how many more), "Make Rule" while the habit is steady, and the forget button.
Item {
    id: row

    required property var modelData
    required property SitesModel sites
    property bool divider: false

    objectName: "learned " + modelData.site
    implicitHeight: Math.max(28, picks.implicitHeight) + 16

    Row {
        x: 12
        width: row.width - 24
        height: row.height
        spacing: Theme.space6

        Row {
            width: 190
            anchors.verticalCenter: parent.verticalCenter
            spacing: Theme.space4

            LetterTile {
                anchors.verticalCenter: parent.verticalCenter
                letter: row.modelData.tile
            }
            Column {
                width: 190 - 36
                anchors.verticalCenter: parent.verticalCenter

                PlainLabel {
                    width: parent.width
                    text: row.modelData.site
                    size: Theme.bodySize
                    weight: Font.Medium
                    lineSpacing: Theme.bodyLine
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                PlainLabel {
                    width: parent.width
                    text: row.modelData.age
                    size: Theme.captionSize
                    lineSpacing: Theme.captionLine
                    color: Theme.text2
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
            }
        }
        Column {
            id: picks
            width: Math.max(0, row.width - 24 - 190 - 12 - (makeRule.visible ? makeRule.width + 12 : 0) - 12 - 28)
            anchors.verticalCenter: parent.verticalCenter
            spacing: Theme.space2

            Repeater {
                model: row.modelData.picks

                Row {
                    id: line

                    required property var modelData

                    spacing: Theme.space3

                    ProfileCell {
                        anchors.verticalCenter: parent.verticalCenter
                        width: Math.min(implicitWidth, picks.width - counts.width - 6)
                        profile: line.modelData.profile
                        name: line.modelData.name
                        warn: line.modelData.warn
                        avatarSize: 18
                        letter: 9
                        size: Theme.footnoteSize
                        lineSpacing: Theme.footnoteLine
                        spacing: Theme.space3
                    }
                    Row {
                        id: counts
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: Theme.space3

                        PlainLabel {
                            visible: line.modelData.picked !== ""
                            text: line.modelData.picked
                            size: Theme.captionSize
                            weight: Font.DemiBold
                            lineSpacing: Theme.captionLine
                            color: Theme.ok
                        }
                        PlainLabel {
                            visible: line.modelData.undone !== ""
                            text: line.modelData.undone
                            size: Theme.captionSize
                            weight: Font.DemiBold
                            lineSpacing: Theme.captionLine
                            color: Theme.bad
                        }
                    }
                }
            }
            PlainLabel {
                visible: row.modelData.more !== ""
                text: row.modelData.more
                size: Theme.captionSize
                lineSpacing: Theme.captionLine
                color: Theme.text2
            }
        }
        Pressable {
            id: makeRule
            visible: row.modelData.rule !== ""
            anchors.verticalCenter: parent.verticalCenter
            implicitWidth: ruleLabel.implicitWidth + 16
            implicitHeight: ruleLabel.implicitHeight + 6
            text: qsTr("Make Rule")
            tip: row.modelData.rule
            Accessible.role: Accessible.Button
            Accessible.description: tip
            onClicked: row.sites.makeRule(row.modelData.site)

            Rectangle {
                anchors.fill: parent
                radius: Theme.radiusS
                color: Theme.accentBg
                border.color: makeRule.activeFocus ? Theme.accent : "transparent"
            }
            PlainLabel {
                id: ruleLabel
                anchors.centerIn: parent
                text: qsTr("Make Rule")
                size: Theme.footnoteSize
                weight: Font.DemiBold
                lineSpacing: Theme.footnoteLine
                color: Theme.accent
                Accessible.ignored: true
            }
            HandCursor {}
        }
        Item {
            width: 28
            height: 24
            anchors.verticalCenter: parent.verticalCenter

            RemoveButton {
                anchors.centerIn: parent
                help: row.modelData.forget
                onClicked: row.sites.forget(row.modelData.site)
            }
        }
    }
    Rectangle {
        visible: row.divider
        width: row.width
        height: 1
        color: Theme.border
    }
}
