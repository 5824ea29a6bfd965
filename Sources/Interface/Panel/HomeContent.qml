import QtQuick
import QtQuick.Layouts
import Brevanto

// The home view below the search field while nothing is typed: the copied link (or the tip for
// it), then, while the store lists profiles, the focused profile's heading with the keys that
// work here, and its top sites, or the warning card when its history could not be read. It
// holds no state: everything follows the store's focused profile, index and pasteboard.
Column {
    id: home

    objectName: "HomeContent"

    required property StoreModel store
    required property PrefsModel prefs

    // A site or the copied link was chosen: the panel's open action takes its choice.
    signal open(choice: choiceValue)

    readonly property profileValue focused: store.focused
    readonly property bool hasFocused: focused.key !== ""
    // Reading hasIndex ties the guess to every new index.
    readonly property bool guess: store.hasIndex && store.isGuess(focused)

    ClipboardCard {
        width: home.width
        store: home.store
        prefs: home.prefs
        onOpen: choice => home.open(choice)
    }

    Item {
        width: home.width
        height: visible ? headRow.implicitHeight + 14 : 0
        visible: home.hasFocused

        RowLayout {
            id: headRow

            objectName: "heading"
            x: 4
            y: 14
            width: parent.width - 8
            // The hint keeps at least 8 from the heading.
            spacing: Theme.space4

            RowLayout {
                objectName: "identity"
                Layout.fillWidth: true
                Layout.minimumWidth: 0
                spacing: Theme.space3
                Accessible.role: Accessible.Heading
                Accessible.name: qsTr("%1 · top sites").arg(home.focused.name)

                Rectangle {
                    Layout.preferredWidth: 8
                    Layout.preferredHeight: 8
                    radius: Theme.radiusXs
                    antialiasing: true
                    color: Theme.profileTint(home.focused, Theme.greyAvatar)
                    Accessible.ignored: true
                }
                PlainLabel {
                    objectName: "name"
                    Layout.preferredWidth: Math.ceil(implicitWidth)
                    Layout.minimumWidth: 0
                    text: home.focused.name
                    size: Theme.footnoteSize
                    weight: Font.DemiBold
                    lineSpacing: Theme.footnoteLine
                    color: Theme.text
                    maximumLineCount: 1
                    elide: Text.ElideRight
                    Accessible.ignored: true
                }
                PlainLabel {
                    objectName: "suffix"
                    Layout.leftMargin: -6
                    Layout.preferredWidth: Math.ceil(implicitWidth)
                    text: qsTr(" · top sites")
                    size: Theme.footnoteSize
                    lineSpacing: Theme.footnoteLine
                    color: Theme.muted
                    maximumLineCount: 1
                    Accessible.ignored: true
                }
                Item {
                    Layout.fillWidth: true
                }
            }
            Row {
                id: hint

                objectName: "keyHint"
                Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
                spacing: Theme.space2

                HoverHandler {
                    id: hintHover
                }
                TipPopup {
                    text: qsTr("Or click a profile on the left")
                    visible: hintHover.hovered
                }

                Keycap {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "↑"
                }
                Keycap {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "↓"
                }
                PlainLabel {
                    anchors.verticalCenter: parent.verticalCenter
                    text: qsTr("profile")
                    size: Theme.captionSize
                    lineSpacing: Theme.captionLine
                    color: Theme.muted
                }
                PlainLabel {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: home.store.clipboardLink === ""
                    text: "·"
                    size: Theme.captionSize
                    lineSpacing: Theme.captionLine
                    color: Theme.muted
                }
                Keycap {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: home.store.clipboardLink === ""
                    text: qsTr("Enter")
                }
                PlainLabel {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: home.store.clipboardLink === ""
                    text: qsTr("open")
                    size: Theme.captionSize
                    lineSpacing: Theme.captionLine
                    color: Theme.muted
                }
            }
        }
    }

    Item {
        width: home.width
        height: 8
        visible: home.hasFocused
    }
    BlockedSites {
        objectName: "BlockedSites"
        width: home.width
        visible: home.hasFocused && home.guess
        profile: home.focused
    }
    TopSites {
        objectName: "TopSites"
        width: home.width
        visible: home.hasFocused && !home.guess
        store: home.store
        profile: home.focused
        onOpen: choice => home.open(choice)
    }
}
