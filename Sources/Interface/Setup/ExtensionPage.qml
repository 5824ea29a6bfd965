pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Brevanto

// The setup's extension page: every profile that can take the browser extension, "Added" or an
// "Add" button (which opens where it is added in that profile), in a list as tall as its rows
// up to 300 that scrolls beyond; under it how many profiles have it. The re-check shows a new
// one added within about a second.
Column {
    id: page

    property SetupModel setup
    readonly property var withExtension: setup ? setup.withExtension : []

    spacing: Theme.space3

    SettingsGroup {
        objectName: "extensionGroup"
        width: page.width

        Flickable {
            id: list
            objectName: "extensionList"
            width: parent ? parent.width : 0
            height: Math.min(rows.implicitHeight, 300)
            contentWidth: width
            contentHeight: rows.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: AreaScrollBar {
                name: qsTr("Extension profiles")
            }

            Column {
                id: rows
                width: list.width

                Repeater {
                    model: page.setup ? page.setup.extensionRows : []

                    Item {
                        id: row

                        required property var modelData
                        required property int index
                        readonly property bool has: page.withExtension.includes(modelData.key)

                        objectName: "extension " + modelData.name
                        width: rows.width
                        height: 8 + Math.max(24, names.implicitHeight, control.height) + 8

                        Rectangle {
                            objectName: "hairline"
                            visible: row.index > 0
                            width: parent.width
                            height: 1
                            color: Theme.border
                        }
                        Avatar {
                            x: 14
                            anchors.verticalCenter: parent.verticalCenter
                            profile: row.modelData.profile
                            size: 24
                            font: 11
                        }
                        Column {
                            id: names
                            x: 14 + 24 + 10
                            width: Math.max(0, control.x - 8 - x)
                            anchors.verticalCenter: parent.verticalCenter

                            PlainLabel {
                                width: names.width
                                text: row.modelData.name
                                size: Theme.bodySize
                                weight: Font.Medium
                                lineSpacing: Theme.bodyLine
                                elide: Text.ElideRight
                                maximumLineCount: 1
                            }
                            PlainLabel {
                                objectName: "browserName"
                                visible: row.modelData.browser !== ""
                                width: names.width
                                text: row.modelData.browser
                                size: Theme.captionSize
                                lineSpacing: Theme.captionLine
                                color: Theme.text2
                            }
                        }
                        Item {
                            id: control
                            x: row.width - 14 - width
                            anchors.verticalCenter: parent.verticalCenter
                            width: row.has ? added.implicitWidth : add.implicitWidth
                            height: row.has ? added.implicitHeight : add.implicitHeight

                            OkLine {
                                id: added
                                visible: row.has
                                text: qsTr("Added")
                            }
                            SysButton {
                                id: add
                                visible: !row.has
                                text: qsTr("Add")
                                Accessible.name: qsTr("Add to %1").arg(row.modelData.name)
                                onClicked: page.setup.addExtension(row.modelData.key)
                            }
                        }
                    }
                }
            }
        }
    }
    PlainLabel {
        objectName: "extensionStatus"
        width: page.width
        text: page.setup ? page.setup.extensionStatus : ""
        size: 11
        lineSpacing: 15.125
        color: Theme.text2
        leftPadding: Theme.space2
        rightPadding: Theme.space2
        wrapMode: Text.Wrap
    }
}
