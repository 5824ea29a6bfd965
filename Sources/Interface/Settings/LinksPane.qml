pragma ComponentBehavior: Bound

import QtQuick
import Brevanto

// The Links tab (part "links") and the Extension tab (part "extensionPart"): the default-browser
// role, the link-handling switches, the shortcuts and permissions, link cleaning and desktop apps;
// or the extension's switches, where it is added and Safari's extension. What the system says is
// read when the pane comes on screen and once a second while it is shown (not while it measures).
Column {
    id: pane

    property SettingsModel settings
    property bool measuring: false
    property string part: "links"
    readonly property bool onLinks: part === "links"
    readonly property var switches: links.switches
    // Only where the permission can be asked for does re-asking mean anything.
    readonly property string accessibilityTail: links.mayClickMenus || !links.windowControl
        ? "" : qsTr(" Already on in that list? Select Brevanto there, click −, then click Allow again.")

    spacing: Theme.space10

    LinksModel {
        id: links
        settings: pane.settings
        part: pane.part
        live: !pane.measuring
    }

    Timer {
        interval: 1000
        repeat: true
        running: !pane.measuring
        onTriggered: links.refresh()
    }

    // Allowed, else the button that asks for window control, else the note where there is none.
    component AccessibilityControl: Item {
        id: access

        required property LinksModel model

        width: childrenRect.width
        height: childrenRect.height

        OkLine {
            visible: access.model.mayClickMenus
            text: qsTr("Allowed")
        }
        SysButton {
            visible: !access.model.mayClickMenus && access.model.windowControl
            text: qsTr("Allow")
            onClicked: access.model.askAccessibility()
        }
        NotAvailable {
            visible: !access.model.mayClickMenus && !access.model.windowControl
        }
    }

    // The Links tab.
    SettingsGroup {
        visible: pane.onLinks
        width: pane.width
        title: qsTr("Links from other apps")

        SettingsRow {
            label: qsTr("Default browser")
            desc: qsTr("Links you click in Slack, Thunderbird and other apps come here first, then go to the right profile.")

            OkLine {
                visible: links.isDefault
                text: qsTr("Brevanto is your default browser")
            }
            SysButton {
                visible: !links.isDefault
                text: qsTr("Set as Default")
                onClicked: links.makeDefault()
            }
        }
        SettingsRow {
            label: qsTr("Route links to the right profile")
            desc: qsTr("Off, links open in your browser as they are, with no profile picked.")
            more: qsTr("The panel's footer and the tray icon's menu have this switch too.")
            divider: true

            PrefSwitch {
                label: qsTr("Route links to the right profile")
                value: pane.switches.routing === true
                onFlipped: on => links.setSwitch("routing", on)
            }
        }
        SettingsRow {
            label: qsTr("Say where each link went")
            desc: qsTr("A notice names the profile a link opened in and why, with Undo, or Other Profile when it can't close the tab. Off, links still go to the same profiles, without the notice.")
            divider: true

            PrefSwitch {
                label: qsTr("Say where each link went")
                value: pane.switches.showToast === true
                onFlipped: on => links.setSwitch("showToast", on)
                settings: links.settings
                managedKey: "showToast"
            }
        }
        SettingsRow {
            label: qsTr("Hold Shift to choose the profile")
            desc: qsTr("Hold Shift while you click a link in another app and the picker asks where it goes, even when Brevanto is sure or a rule decides.")
            divider: true

            PrefSwitch {
                label: qsTr("Hold Shift to choose the profile")
                value: pane.switches.holdToAsk === true
                onFlipped: on => links.setSwitch("holdToAsk", on)
                settings: links.settings
                managedKey: "holdToAsk"
            }
        }
        SettingsRow {
            label: qsTr("Open copied link")
            desc: links.clipDesc
            divider: true

            HotKeyRecorder {
                prefs: pane.settings ? pane.settings.prefs : null
                kind: "clip"
                onChanged: links.shortcutChanged()
            }
        }
    }

    SettingsGroup {
        visible: pane.onLinks
        width: pane.width
        title: qsTr("Chrome tabs")

        SettingsRow {
            label: qsTr("Move tab to another profile")
            desc: links.undoDesc

            HotKeyRecorder {
                visible: links.scripting
                prefs: pane.settings ? pane.settings.prefs : null
                kind: "undo"
                onChanged: links.shortcutChanged()
            }
            NotAvailable {
                visible: !links.scripting
            }
        }
        SettingsRow {
            label: qsTr("Control Chrome")
            // Where nothing can ask for it, only what it would do is said.
            desc: !links.scripting
                  ? qsTr("Lets Brevanto bring the window with the link forward and read the tab to move.")
                  : links.denied
                    ? qsTr("You said no when macOS asked. Ask again, or turn it on under Brevanto in Privacy & Security › Automation.")
                    : links.mayRaise || links.runningChromium.length > 0
                      ? qsTr("Lets Brevanto bring the window with the link forward and read the tab to move. Chrome and other Chromium browsers ask once; Firefox needs nothing.")
                      : qsTr("Open Chrome (or another Chromium browser) first: macOS can only ask about a browser that's running.")
            divider: true

            OkLine {
                visible: links.mayRaise
                text: qsTr("Allowed")
            }
            SysButton {
                visible: !links.mayRaise && links.scripting && links.denied
                text: qsTr("Ask Again")
                onClicked: links.askAgain()
            }
            SysButton {
                visible: !links.mayRaise && links.scripting && !links.denied
                enabled: links.runningChromium.length > 0
                text: qsTr("Allow")
                onClicked: links.allow()
            }
            NotAvailable {
                visible: !links.mayRaise && !links.scripting
            }
        }
        SettingsRow {
            label: qsTr("Switch to an open tab")
            desc: qsTr("If the link is already open in that profile, go to its tab instead of opening another. Chromium browsers only.")
            // Nothing here can see another browser's tabs.
            unavailable: !links.scripting
            divider: true

            PrefSwitch {
                label: qsTr("Switch to an open tab")
                unavailable: !links.scripting
                value: pane.switches.reuseTabs === true
                onFlipped: on => links.setSwitch("reuseTabs", on)
                settings: links.settings
                managedKey: "reuseTabs"
            }
        }
        SettingsRow {
            label: qsTr("Bring an open window forward")
            desc: qsTr("Picking a profile that has a window open brings that window forward instead of opening another.")
                  + pane.accessibilityTail
            divider: true

            AccessibilityControl {
                model: links
            }
        }
        // The helper script drives other apps too; the shell hands its row down.
        SettingsRow {
            id: helperRow

            readonly property var helper: pane.settings ? pane.settings.helper : null
            readonly property bool current: helper ? helper.current === true : false

            visible: helper !== null
            label: helper ? helper.label : ""
            desc: helper ? helper.description : ""
            divider: true

            OkLine {
                visible: helperRow.current && links.scripting
                text: helperRow.helper ? helperRow.helper.checkLine : ""
            }
            SysButton {
                visible: !helperRow.current && links.scripting
                text: helperRow.helper ? helperRow.helper.buttonTitle : ""
                onClicked: helperRow.helper.save()
            }
            NotAvailable {
                visible: !links.scripting
            }
        }
    }

    SettingsGroup {
        visible: pane.onLinks
        width: pane.width
        title: qsTr("Cleaning links")

        SettingsRow {
            label: qsTr("Remove tracking from links")
            desc: qsTr("Drops tracking parameters like utm_source before a link opens, on this computer, with ClearURLs' rules. While this is on, the app downloads their latest rules once a week.")

            PrefSwitch {
                label: qsTr("Remove tracking from links")
                value: pane.switches.cleanLinks === true
                onFlipped: on => links.setSwitch("cleanLinks", on)
                settings: links.settings
                managedKey: "cleanLinks"
            }
        }
        SettingsRow {
            label: qsTr("Expand short links")
            desc: qsTr("Finds where links like bit.ly and t.co go, to pick the profile for that site. This sends a request to the short-link service, only for known short-link sites.")
            divider: true

            PrefSwitch {
                label: qsTr("Expand short links")
                value: pane.switches.expandShortLinks === true
                onFlipped: on => links.setSwitch("expandShortLinks", on)
                settings: links.settings
                managedKey: "expandShortLinks"
            }
        }
    }

    SettingsGroup {
        visible: pane.onLinks
        width: pane.width
        title: qsTr("Desktop apps")
        note: qsTr("Links a site says its app opens go to that app instead of a browser tab. Other pages of the site, like its sign-in page, still open in a browser profile.")

        SettingsRow {
            visible: links.desktop.length === 0
            label: qsTr("No apps yet")
            desc: qsTr("Apps on this computer show up here once a site you use says it has one, or once a page opens one of them, like a meeting link opening its app. Pages opening apps are seen through the browser extension.")
        }
        Repeater {
            model: links.desktop

            SettingsRow {
                id: app

                required property var modelData
                required property int index

                label: modelData.name
                desc: modelData.desc
                divider: index > 0

                PrefSwitch {
                    visible: app.modelData.switchable
                    label: qsTr("Open %1 links in the app").arg(app.modelData.name)
                    value: app.modelData.on
                    onFlipped: on => links.setAppOn(app.modelData.id, on)
                }
            }
        }
        SettingsRow {
            label: qsTr("Look up apps for your sites")
            desc: qsTr("Reads each site's own list of apps, and a page or two of yours there the way a link preview does, to learn the app's links. No cookies, at most once a week per site. With this off, an app is found only when a page opens it.")
            divider: true

            PrefSwitch {
                label: qsTr("Look up apps for your sites")
                value: pane.switches.appLookups === true
                onFlipped: on => links.setSwitch("appLookups", on)
                settings: links.settings
                managedKey: "appLookups"
            }
        }
    }

    SettingsGroup {
        visible: pane.onLinks && links.safariProfiles
        width: pane.width
        title: qsTr("Safari")

        SettingsRow {
            label: qsTr("Open links in a Safari profile")
            desc: qsTr("Safari can't be told which profile to use, so Brevanto picks File › New Window › the profile's window for you. Without it, links open in Safari's last-used profile.")
                  + pane.accessibilityTail

            AccessibilityControl {
                model: links
            }
        }
    }

    // The Extension tab.
    SettingsGroup {
        visible: !pane.onLinks
        width: pane.width
        title: qsTr("Links clicked in a browser")

        SettingsRow {
            label: qsTr("Move them to the right profile")
            desc: qsTr("With the Brevanto extension in %1, a link you click that opens a new tab moves to the profile where you use that site, when Brevanto is sure. Close calls stay where you are. Off also stops browsers from starting Brevanto for the extension.").arg(links.extensionBrowsers)

            PrefSwitch {
                label: qsTr("Move them to the right profile")
                value: pane.switches.browserLinks === true
                onFlipped: on => links.setSwitch("browserLinks", on)
                settings: links.settings
                managedKey: "browserLinks"
            }
        }
        SettingsRow {
            visible: pane.switches.browserLinks === true
            label: qsTr("Say when a link stays")
            desc: qsTr("When another profile nearly got a link, a notice says why it stayed, with a button to open it there.")
            divider: true

            PrefSwitch {
                label: qsTr("Say when a link stays")
                value: pane.switches.browserLinkNotices === true
                onFlipped: on => links.setSwitch("browserLinkNotices", on)
                settings: links.settings
                managedKey: "browserLinkNotices"
            }
        }
        SettingsRow {
            visible: pane.switches.browserLinks === true
            label: qsTr("Follow the link's path")
            desc: qsTr("When one profile clearly uses the part of a site in the link (github.com/your-org), the link moves there, also from a profile that uses the rest of that site a lot. It stays when this profile is signed in to the site.")
            divider: true

            PrefSwitch {
                label: qsTr("Follow the link's path")
                value: pane.switches.browserLinksFollowPath === true
                onFlipped: on => links.setSwitch("browserLinksFollowPath", on)
                settings: links.settings
                managedKey: "browserLinksFollowPath"
            }
        }
    }

    SettingsGroup {
        visible: !pane.onLinks && pane.switches.browserLinks === true && links.hasExtensionProfiles
        width: pane.width
        title: qsTr("The extension")
        note: links.extensionNote

        ExtensionOverview {
            links: links
            groups: links.extensionGroups
            maxHeight: 320
        }
    }

    SettingsGroup {
        visible: !pane.onLinks && pane.switches.browserLinks === true && links.safariProfiles
        width: pane.width
        title: qsTr("Safari")

        SettingsRow {
            label: qsTr("Links clicked in Safari")
            desc: links.safariExtension
                  ? qsTr("The Brevanto extension is on in Safari. Turn it on in each Safari profile you want it in: Safari › Settings › Profiles › the profile › Extensions.")
                  : qsTr("Turn on the Brevanto extension in Safari, and allow it on all websites, so links clicked in Safari move to the right profile too.")

            OkLine {
                visible: links.safariExtension
                text: qsTr("On")
            }
            NotAvailable {
                visible: !links.safariExtension
            }
        }
    }
}
