pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Brevanto

// The settings window's root: the current tab's name and the tab bar at the top, the tab's pane
// below in an area as tall as the pane up to the model's cap, scrolling beyond it. As wide as
// SettingsGeometry says; its implicit height is what the window follows. `measuring` makes a copy
// that only measures (its pane starts no timer and asks the system nothing).
Rectangle {
    id: root

    required property SettingsModel settings
    property string start: "General"
    property string picked: ""
    property bool measuring: false
    readonly property string current: picked !== "" ? picked : start
    readonly property real tabHeight: 4 + 22 + 2 + Theme.naturalLineHeight(11) + 4

    // The user switched tabs.
    signal selected(string name)

    // Switches to the tab, shown from its top; nothing when it is the current one already.
    function go(name: string) {
        if (name === current)
            return;
        picked = name;
        area.contentY = 0;
        selected(name);
    }

    // The part of the pane area inside the window: the root can stand taller than its window.
    function shownHeight(): real {
        const window = root.Window.window;
        return window !== null ? Math.max(0, Math.min(area.height, window.height - area.y)) : area.height;
    }

    // Scrolls the list, then the pane, that holds the item until all of it is in sight (as much
    // as fits, from its top).
    function reveal(item: Item) {
        if (item === null || root.measuring)
            return;
        for (let each = item.parent; each !== null; each = each.parent) {
            const list = each as Flickable;
            if (list === null)
                continue;
            const seen = list === area ? shownHeight() : list.height;
            const at = item.mapToItem(list.contentItem, 0, 0);
            const lowest = list.originY;
            const highest = Math.max(lowest, list.originY + list.contentHeight - seen);
            let to = list.contentY;
            if (at.y + item.height > to + seen)
                to = at.y + item.height - seen + Theme.space4;
            if (at.y < to)
                to = at.y - Theme.space4;
            to = Math.max(lowest, Math.min(to, highest));
            if (to !== list.contentY)
                list.contentY = to;
        }
    }

    // PageUp, PageDown, Home and End that no control used: by a page (-1, 1) or to an end
    // (-2 the top, 2 the bottom).
    function scrollPane(by: int) {
        const seen = shownHeight();
        const highest = Math.max(0, area.contentHeight - seen);
        let to = area.contentY;
        if (by === -2)
            to = 0;
        else if (by === 2)
            to = highest;
        else
            to += by * Math.max(Theme.space12, seen - Theme.space12);
        area.contentY = Math.max(0, Math.min(to, highest));
    }

    Window.onActiveFocusItemChanged: reveal(Window.activeFocusItem)

    // The pane of a tab ("Sites", "Privacy", "Links" and "Extension" each have their own; any
    // other name shows the General pane).
    function paneFor(name: string): url {
        if (name === "Sites")
            return Qt.resolvedUrl("SitesPane.qml");
        if (name === "Privacy")
            return Qt.resolvedUrl("PrivacyPane.qml");
        if (name === "Links")
            return Qt.resolvedUrl("LinksPane.qml");
        if (name === "Extension")
            return Qt.resolvedUrl("ExtensionPane.qml");
        return name === "" ? "" : Qt.resolvedUrl("GeneralPane.qml");
    }

    width: SettingsGeometry.width
    implicitWidth: SettingsGeometry.width
    implicitHeight: header.height + area.height
    color: Theme.page

    Rectangle {
        id: header
        width: root.width
        height: 32 + root.tabHeight + 6
        color: Theme.raised

        PlainLabel {
            width: root.width
            height: 32
            text: root.settings.tabLabel(root.current)
            size: 13
            weight: Font.DemiBold
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            Accessible.role: Accessible.Heading
        }
        Row {
            y: 32
            height: root.tabHeight
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: Theme.space2

            Repeater {
                model: root.settings.tabs

                Clickable {
                    id: tab

                    required property var modelData
                    readonly property string name: modelData.name

                    objectName: "tab-" + name
                    width: 72
                    height: root.tabHeight
                    padding: 0
                    topPadding: Theme.space2
                    bottomPadding: Theme.space2
                    selected: name === root.current
                    onClicked: root.go(name)

                    contentItem: Item {
                        Icon {
                            x: (parent.width - width) / 2
                            name: tab.modelData.icon
                            size: 22
                            stroke: 1.7
                            color: tab.selected ? Theme.accent : Theme.text2
                        }
                        PlainLabel {
                            y: 24
                            width: parent.width
                            horizontalAlignment: Text.AlignHCenter
                            text: tab.modelData.label
                            size: 11
                            weight: tab.selected ? Font.DemiBold : Font.Normal
                            color: tab.selected ? Theme.accent : Theme.text2
                        }
                    }
                    // The ring shows which tab the keyboard is on, selected or not.
                    background: Rectangle {
                        radius: Theme.radiusS
                        color: tab.selected ? Qt.rgba(Theme.text.r, Theme.text.g, Theme.text.b, 0.08) : "transparent"
                        border.width: tab.visualFocus ? 2 : 0
                        border.color: Theme.accent
                    }
                }
            }
        }
        Rectangle {
            y: header.height - 1
            width: header.width
            height: 1
            color: Theme.border
        }
    }

    // As tall as the pane needs, up to the cap; it scrolls beyond that.
    Flickable {
        id: area
        y: header.height
        width: root.width
        height: Math.min(contentHeight, root.settings.cap)
        contentWidth: width
        contentHeight: paneArea.height
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: AreaScrollBar {
            name: root.current
        }

        Item {
            id: paneArea
            width: area.width
            height: 20 + pane.height + 24

            Loader {
                id: pane
                x: 24
                y: 20
                width: paneArea.width - 48
                height: item ? (item as Item).implicitHeight : 0
                source: root.paneFor(root.current)
            }
            // Every pane takes the settings and whether it only measures.
            Binding {
                target: pane.item
                property: "settings"
                value: root.settings
                when: pane.status === Loader.Ready
            }
            Binding {
                target: pane.item
                property: "measuring"
                value: root.measuring
                when: pane.status === Loader.Ready
            }
        }
    }

    // A new look makes the pane anew, its state from the start.
    Connections {
        target: root.settings
        function onLookChanged() {
            pane.active = false;
            pane.active = true;
        }
    }
}
