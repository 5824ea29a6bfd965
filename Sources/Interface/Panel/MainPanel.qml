import QtQuick
import QtQuick.Layouts
import Brevanto

// The main face of the panel: the profile rail on the left; on the right the problem banner, the
// search field, the content area (the spinner, nothing found, the results or home) and the
// footer. It owns the search field, its keys and the keyboard's selection of the list below.
// Its search field takes the keyboard when it comes on screen, and when it becomes usable while
// the panel shows.
Item {
    id: panel

    required property StoreModel store
    required property PrefsModel prefs

    signal dismiss()
    signal openSettings()
    // Everything chosen in the panel goes through this, the root's open action.
    signal open(choice: choiceValue)
    // The banner's "Save Helper…" and the footer's Quit, for the application.
    signal saveHelper()
    signal quit()

    readonly property bool searching: store.mode === StoreModel.Search
    // The store's problem, shown only once an index exists.
    readonly property bool banner: store.hasProblem && store.hasIndex
    // Where Return would open shows in the field's border.
    readonly property color fieldBorder: searching && store.selectedChoice.valid
                                         ? Theme.profileTint(store.selectedChoice.profile, Theme.accent)
                                         : Theme.border

    // One step of the selection (+1 down, -1 up), wrapping; nothing in an empty list.
    function move(step: int) {
        store.move(step);
    }

    // Return, by the store model's rule for the mode; nothing when there is nothing to open.
    function openSelected() {
        const choice = store.choose(StoreModel.Return);
        if (choice.valid)
            panel.open(choice);
    }

    implicitWidth: PanelGeometry.width
    implicitHeight: banner ? PanelGeometry.bannerHeight : PanelGeometry.height

    Component.onCompleted: if (visible) field.forceActiveFocus()
    onVisibleChanged: if (visible) field.forceActiveFocus()

    ProfileRail {
        id: rail

        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        width: implicitWidth
        store: panel.store
        prefs: panel.prefs
        onOpen: choice => panel.open(choice)
    }
    Rectangle {
        id: separator

        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.left: rail.right
        width: 1
        color: Theme.border
    }
    // Anchored, not inside a row layout: there, Qt 6.4 left the field where it was when the
    // banner appeared above it.
    ColumnLayout {
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.left: separator.right
        anchors.right: parent.right
        spacing: 0

        WarnBanner {
            Layout.fillWidth: true
            visible: panel.banner
            store: panel.store
            onRetry: choice => panel.open(choice)
            onSaveHelper: panel.saveHelper()
        }

        Item {
            id: searchField
            objectName: "searchField"
            Layout.fillWidth: true
            implicitHeight: box.height + 12 + 4

            // 2 wide, from the box's edge outwards, while the field has the keyboard.
            Rectangle {
                objectName: "focusRing"
                x: box.x - 2
                y: box.y - 2
                width: box.width + 4
                height: box.height + 4
                radius: box.radius + 2
                antialiasing: true
                color: "transparent"
                border.width: 2
                border.color: field.activeFocus && panel.store.hasIndex ? Theme.accent : "transparent"
            }
            Rectangle {
                id: box
                objectName: "box"
                x: 12
                y: 12
                width: parent.width - 24
                height: fieldRow.implicitHeight + 22
                radius: Theme.radiusL
                antialiasing: true
                color: Theme.card
                border.width: 1
                border.color: panel.fieldBorder

                RowLayout {
                    id: fieldRow
                    anchors.fill: parent
                    anchors.leftMargin: 13
                    anchors.rightMargin: 13
                    anchors.topMargin: 11
                    anchors.bottomMargin: 11
                    spacing: Theme.space5

                    Icon {
                        name: "search"
                        size: 18
                        stroke: 1.7
                        color: Theme.text2
                    }
                    InputField {
                        id: field
                        objectName: "field"
                        Layout.fillWidth: true
                        Layout.minimumHeight: 25.5
                        size: 17
                        padding: 0
                        background: null
                        placeholder: qsTr("Type a service or paste a link")
                        enabled: panel.store.hasIndex
                        opacity: enabled ? 1 : 0.6
                        text: panel.store.query
                        onTextEdited: panel.store.query = text
                        onAccepted: panel.openSelected()
                        // The first index arrives: the field takes the keyboard, unless the
                        // picker shows in place of this panel.
                        onEnabledChanged: if (enabled && panel.visible) forceActiveFocus()
                        Keys.onUpPressed: panel.move(-1)
                        Keys.onDownPressed: panel.move(1)
                        // Before the window's own Escape, which would close the panel.
                        Keys.onEscapePressed: {
                            if (!panel.store.back())
                                panel.dismiss();
                        }
                    }
                    ProfileChip {
                        objectName: "chip"
                        visible: panel.searching && panel.store.selectedChoice.valid
                        profile: panel.store.selectedChoice.profile
                        dot: 14
                        vertical: 2
                    }
                    IconButton {
                        objectName: "clear"
                        visible: panel.searching && !panel.store.selectedChoice.valid
                        tip: qsTr("Clear search")
                        iconName: "x"
                        iconSize: 12
                        stroke: 1.7
                        padding: Theme.space2
                        // A click leaves the keyboard with the field.
                        focusPolicy: Qt.TabFocus
                        background: Rectangle {
                            radius: 10
                            antialiasing: true
                            color: Qt.rgba(Theme.muted.r, Theme.muted.g, Theme.muted.b, 0.25)
                        }
                        onClicked: panel.store.showHome()
                    }
                }
            }
        }

        Item {
            id: content
            objectName: "content"
            Layout.fillWidth: true
            Layout.fillHeight: true

            // Each face lives as long as the panel, shown when its state holds, so that a
            // keystroke never rebuilds one.
            Spinner {
                objectName: "Spinner"
                anchors.fill: parent
                visible: !panel.store.hasIndex
            }
            EmptyResults {
                objectName: "EmptyResults"
                anchors.fill: parent
                visible: panel.store.hasIndex && panel.searching && panel.store.choices.count === 0
                query: panel.store.query
            }
            SearchContent {
                objectName: "SearchContent"
                anchors.fill: parent
                visible: panel.store.hasIndex && panel.searching && panel.store.choices.count > 0
                store: panel.store
                onOpen: choice => panel.open(choice)
            }
            Flickable {
                id: homeScroll

                objectName: "homeScroll"
                anchors.fill: parent
                visible: panel.store.hasIndex && !panel.searching
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                contentWidth: width
                contentHeight: home.implicitHeight + 16

                HomeContent {
                    id: home

                    x: 12
                    y: 8
                    width: homeScroll.width - 24
                    store: panel.store
                    prefs: panel.prefs
                    onOpen: choice => panel.open(choice)
                }
            }
        }

        Footer {
            Layout.fillWidth: true
            store: panel.store
            prefs: panel.prefs
            onOpenSettings: panel.openSettings()
            onQuit: panel.quit()
        }
    }
}
