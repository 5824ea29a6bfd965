pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Brevanto

// The extension profiles by browser: each browser's icon, name and count, then its profiles,
// those that have the extension first with "Added", the others with "Add". As tall as the list
// up to `maxHeight`; it scrolls beyond.
Item {
    id: overview

    property LinksModel links
    // LinksModel.extensionGroups
    property var groups: []
    property real maxHeight: 320

    implicitHeight: Math.min(list.implicitHeight, maxHeight)
    width: parent ? parent.width : implicitWidth

    Flickable {
        id: scroller
        anchors.fill: parent
        contentWidth: width
        contentHeight: list.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: AreaScrollBar {
            name: qsTr("Extension profiles")
        }

        Column {
            id: list
            x: 12
            width: overview.width - 24
            topPadding: Theme.space6
            bottomPadding: Theme.space6
            spacing: Theme.space6

            Repeater {
                model: overview.groups

                Column {
                    id: group

                    required property var modelData

                    width: list.width
                    spacing: Theme.space3

                    Item {
                        width: group.width
                        height: 18

                        Image {
                            id: browserIcon
                            visible: status === Image.Ready
                            width: 16
                            height: 16
                            anchors.verticalCenter: parent.verticalCenter
                            source: group.modelData.icon
                            sourceSize.width: 32
                            sourceSize.height: 32
                            asynchronous: true
                        }
                        // Without an icon the name takes its place rather than leaving a gap.
                        PlainLabel {
                            x: browserIcon.visible ? 22 : 0
                            anchors.verticalCenter: parent.verticalCenter
                            text: group.modelData.name
                            size: Theme.footnoteSize
                            weight: Font.DemiBold
                            lineSpacing: Theme.footnoteLine
                            Accessible.role: Accessible.Heading
                        }
                        PlainLabel {
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            text: group.modelData.count
                            size: Theme.captionSize
                            lineSpacing: Theme.captionLine
                            color: Theme.text2
                        }
                    }
                    Repeater {
                        model: group.modelData.rows

                        Item {
                            id: row

                            required property var modelData

                            width: group.width
                            height: Math.max(18, add.visible ? add.implicitHeight : 0)

                            Icon {
                                x: (16 - width) / 2
                                anchors.verticalCenter: parent.verticalCenter
                                name: row.modelData.has ? "check" : "minus"
                                size: 12
                                stroke: 1.7
                                color: row.modelData.has ? Theme.ok : Theme.muted
                            }
                            PlainLabel {
                                x: 24
                                width: Math.max(0, row.width - 24 - 8 - (add.visible ? add.width : added.width))
                                anchors.verticalCenter: parent.verticalCenter
                                text: row.modelData.name
                                size: Theme.footnoteSize
                                lineSpacing: Theme.footnoteLine
                                elide: Text.ElideRight
                                color: row.modelData.has ? Theme.text : Theme.text2
                            }
                            PlainLabel {
                                id: added
                                visible: row.modelData.has
                                anchors.right: parent.right
                                anchors.verticalCenter: parent.verticalCenter
                                text: qsTr("Added")
                                size: Theme.captionSize
                                lineSpacing: Theme.captionLine
                                color: Theme.muted
                            }
                            AddExtensionButton {
                                id: add
                                visible: !row.modelData.has
                                anchors.right: parent.right
                                anchors.verticalCenter: parent.verticalCenter
                                links: overview.links
                                profileKey: row.modelData.key
                                profileName: row.modelData.name
                                browserName: group.modelData.name
                            }
                        }
                    }
                }
            }
        }
    }
}
