pragma ComponentBehavior: Bound

import QtQuick
import Brevanto

// The Sites tab's app rules: the title "Apps", a card with one row per rule (by name) and the row
// that adds one, and the note. The chosen app and profile live only while the tab is shown; after
// a rule is added the app menu starts again and the profile stays.
Column {
    id: section

    required property SitesModel sites
    readonly property var rules: sites.appRows

    function addAppRule() {
        if (appMenu.chosen && sites.addAppRule(appMenu.chosen.app, appMenu.chosen.name, appProfile.key))
            appMenu.chosen = null;
    }

    PlainLabel {
        width: section.width
        text: "Apps"
        size: 12
        weight: Font.DemiBold
        lh: 18
        color: T.text2
        leftPadding: 4
        rightPadding: 4
        bottomPadding: -extra / 2 + 6
        Accessible.role: Accessible.Heading
    }

    Item {
        id: card
        width: section.width
        height: cardRows.implicitHeight

        Rectangle {
            anchors.fill: parent
            radius: 8
            color: T.card
            clip: true

            Column {
                id: cardRows
                width: card.width

                Repeater {
                    model: section.rules

                    Item {
                        id: appRow

                        required property var modelData
                        required property int index

                        objectName: "app " + modelData.appName
                        width: card.width
                        height: 44

                        Rectangle {
                            visible: appRow.index > 0
                            width: parent.width
                            height: 1
                            color: T.border
                        }
                        Row {
                            x: 12
                            height: parent.height
                            spacing: 12

                            Row {
                                width: 170
                                anchors.verticalCenter: parent.verticalCenter
                                spacing: 8

                                Item {
                                    width: 28
                                    height: 28

                                    Image {
                                        id: picture
                                        anchors.fill: parent
                                        source: appRow.modelData.icon
                                        sourceSize.width: 56
                                        sourceSize.height: 56
                                        fillMode: Image.Stretch
                                        asynchronous: false
                                        Accessible.ignored: true
                                    }
                                    LetterTile {
                                        visible: picture.status !== Image.Ready
                                        letter: appRow.modelData.tile
                                    }
                                }
                                PlainLabel {
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: Math.min(implicitWidth, 170 - 36)
                                    text: appRow.modelData.appName
                                    size: 13
                                    weight: Font.Medium
                                    lh: 19.5
                                    elide: Text.ElideRight
                                    maximumLineCount: 1
                                }
                            }
                            ProfileCell {
                                width: 230
                                anchors.verticalCenter: parent.verticalCenter
                                profile: appRow.modelData.profile
                                name: appRow.modelData.name
                                browser: appRow.modelData.browser
                                warn: appRow.modelData.warn
                            }
                            PlainLabel {
                                width: 104
                                anchors.verticalCenter: parent.verticalCenter
                                text: appRow.modelData.added
                                size: 13
                                lh: 19.5
                                color: T.text2
                                elide: Text.ElideRight
                                maximumLineCount: 1
                            }
                            Item {
                                width: 28
                                height: 24
                                anchors.verticalCenter: parent.verticalCenter

                                RemoveButton {
                                    anchors.centerIn: parent
                                    help: appRow.modelData.help
                                    onClicked: section.sites.removeAppRule(appRow.modelData.app, appRow.modelData.appName)
                                }
                            }
                        }
                    }
                }
                Item {
                    width: card.width
                    height: Math.max(appMenu.height, appProfile.height, addApp.height) + 16

                    Rectangle {
                        visible: section.rules.length > 0
                        width: parent.width
                        height: 1
                        color: T.border
                    }
                    Row {
                        x: 12
                        height: parent.height
                        spacing: 8

                        Item {
                            width: 190
                            height: appMenu.height
                            anchors.verticalCenter: parent.verticalCenter

                            AppMenu {
                                id: appMenu
                                objectName: "appMenu"
                                width: Math.min(implicitWidth, 190)
                                sites: section.sites
                            }
                        }
                        ProfileMenu {
                            id: appProfile
                            objectName: "appProfile"
                            anchors.verticalCenter: parent.verticalCenter
                            profiles: section.sites.profiles
                        }
                    }
                    SysButton {
                        id: addApp
                        objectName: "addApp"
                        x: parent.width - 12 - width
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Add App Rule"
                        enabled: appMenu.chosen !== null && appProfile.key !== ""
                        onClicked: section.addAppRule()
                    }
                }
            }
        }
        Rectangle {
            anchors.fill: parent
            radius: 8
            color: "transparent"
            border.color: T.border
            border.width: 1
        }
    }

    PlainLabel {
        width: section.width
        text: "Every link clicked in that app opens in its profile, like “links from Slack go to Work”. A site's own rule comes first."
        size: 11
        lh: 15.125
        color: T.text2
        leftPadding: 4
        rightPadding: 4
        topPadding: extra / 2 + 6
        wrapMode: Text.Wrap
    }
}
