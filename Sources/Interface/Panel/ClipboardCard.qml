import QtQuick
import QtQuick.Layouts
import Brevanto

// The first thing at home, about the link on the pasteboard. Without a web link, a one-line tip
// names the copied-link shortcut. With one, a card offers to open it in the focused profile (one
// button, the same as Return in the search field) and to hand it to the picker ("Choose…"),
// which leaves the panel open. Under the pointer the card's outline takes that profile's colour.
Item {
    id: clip

    required property StoreModel store
    required property PrefsModel prefs

    // The copied link was opened: the panel's open action takes its choice.
    signal open(choice: choiceValue)

    readonly property string link: store.clipboardLink
    readonly property bool hasTarget: link !== "" && store.focused.key !== ""
    // Only what shows drops its scheme; the link opened stays as it is.
    readonly property string shownLink: link.replace(/^https?:\/\//, "")
    readonly property string title: hasTarget ? qsTr("Open in") : qsTr("Open Link from Clipboard")
    readonly property string line: link === "" ? qsTr("No link on the clipboard") : shownLink

    implicitHeight: link === "" ? tip.implicitHeight : card.implicitHeight

    Row {
        id: tip

        objectName: "tip"
        visible: clip.link === ""
        leftPadding: Theme.space2
        rightPadding: Theme.space2
        topPadding: Theme.space1
        spacing: Theme.space3
        Accessible.role: Accessible.StaticText
        Accessible.name: Texts.fill(qsTr("Copy a link and press %1 to open it here"), [clip.prefs.clipKeyLabel])

        Icon {
            anchors.verticalCenter: parent.verticalCenter
            name: "clip"
            size: 14
            stroke: 1.7
            color: Theme.muted
        }
        PlainLabel {
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("Copy a link and press")
            size: Theme.footnoteSize
            lineSpacing: Theme.footnoteLine
            color: Theme.muted
            Accessible.ignored: true
        }
        Repeater {
            model: Texts.keyParts(clip.prefs.clipKeyLabel)

            Keycap {
                required property string modelData

                anchors.verticalCenter: parent.verticalCenter
                text: modelData
                Accessible.ignored: true
            }
        }
        PlainLabel {
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("to open it here")
            size: Theme.footnoteSize
            lineSpacing: Theme.footnoteLine
            color: Theme.muted
            maximumLineCount: 1
            Accessible.ignored: true
        }
    }

    Rectangle {
        id: card

        objectName: "card"
        width: parent.width
        visible: clip.link !== ""
        implicitHeight: row.implicitHeight + 26
        radius: Theme.radiusL
        antialiasing: true
        color: Theme.card
        border.width: 1
        border.color: hover.hovered && clip.hasTarget
                      ? Theme.profileTint(clip.store.focused, Theme.accent) : Theme.border

        HoverHandler {
            id: hover
        }

        RowLayout {
            id: row

            x: 13
            y: 13
            width: parent.width - 26
            spacing: Theme.space6

            Clickable {
                id: openButton

                objectName: "openCopied"
                Layout.fillWidth: true
                hoverEnabled: true
                // A click leaves the keyboard with the search field; Tab still reaches it.
                focusPolicy: Qt.TabFocus
                enabled: clip.link !== ""
                // Read as one sentence: "Open in Work, a.com/x".
                Accessible.name: clip.hasTarget ? Texts.fill(qsTr("Open in %1, %2"), [clip.store.focused.name, clip.line])
                                                 : Texts.fill(qsTr("Open Link from Clipboard, %1"), [clip.line])
                onClicked: if (clip.hasTarget) clip.open(clip.store.choiceFor(clip.store.focused, clip.link))

                background: Rectangle {
                    radius: Theme.radiusL
                    antialiasing: true
                    color: "transparent"
                    border.width: openButton.visualFocus ? 1.5 : 0
                    border.color: Theme.accent
                }

                contentItem: RowLayout {
                    spacing: Theme.space6

                    Rectangle {
                        Layout.preferredWidth: 40
                        Layout.preferredHeight: 40
                        radius: Theme.radiusL
                        antialiasing: true
                        color: Theme.accentBg

                        Icon {
                            anchors.centerIn: parent
                            name: "clip"
                            size: 20
                            stroke: 1.7
                            color: Theme.accent
                        }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 0

                        RowLayout {
                            Layout.fillWidth: true
                            spacing: Theme.space3

                            PlainLabel {
                                objectName: "title"
                                Layout.preferredWidth: Math.ceil(implicitWidth)
                                Layout.minimumWidth: 0
                                text: clip.title
                                size: Theme.calloutSize
                                weight: Font.DemiBold
                                lineSpacing: Theme.calloutLine
                                maximumLineCount: 1
                                elide: Text.ElideRight
                            }
                            Rectangle {
                                visible: clip.hasTarget
                                Layout.preferredWidth: 10
                                Layout.preferredHeight: 10
                                radius: 5
                                antialiasing: true
                                color: Theme.profileTint(clip.store.focused, Theme.greyAvatar)
                            }
                            PlainLabel {
                                objectName: "target"
                                Layout.fillWidth: true
                                visible: clip.hasTarget
                                text: clip.store.focused.name
                                size: Theme.calloutSize
                                weight: Font.DemiBold
                                lineSpacing: Theme.calloutLine
                                maximumLineCount: 1
                                elide: Text.ElideRight
                            }
                        }
                        PlainLabel {
                            objectName: "copiedLink"
                            Layout.fillWidth: true
                            text: clip.line
                            size: Theme.footnoteSize
                            lineSpacing: Theme.footnoteLine
                            color: Theme.text2
                            maximumLineCount: 1
                            elide: Text.ElideMiddle
                        }
                    }
                    Keycap {
                        visible: clip.hasTarget
                        text: qsTr("Enter")
                    }
                }

                TipPopup {
                    text: Texts.fill(qsTr("From any app: copy a link and press %1"), [clip.prefs.clipKeyLabel])
                    visible: openButton.hovered
                }
            }
            ActionButton {
                id: choose

                objectName: "choose"
                visible: clip.link !== ""
                focusPolicy: Qt.TabFocus
                text: qsTr("Choose…")
                tip: qsTr("Pick from all profiles")
                leftPadding: Theme.space5
                rightPadding: Theme.space5
                topPadding: 5
                bottomPadding: 5
                onClicked: clip.store.chooseCopied(clip.link)

                contentItem: PlainLabel {
                    text: choose.text
                    size: Theme.footnoteSize
                    weight: Font.DemiBold
                    lineSpacing: Theme.footnoteLine
                    color: Theme.text2
                }
                background: Rectangle {
                    radius: Theme.radiusM
                    antialiasing: true
                    color: Theme.raised
                    border.width: choose.visualFocus ? 1.5 : 0
                    border.color: Theme.accent
                }
            }
        }
    }
}
