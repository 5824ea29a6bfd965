import QtQuick
import Brevanto

// The setup's choices page: the panel's shortcut, profile order, colours and launch at login; then
// the link-handling switches, each of which an administrator may force. Every control writes at
// once; a switch shows the stored value again after each change (a forced or refused change
// leaves it as it was). "Switch to an open tab" shows only with a Chromium-family browser.
Column {
    id: page

    property SetupModel setup

    spacing: Theme.space8

    ChoicesModel {
        id: choices
        setup: page.setup
    }

    SettingsGroup {
        objectName: "everyday"
        width: page.width

        SettingsRow {
            objectName: "openPanel"
            label: qsTr("Open the panel")
            desc: choices.panelText

            HotKeyRecorder {
                objectName: "panelShortcut"
                prefs: page.setup ? page.setup.prefs : null
                kind: "panel"
                onChanged: choices.shortcutRecorded()
            }
        }
        SettingsRow {
            objectName: "profileOrder"
            label: qsTr("Profile order")
            desc: qsTr("Which profiles come first in the panel.")
            divider: true

            OptionMenu {
                objectName: "orderMenu"
                name: qsTr("Profile order")
                options: choices.orders
                value: choices.order
                onChosen: value => choices.order = value
            }
        }
        SettingsRow {
            objectName: "colours"
            label: qsTr("Colours")
            desc: choices.coloursText
            divider: true

            OptionMenu {
                objectName: "colourMenu"
                name: qsTr("Colours")
                options: choices.colourModes
                value: choices.colours
                onChosen: value => choices.colours = value
            }
        }
        SettingsRow {
            objectName: "launchAtLogin"
            label: qsTr("Launch at login")
            desc: page.setup && page.setup.loginProblem !== "" ? page.setup.loginProblem
                : qsTr("Starts in the tray, so links always have somewhere to go.")
            divider: true

            PrefSwitch {
                objectName: "loginSwitch"
                label: qsTr("Launch at login")
                value: page.setup ? page.setup.loginItem : false
                onFlipped: on => page.setup.setLoginItem(on)
            }
        }
    }

    SettingsGroup {
        objectName: "links"
        width: page.width

        SettingsRow {
            label: qsTr("Remove tracking from links")
            desc: qsTr("Drops parameters like utm_source before a link opens.")

            PrefSwitch {
                objectName: "cleanLinks"
                label: qsTr("Remove tracking from links")
                value: choices.cleanLinks
                onFlipped: on => choices.cleanLinks = on
                setup: page.setup
                managedKey: "cleanLinks"
            }
        }
        SettingsRow {
            label: qsTr("Expand short links")
            desc: choices.expandText
            divider: true

            PrefSwitch {
                objectName: "expandShortLinks"
                label: qsTr("Expand short links")
                value: choices.expandShortLinks
                onFlipped: on => choices.expandShortLinks = on
                setup: page.setup
                managedKey: "expandShortLinks"
            }
        }
        SettingsRow {
            objectName: "reuseTabsRow"
            visible: page.setup !== null && page.setup.chromium.length > 0
            label: qsTr("Switch to an open tab")
            desc: qsTr("If the link is already open in that profile, go to its tab.")
            // Nothing here can see another browser's tabs.
            unavailable: true
            divider: true

            PrefSwitch {
                objectName: "reuseTabs"
                label: qsTr("Switch to an open tab")
                unavailable: true
                value: choices.reuseTabs
                onFlipped: on => choices.reuseTabs = on
                setup: page.setup
                managedKey: "reuseTabs"
            }
        }
        SettingsRow {
            objectName: "spotlightRow"
            label: qsTr("Show your sites in Spotlight")
            desc: qsTr("Type a site or a profile in Spotlight to open it in the right profile.")
            // No search index here takes the sites.
            unavailable: true
            divider: true

            PrefSwitch {
                objectName: "spotlight"
                label: qsTr("Show your sites in Spotlight")
                unavailable: true
                value: choices.spotlight
                onFlipped: on => choices.spotlight = on
                setup: page.setup
                managedKey: "spotlight"
            }
        }
    }
}
