import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Brevanto

// One profile of the rail: its avatar, its name, its browser (with "open" in the ok colour while
// it has windows open) and one further line: why it is dimmed, that its ranking is a guess, or its
// e-mail address. The tile is one button (tapped); while active it takes the card moved 13 %
// toward its tint and a border in it, fading over 0.15 s; under the pointer a light fill.
//
// With canOpen (home only) an open button lies at its trailing edge: drawn while the pointer is
// over the tile or the button has the keyboard, and always a button of its own to assistive
// applications and in the Tab order, named "Open NAME in BROWSER" (two browsers may each have a
// profile of one name). While it shows, the
// text column ends earlier by the button and a gap, so no text runs under it.
Item {
    id: tile

    property profileValue profile
    property string name
    property string browserName
    property string email
    property bool isOpen: false
    property bool active: false
    property bool dim: false
    property string dimReason
    property bool guess: false
    property bool canOpen: false
    readonly property bool hovered: hover.hovered
    readonly property color tint: Theme.profileTint(profile, active ? Theme.accent : Theme.greyTint)
    readonly property bool buttonShown: canOpen && (hovered || openButton.visualFocus)
    // The third line: the dim reason, the guess note or the e-mail address, the first that applies.
    readonly property string third: dim ? dimReason : guess ? qsTr("guess · blocked") : email

    signal tapped()
    signal openProfile()

    implicitWidth: PanelGeometry.tileWidth
    implicitHeight: button.implicitHeight

    HoverHandler {
        id: hover
    }

    Clickable {
        id: button

        objectName: "tileButton"
        anchors.fill: parent
        selected: tile.active
        // A click leaves the keyboard with the search field; Tab still reaches the tile.
        focusPolicy: Qt.TabFocus
        padding: Theme.space5
        onClicked: tile.tapped()

        background: Item {
            Rectangle {
                objectName: "hoverFill"
                anchors.fill: parent
                radius: Theme.radiusL
                antialiasing: true
                visible: tile.hovered && !tile.active
                color: Qt.rgba(Theme.text.r, Theme.text.g, Theme.text.b, 0.06)
            }
            Rectangle {
                objectName: "activeFill"
                anchors.fill: parent
                radius: Theme.radiusL
                antialiasing: true
                opacity: tile.active ? 1 : 0
                color: Theme.mix(tile.tint, 0.13, Theme.card)
                border.width: 1.5
                border.color: tile.tint

                Behavior on opacity {
                    NumberAnimation {
                        duration: 150
                        easing.type: Easing.OutCubic
                    }
                }
            }
            Rectangle {
                anchors.fill: parent
                radius: Theme.radiusL
                antialiasing: true
                visible: button.visualFocus && !tile.active
                color: "transparent"
                border.width: 1.5
                border.color: Theme.accent
            }
        }

        contentItem: RowLayout {
            spacing: Theme.space6

            Avatar {
                profile: tile.profile
                size: 44
                radius: 13
                font: 19
                openDot: tile.isOpen && !tile.dim
                grey: tile.dim
            }
            ColumnLayout {
                objectName: "textColumn"
                Layout.fillWidth: true
                Layout.rightMargin: tile.buttonShown ? PanelGeometry.tileButtonRoom : 0
                spacing: 0

                PlainLabel {
                    objectName: "name"
                    Layout.fillWidth: true
                    text: tile.name
                    size: 13
                    weight: Font.DemiBold
                    lineSpacing: 16.25
                    color: tile.dim ? Theme.text2 : Theme.text
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                }
                RunsLabel {
                    objectName: "browserLine"
                    Layout.fillWidth: true
                    runs: tile.isOpen && !tile.dim ? [{
                                                          "text": qsTr("%1 · ").arg(tile.browserName)
                                                      }, {
                                                          "text": qsTr("open"),
                                                          "color": Theme.ok
                                                      }] : [{
                                                                "text": tile.browserName
                                                            }]
                    size: Theme.captionSize
                    lineSpacing: Theme.captionLine
                    color: Theme.muted
                    maximumLineCount: 1
                    elide: Text.ElideRight
                }
                PlainLabel {
                    objectName: "third"
                    Layout.fillWidth: true
                    visible: tile.third !== ""
                    text: tile.third
                    size: Theme.captionSize
                    lineSpacing: Theme.captionLine
                    weight: tile.guess && !tile.dim ? Font.DemiBold : Font.Normal
                    color: tile.guess && !tile.dim ? Theme.warn : Theme.muted
                    maximumLineCount: 1
                    elide: Text.ElideRight
                }
            }
        }
    }

    AbstractButton {
        id: openButton

        objectName: "openButton"
        visible: tile.canOpen
        anchors.right: parent.right
        anchors.rightMargin: Theme.space5
        anchors.verticalCenter: parent.verticalCenter
        width: PanelGeometry.tileOpenButton
        height: PanelGeometry.tileOpenButton
        focusPolicy: Qt.TabFocus
        Accessible.role: Accessible.Button
        Accessible.name: Texts.fill(qsTr("Open %1 in %2"), [tile.name, tile.browserName])
        Accessible.onPressAction: if (openButton.enabled) openButton.clicked()
        Keys.onReturnPressed: if (openButton.enabled) openButton.clicked()
        Keys.onEnterPressed: if (openButton.enabled) openButton.clicked()
        onClicked: tile.openProfile()

        contentItem: Item {}
        // Drawn only while it shows; the button itself stays, for the keyboard and assistive
        // applications.
        background: Rectangle {
            radius: 14
            antialiasing: true
            opacity: tile.buttonShown ? 1 : 0
            color: Theme.mix(tile.tint, 0.18, Theme.card)
            border.width: openButton.visualFocus ? 1.5 : 0
            border.color: Theme.accent

            Icon {
                anchors.centerIn: parent
                name: "arrow"
                size: 14
                stroke: 1.7
                color: tile.tint
            }
        }

        TipPopup {
            text: openButton.Accessible.name
            visible: openButton.hovered
        }
    }
}
