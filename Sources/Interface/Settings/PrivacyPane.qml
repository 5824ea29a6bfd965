import QtQuick
import Brevanto

// The Privacy tab: what is read and what never is, when it goes online, and the two switches
// that concern privacy. Neither exists on this system (no window is kept out of a capture, no
// search index takes the sites): each shows off and disabled, with the note as its second line;
// the stored value stays.
Column {
    id: pane

    property SettingsModel settings
    property bool measuring: false

    spacing: Theme.space10

    PrivacyModel {
        id: privacy
        settings: pane.settings
    }
    NotAvailable {
        id: missing
        visible: false
    }

    Rectangle {
        width: pane.width
        height: statement.implicitHeight + 30
        radius: Theme.radiusM
        color: Theme.card
        border.color: Theme.border
        border.width: 1

        Row {
            id: statement
            x: 15
            y: 15
            spacing: Theme.space6

            Rectangle {
                width: 36
                height: 36
                radius: Theme.radiusM
                color: Theme.accentBg

                Icon {
                    anchors.centerIn: parent
                    name: "lock"
                    size: 20
                    stroke: 1.7
                    color: Theme.accent
                }
            }
            Column {
                id: words
                width: Math.max(0, pane.width - 30 - 36 - 12)
                spacing: Theme.space1

                PlainLabel {
                    width: words.width
                    text: qsTr("Everything is read on this computer. Nothing is uploaded.")
                    size: Theme.calloutSize
                    weight: Font.DemiBold
                    lineSpacing: Theme.calloutLine
                    wrapMode: Text.Wrap
                    Accessible.role: Accessible.Heading
                }
                PlainLabel {
                    width: words.width
                    text: qsTr("It goes online only for public lists (web domains, browsers, tracking rules, short-link sites), to learn which links your desktop apps open, to follow a site’s own redirect for the browser extension, and, if you turn it on, to see where a short link goes.")
                    size: 12
                    lineSpacing: 16.5
                    color: Theme.text2
                    wrapMode: Text.Wrap
                }
            }
        }
    }

    CheckCard {
        objectName: "sharing"
        width: pane.width
        settings: pane.settings
        key: "hideFromSharing"
        title: qsTr("Hide the panel while screen sharing")
        desc: missing.message
        unavailable: true
        checked: privacy.hideFromSharing
        onToggledTo: on => privacy.hideFromSharing = on
    }
    CheckCard {
        objectName: "spotlight"
        width: pane.width
        settings: pane.settings
        key: "spotlight"
        title: qsTr("Show your sites in Spotlight")
        desc: missing.message
        unavailable: true
        checked: privacy.spotlight
        onToggledTo: on => privacy.spotlight = on
    }

    Row {
        width: pane.width
        spacing: Theme.space8

        PrivacyList {
            objectName: "reads"
            width: (pane.width - 16) / 2
            title: qsTr("What it reads")
            icon: "check"
            tone: Theme.ok
            entries: [[qsTr("History"), qsTr("Which pages each profile visits, their titles, and how often.")],
                [qsTr("Bookmarks"), qsTr("Their names and addresses, only while page search is on.")],
                [qsTr("Site engagement"), qsTr("The browser’s own score for sites you use.")],
                [qsTr("Cookie names and dates"), qsTr("To tell signed in from signed out.")],
                [qsTr("Saved-password site names"), qsTr("Only the site, never the password.")]]
        }
        PrivacyList {
            objectName: "neverReads"
            width: (pane.width - 16) / 2
            title: qsTr("What it never reads")
            icon: "slash"
            tone: Theme.text2
            entries: [[qsTr("Passwords"), qsTr("Saved passwords stay in your browser.")],
                [qsTr("Cookie values"), qsTr("So it can’t use or copy a sign-in.")],
                [qsTr("Page content"), qsTr("Nothing you see or type on a page.")]]
        }
    }
}
