pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Brevanto

// The General tab: the panel's shortcut, profile order, page search and colours; the profiles
// shown in the panel (with two or more); Full Disk Access, launch at login and setup again; the
// update controls; the mail to support. Every switch and picker writes the preferences at once;
// a switch shows the stored value again after each change (a forced or refused change leaves
// it as it was).
Column {
    id: pane

    property SettingsModel settings
    property bool measuring: false
    // The keys of the profiles left out of the panel.
    readonly property var hidden: general.hiddenProfiles

    spacing: Theme.space10

    GeneralModel {
        id: general
        settings: pane.settings
        measuring: pane.measuring
    }

    SettingsGroup {
        objectName: "panelGroup"
        width: pane.width
        title: qsTr("Panel")

        SettingsRow {
            objectName: "openPanel"
            label: qsTr("Open the panel")
            desc: general.panelText

            HotKeyRecorder {
                objectName: "panelShortcut"
                prefs: pane.settings ? pane.settings.prefs : null
                kind: "panel"
                onChanged: {
                    pane.settings.hotKeyChanged();
                    general.recheckShortcut();
                }
            }
        }
        SettingsRow {
            objectName: "profileOrder"
            label: qsTr("Profile order")
            desc: general.orderText
            divider: true

            OptionMenu {
                objectName: "orderMenu"
                name: qsTr("Profile order")
                options: general.orders
                value: general.order
                onChosen: value => general.order = value
            }
        }
        SettingsRow {
            label: qsTr("Search pages you visited")
            desc: qsTr("Find a page by a word from its title, in whichever profile has it.")
            more: qsTr("Uses the history already on this computer, and your bookmarks. Sites still come first.")
            divider: true

            PrefSwitch {
                objectName: "pageSearch"
                label: qsTr("Search pages you visited")
                value: general.pageSearch
                onFlipped: on => general.pageSearch = on
                settings: pane.settings
                managedKey: "pageSearch"
            }
        }
        SettingsRow {
            objectName: "colours"
            label: qsTr("Colours")
            desc: general.coloursText
            divider: true

            OptionMenu {
                objectName: "colourMenu"
                name: qsTr("Colours")
                options: general.colourModes
                value: general.colours
                onChosen: value => general.colours = value
            }
        }
    }

    SettingsGroup {
        objectName: "profilesGroup"
        visible: general.profiles.length >= 2
        width: pane.width
        title: qsTr("Profiles")
        note: qsTr("A profile that's off is left out of the panel and the picker. A rule can still send links there.")

        // As tall as its rows up to 190, scrolling beyond.
        Flickable {
            id: profileList
            objectName: "profileList"
            width: parent ? parent.width : 0
            height: Math.min(profileRows.implicitHeight, 190)
            contentWidth: width
            contentHeight: profileRows.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: AreaScrollBar {
                name: qsTr("Profiles")
            }

            Column {
                id: profileRows
                width: profileList.width

                Repeater {
                    model: general.profiles

                    Item {
                        id: profileRow

                        required property var modelData
                        required property int index
                        readonly property string key: modelData.key

                        objectName: "profile " + modelData.name
                        width: profileRows.width
                        height: 7 + Math.max(24, profileName.implicitHeight, shown.implicitHeight) + 7

                        Rectangle {
                            visible: profileRow.index > 0
                            width: parent.width
                            height: 1
                            color: Theme.border
                        }
                        Avatar {
                            x: 12
                            anchors.verticalCenter: parent.verticalCenter
                            profile: profileRow.modelData.profile
                            size: 24
                            font: 11
                        }
                        RunsLabel {
                            id: profileName
                            x: 12 + 24 + 10
                            width: Math.max(0, shown.x - 8 - x)
                            anchors.verticalCenter: parent.verticalCenter
                            runs: [{text: profileRow.modelData.name},
                                {text: qsTr(" · %1").arg(profileRow.modelData.browser), color: Theme.text2}]
                            size: Theme.bodySize
                            lineSpacing: Theme.bodyLine
                            elide: Text.ElideRight
                            maximumLineCount: 1
                        }
                        PrefSwitch {
                            id: shown
                            x: profileRow.width - 12 - width
                            anchors.verticalCenter: parent.verticalCenter
                            label: Texts.fill(qsTr("Show %1 (%2) in the panel"), [profileRow.modelData.name, profileRow.modelData.browser])
                            value: !pane.hidden.includes(profileRow.key)
                            onFlipped: on => general.showProfile(profileRow.key, on)
                        }
                    }
                }
            }
        }
    }

    SettingsGroup {
        objectName: "thisMac"
        width: pane.width
        title: qsTr("This computer")

        SettingsRow {
            label: qsTr("Read browser history")
            desc: qsTr("Your browsers' history and cookie names, read from their folders. Nothing is uploaded.")

            // Nothing here opens a page that grants it: where the folders cannot be listed, the
            // note stands in place of the button.
            Item {
                width: general.diskAccess ? granted.implicitWidth : missing.implicitWidth
                height: general.diskAccess ? granted.implicitHeight : missing.implicitHeight

                OkLine {
                    id: granted
                    objectName: "granted"
                    visible: general.diskAccess
                    text: qsTr("Granted")
                }
                NotAvailable {
                    id: missing
                    objectName: "noDiskAccess"
                    visible: !general.diskAccess
                }
            }
        }
        SettingsRow {
            objectName: "launchAtLogin"
            label: qsTr("Launch at login")
            desc: general.loginProblem !== "" ? general.loginProblem
                                              : qsTr("Waits in the tray, doing next to nothing while you aren't browsing.")
            divider: true

            PrefSwitch {
                objectName: "loginSwitch"
                label: qsTr("Launch at login")
                value: general.loginItem
                onFlipped: on => general.setLoginItem(on)
            }
        }
        SettingsRow {
            label: qsTr("Run setup again")
            desc: qsTr("The permissions and a few choices, one step at a time.")
            divider: true

            SysButton {
                text: qsTr("Open Setup")
                onClicked: general.runSetup()
            }
        }
    }

    SettingsGroup {
        objectName: "updates"
        width: pane.width
        title: qsTr("Updates")
        note: general.updatesOn ? "" : qsTr("Updates are off in this build: it isn't signed for release.")

        SettingsRow {
            label: qsTr("Check for updates automatically")
            desc: general.versionLine

            PrefSwitch {
                objectName: "automaticUpdates"
                label: qsTr("Check for updates automatically")
                enabled: general.updatesOn
                value: general.checksAutomatically
                onFlipped: on => general.checksAutomatically = on
            }
        }
        SettingsRow {
            label: qsTr("Check now")
            divider: true

            SysButton {
                objectName: "checkNow"
                text: qsTr("Check for Updates…")
                enabled: general.updatesOn
                opacity: enabled ? 1 : 0.6
                onClicked: general.checkNow()
            }
        }
    }

    SettingsGroup {
        objectName: "help"
        width: pane.width
        title: qsTr("Help")

        SettingsRow {
            label: qsTr("Contact support")
            desc: general.mailProblem !== "" ? general.mailProblem : general.supportLine

            SysButton {
                objectName: "copyAddress"
                visible: general.mailProblem !== ""
                text: qsTr("Copy Address")
                onClicked: general.copySupportAddress()
            }
            SysButton {
                text: qsTr("Email Support")
                onClicked: general.emailSupport()
            }
        }
    }
}
