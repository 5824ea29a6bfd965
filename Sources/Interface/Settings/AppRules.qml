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

    GroupHeading {
        width: section.width
        text: qsTr("Apps")
        Accessible.role: Accessible.Heading
    }

    Item {
        id: card
        width: section.width
        height: cardRows.implicitHeight

        Rectangle {
            anchors.fill: parent
            radius: Theme.radiusM
            color: Theme.card
            clip: true

            Column {
                id: cardRows
                width: card.width

                Repeater {
                    model: section.rules

                    RuleRow {
                        id: appRow

                        objectName: "app " + modelData.appName
                        width: card.width
                        title: modelData.appName
                        icon: modelData.icon
                        help: modelData.help
                        onRemove: section.sites.removeAppRule(appRow.modelData.app, appRow.modelData.appName)
                    }
                }
                Item {
                    width: card.width
                    height: Math.max(appMenu.height, appProfile.height, addApp.height) + 16

                    Rectangle {
                        visible: section.rules.length > 0
                        width: parent.width
                        height: 1
                        color: Theme.border
                    }
                    Row {
                        x: 12
                        height: parent.height
                        spacing: Theme.space4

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
                            name: qsTr("Profile for the app")
                            anchors.verticalCenter: parent.verticalCenter
                            profiles: section.sites.profiles
                        }
                    }
                    SysButton {
                        id: addApp
                        objectName: "addApp"
                        x: parent.width - 12 - width
                        anchors.verticalCenter: parent.verticalCenter
                        text: qsTr("Add App Rule")
                        enabled: appMenu.chosen !== null && appProfile.key !== ""
                        onClicked: section.addAppRule()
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

    PlainLabel {
        width: section.width
        text: qsTr("Every link clicked in that app opens in its profile, like “links from Slack go to Work”. A site's own rule comes first.")
        size: 11
        lineSpacing: 15.125
        color: Theme.text2
        leftPadding: Theme.space2
        rightPadding: Theme.space2
        topPadding: extra / 2 + Theme.space3
        wrapMode: Text.Wrap
    }
}
