pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Brevanto

// The panel's footer, the bottom strip of the right-hand column, its outer corner rounded to the
// panel's: the last routed link's account (once an index exists), the routing switch, Settings
// (also Ctrl+, while the panel has the keyboard) and the More menu: how old the browser data is,
// Refresh Profiles (Ctrl+R) and Quit (Ctrl+Q). The menu's lines are a model worked out again
// every 15 seconds and whenever the index changes.
Item {
    id: footer

    objectName: "Footer"

    required property StoreModel store
    required property PrefsModel prefs

    signal openSettings()
    // "Quit Brevanto": the application ends.
    signal quit()

    // The moment the menu's age is worded at, moved on every 15 seconds.
    property double moment: PanelTexts.now()
    // The More menu's lines, by key: "age" (inactive), "r", "-" (a separator) and "q".
    readonly property var more: {
        const lines = [];
        if (store.hasIndex)
            lines.push({key: "age", text: Texts.fill(qsTr("Browsers last read %1"), [PanelTexts.ago(store.builtAt, moment)]),
                        shortcut: ""});
        lines.push({key: "r", text: qsTr("Refresh Profiles"), shortcut: qsTr("Ctrl+R")});
        lines.push({key: "-", text: "", shortcut: ""});
        lines.push({key: "q", text: qsTr("Quit Brevanto"), shortcut: qsTr("Ctrl+Q")});
        return lines;
    }

    function run(key: string) {
        if (key === "r")
            store.refresh();
        else if (key === "q")
            footer.quit();
    }

    // The lines either side of the separator ("-"), which is a separator of the menu's own, not
    // an entry: an entry would be announced as a nameless one.
    readonly property var moreAbove: more.slice(0, more.findIndex(line => line.key === "-"))
    readonly property var moreBelow: more.slice(more.findIndex(line => line.key === "-") + 1)

    implicitHeight: column.implicitHeight + 20

    Timer {
        interval: 15000
        repeat: true
        running: true
        onTriggered: footer.moment = PanelTexts.now()
    }

    Shortcut {
        sequence: "Ctrl+,"
        enabled: footer.visible
        onActivated: footer.openSettings()
    }
    Shortcut {
        sequence: "Ctrl+R"
        enabled: footer.visible
        onActivated: footer.run("r")
    }
    Shortcut {
        sequence: "Ctrl+Q"
        enabled: footer.visible
        onActivated: footer.run("q")
    }

    RoundedFill {
        anchors.fill: parent
        roundLeft: false
        roundTop: false
        color: Qt.rgba(Theme.raised.r, Theme.raised.g, Theme.raised.b, Theme.raised.a * 0.6)
    }
    Rectangle {
        width: parent.width
        height: 1
        color: Theme.border
    }

    ColumnLayout {
        id: column

        x: 16
        y: 10
        width: footer.width - 32
        spacing: Theme.space3

        RowLayout {
            objectName: "lastRoute"
            Layout.fillWidth: true
            visible: footer.store.hasLastRoute && footer.store.hasIndex
            spacing: Theme.space3

            Icon {
                name: "turn"
                size: 14
                stroke: 1.7
                color: Theme.text2
            }
            PlainLabel {
                objectName: "lastRouteText"
                Layout.fillWidth: true
                text: footer.store.lastRoute
                size: Theme.footnoteSize
                lineSpacing: Theme.footnoteLine
                color: Theme.text2
                maximumLineCount: 1
                elide: Text.ElideMiddle
            }

            HoverHandler {
                id: routeHover
            }
            TipPopup {
                text: qsTr("The last link Brevanto opened, the profile it went to, and why")
                visible: routeHover.hovered
            }
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: Theme.space5

            RoutingState {
                objectName: "routing"
                prefs: footer.prefs
            }
            Item {
                Layout.fillWidth: true
            }
            FooterLink {
                objectName: "settings"
                icon: "gear"
                title: qsTr("Settings…")
                shortcut: qsTr("Ctrl+,")
                onClicked: footer.openSettings()
            }
            IconButton {
                id: moreButton

                property bool openedByKeys: false

                objectName: "more"
                tip: qsTr("More")
                iconName: "more"
                iconSize: 16
                stroke: 1.7
                Accessible.role: Accessible.ButtonMenu
                onClicked: moreMenu.popup(moreButton, 0, moreButton.height)

                PopupMenu {
                    id: moreMenu

                    objectName: "moreMenu"
                    // The keyboard comes back to the button, ringed as a Tab would ring it when
                    // the keyboard opened the menu.
                    onAboutToShow: moreButton.openedByKeys = moreButton.visualFocus
                    onClosed: moreButton.forceActiveFocus(moreButton.openedByKeys ? Qt.TabFocusReason : Qt.PopupFocusReason)
                    name: moreButton.tip

                    MenuLine {
                        objectName: "more--"
                    }
                    // Above the separator, in order; below it, after it.
                    Instantiator {
                        model: footer.moreAbove
                        delegate: MoreEntry {
                            required property var modelData

                            objectName: "more-" + modelData.key
                            text: modelData.text
                            shortcut: modelData.shortcut
                            enabled: modelData.key === "r" || modelData.key === "q"
                            onTriggered: footer.run(modelData.key)
                        }
                        onObjectAdded: (index, object) => moreMenu.insertItem(index, object as MoreEntry)
                        onObjectRemoved: (index, object) => moreMenu.removeItem(object as MoreEntry)
                    }
                    Instantiator {
                        model: footer.moreBelow
                        delegate: MoreEntry {
                            required property var modelData

                            objectName: "more-" + modelData.key
                            text: modelData.text
                            shortcut: modelData.shortcut
                            enabled: modelData.key === "r" || modelData.key === "q"
                            onTriggered: footer.run(modelData.key)
                        }
                        onObjectAdded: (index, object) => moreMenu.addItem(object as MoreEntry)
                        onObjectRemoved: (index, object) => moreMenu.removeItem(object as MoreEntry)
                    }
                }
            }
        }
    }
}
