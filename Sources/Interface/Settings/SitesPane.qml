pragma ComponentBehavior: Bound

import QtQuick
import Brevanto

// The Sites tab: the introduction, the site rules (the user's and the organisation's) with the
// row that adds one, the app rules, the learned picks and the rules file. Everything shown is read
// from `sites` at each change; what is typed and chosen lives only while the tab is shown.
Column {
    id: pane

    property SettingsModel settings
    property bool measuring: false
    // The message of the last export or import; "" until one returns a message.
    property string moved
    readonly property var rules: sites.ruleRows
    readonly property bool canAdd: sites.canAddSite(siteField.text, siteProfile.key)

    function addSiteRule() {
        if (sites.addSiteRule(siteField.text, siteProfile.key))
            siteField.text = "";
    }

    function transfer(message: var) {
        if (message !== null && message !== undefined)
            moved = message;
    }

    spacing: Theme.space10

    SitesModel {
        id: sites
        settings: pane.settings
        onTransferred: message => pane.moved = message
    }

    PlainLabel {
        width: pane.width
        text: qsTr("Links to these sites skip the ranking and open straight in the chosen profile.")
        size: 13
        lineSpacing: 21.125
        color: Theme.text2
        leftPadding: Theme.space2
        rightPadding: Theme.space2
        wrapMode: Text.Wrap
    }

    Column {
        width: pane.width

        Item {
            id: card
            width: pane.width
            height: cardRows.implicitHeight

            Rectangle {
                anchors.fill: parent
                radius: Theme.radiusM
                color: Theme.card
                clip: true

                Column {
                    id: cardRows
                    width: card.width

                    EmptyNote {
                        objectName: "noRules"
                        visible: pane.rules.length === 0
                        width: card.width
                        title: qsTr("No rules. Ranking decides.")
                        detail: qsTr("Add one below, or tick “Always use this profile” in the picker.")
                    }
                    Rectangle {
                        visible: pane.rules.length > 0
                        width: card.width
                        height: heading.implicitHeight + 12
                        color: Qt.rgba(Theme.raised.r, Theme.raised.g, Theme.raised.b, 0.6 * Theme.raised.a)

                        Row {
                            id: heading
                            x: 12
                            y: 6
                            spacing: Theme.space6

                            Repeater {
                                model: [[qsTr("Site"), 170], [qsTr("Profile"), 230], [qsTr("Added"), 104]]

                                PlainLabel {
                                    required property var modelData
                                    width: modelData[1]
                                    text: modelData[0]
                                    size: Theme.captionSize
                                    weight: Font.DemiBold
                                    lineSpacing: Theme.captionLine
                                    color: Theme.text2
                                    Accessible.role: Accessible.ColumnHeader
                                }
                            }
                        }
                        Rectangle {
                            y: parent.height - 1
                            width: parent.width
                            height: 1
                            color: Theme.border
                        }
                    }
                    Repeater {
                        model: pane.rules

                        RuleRow {
                            id: ruleRow

                            objectName: "rule " + modelData.site
                            width: card.width
                            title: modelData.site
                            // The organization's rules cannot be removed here.
                            removable: modelData.owner === "user"
                            // Named by its site: a list of rules reads as many removals.
                            help: Texts.fill(qsTr("Remove the rule for %1"), [modelData.site])
                            onRemove: sites.removeRule(ruleRow.modelData.site)
                        }
                    }
                    Item {
                        width: card.width
                        height: Math.max(siteField.height, siteProfile.height, addRule.height) + 16

                        Rectangle {
                            width: parent.width
                            height: 1
                            color: Theme.border
                        }
                        Row {
                            x: 12
                            height: parent.height
                            spacing: Theme.space4

                            InputField {
                                id: siteField
                                objectName: "siteField"
                                width: 190
                                anchors.verticalCenter: parent.verticalCenter
                                label: qsTr("Site")
                                placeholder: qsTr("A site, like wikipedia.org")
                                onAccepted: if (pane.canAdd) pane.addSiteRule()
                            }
                            ProfileMenu {
                                id: siteProfile
                                objectName: "siteProfile"
                                name: qsTr("Profile for the site")
                                anchors.verticalCenter: parent.verticalCenter
                                profiles: sites.profiles
                            }
                        }
                        SysButton {
                            id: addRule
                            objectName: "addRule"
                            x: parent.width - 12 - width
                            anchors.verticalCenter: parent.verticalCenter
                            text: qsTr("Add Rule")
                            enabled: pane.canAdd
                            onClicked: pane.addSiteRule()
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
            objectName: "countNote"
            visible: sites.countNote !== ""
            width: pane.width
            text: sites.countNote
            size: Theme.captionSize
            lineSpacing: Theme.captionLine
            color: Theme.text2
            leftPadding: Theme.space2
            rightPadding: Theme.space2
            topPadding: extra / 2 + Theme.space3
            wrapMode: Text.Wrap
        }
    }

    AppRules {
        width: pane.width
        sites: sites
    }

    LearnedList {
        width: pane.width
        sites: sites
    }

    SettingsGroup {
        objectName: "anotherComputer"
        width: pane.width
        title: qsTr("Another computer")
        note: pane.moved

        SettingsRow {
            label: qsTr("Carry your rules to another computer")
            desc: qsTr("One file with your site rules, app rules and learned picks, for Brevanto on another computer. Profiles are matched by browser and name.")

            Row {
                spacing: Theme.space4

                SysButton {
                    text: qsTr("Export…")
                    onClicked: pane.transfer(sites.exportRules())
                }
                SysButton {
                    text: qsTr("Import…")
                    enabled: !sites.importing
                    opacity: enabled ? 1 : 0.6
                    onClicked: pane.transfer(sites.importRules())
                }
            }
        }
    }
}
