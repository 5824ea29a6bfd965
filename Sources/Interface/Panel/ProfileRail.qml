import QtQuick
import QtQuick.Layouts
import Brevanto

// The profile rail, the main panel's left column: 224 wide on the rail's colour, its outer
// corners rounded to the panel's. A header counts the profiles and the open ones; below it one
// tile per profile in the store's order (four stand-ins until the first index; while the index
// knows none, the line that says so), and a hint row
// with the panel's global shortcut. It holds no state: the active tile, the dimmed ones and what
// a click does follow from the store's mode, selection and choices.
//
// The tiles scroll only when they do not all fit. The active tile is centred at once when the
// list comes on screen and at each return home, and over 0.15 s when it changes.
Item {
    id: rail

    objectName: "ProfileRail"

    required property StoreModel store
    required property PrefsModel prefs

    // A tile was chosen: the panel's open action takes its choice.
    signal open(choice: choiceValue)

    readonly property bool searching: store.mode === StoreModel.Search
    // The key of the profile whose tile is active; "" for none.
    readonly property string activeKey: {
        if (searching)
            return store.selectedChoice.valid ? store.selectedChoice.profile.key : "";
        // The focused profile is the one at the selection while the selection lies inside.
        const at = store.selection;
        return at >= 0 && at < store.profiles.count ? store.focused.key : "";
    }

    // A click on the tile of the profile at index, by the store model's rule for the mode.
    function tap(index: int, profile: profileValue) {
        const choice = store.choose(StoreModel.Tile, index, profile);
        if (choice.valid)
            rail.open(choice);
    }

    // The rail's translucent colour over the panel's own.
    readonly property color railDrawn: Qt.rgba(Theme.rail.r * Theme.rail.a + Theme.panelSolid.r * (1 - Theme.rail.a),
                                               Theme.rail.g * Theme.rail.a + Theme.panelSolid.g * (1 - Theme.rail.a),
                                               Theme.rail.b * Theme.rail.a + Theme.panelSolid.b * (1 - Theme.rail.a), 1)

    implicitWidth: PanelGeometry.railWidth

    RoundedFill {
        anchors.fill: parent
        roundRight: false
        color: Theme.rail
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: PanelGeometry.railInset
        spacing: 0

        RowLayout {
            objectName: "header"
            Layout.fillWidth: true
            Layout.leftMargin: Theme.space4
            Layout.rightMargin: Theme.space4
            Layout.topMargin: Theme.space2
            Layout.bottomMargin: Theme.space4

            Row {
                objectName: "title"
                spacing: Theme.space3
                Accessible.role: Accessible.Heading
                Accessible.name: rail.store.hasIndex ? qsTr("Profiles, %1").arg(rail.store.profiles.count) : qsTr("Profiles")

                PlainLabel {
                    anchors.verticalCenter: parent.verticalCenter
                    text: qsTr("Profiles")
                    size: Theme.footnoteSize
                    weight: Font.DemiBold
                    lineSpacing: Theme.footnoteLine
                    color: Theme.text2
                    Accessible.ignored: true
                }
                PlainLabel {
                    objectName: "count"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: rail.store.hasIndex
                    text: rail.store.profiles.count
                    size: Theme.footnoteSize
                    lineSpacing: Theme.footnoteLine
                    color: Theme.muted
                    Accessible.ignored: true
                }
            }
            Item {
                Layout.fillWidth: true
            }
            PlainLabel {
                objectName: "openCount"
                visible: rail.store.hasIndex
                text: Texts.fill(qsTr("%1 open"), [rail.store.openCount])
                size: Theme.captionSize
                lineSpacing: Theme.captionLine
                color: Theme.muted
            }
        }

        Item {
            id: area

            Layout.fillWidth: true
            Layout.fillHeight: true

            Column {
                objectName: "ghosts"
                width: parent.width
                visible: !rail.store.hasIndex
                spacing: Theme.space3

                Repeater {
                    model: 4

                    GhostTile {
                        required property int index

                        width: parent.width
                        n: index
                    }
                }
            }

            PlainLabel {
                objectName: "noProfile"
                x: Theme.space4
                width: parent.width - 2 * Theme.space4
                visible: text !== ""
                text: rail.store.noProfileLine
                size: Theme.footnoteSize
                lineSpacing: Theme.footnoteLine
                color: Theme.text2
                wrapMode: Text.Wrap
            }

            ListView {
                id: tiles

                // Whether the tiles at their natural heights overflow the area. Set when either
                // height changes rather than bound: centring on a change lays the list out again,
                // which a binding would take for a loop.
                property bool scrolls: false

                function measure() {
                    const overflows = contentHeight > height + 0.5;
                    if (overflows === scrolls)
                        return;
                    scrolls = overflows;
                    centre(false);
                }

                // Centres the active tile: at once, or over 0.15 s.
                function centre(animated: bool) {
                    scroll.stop();
                    if (!scrolls)
                        return;
                    const at = rail.activeKey === "" ? -1 : rail.store.profiles.rowOf(rail.activeKey);
                    if (at < 0)
                        return;
                    const from = contentY;
                    positionViewAtIndex(at, ListView.Center);
                    const to = contentY;
                    if (!animated || to === from)
                        return;
                    contentY = from;
                    scroll.from = from;
                    scroll.to = to;
                    scroll.start();
                }

                objectName: "tiles"
                anchors.fill: parent
                visible: rail.store.hasIndex
                clip: scrolls
                interactive: scrolls
                boundsBehavior: Flickable.StopAtBounds
                spacing: Theme.space3
                model: rail.store.profiles

                onVisibleChanged: if (visible) centre(false)
                Component.onCompleted: centre(false)
                onContentHeightChanged: measure()
                onHeightChanged: measure()

                NumberAnimation {
                    id: scroll
                    target: tiles
                    property: "contentY"
                    duration: 150
                    easing.type: Easing.OutCubic
                }

                Connections {
                    target: rail.store
                    function onHomeShownChanged() {
                        tiles.centre(false);
                    }
                }
                Connections {
                    target: rail
                    function onActiveKeyChanged() {
                        tiles.centre(true);
                    }
                }

                // The tile reaches the rail by its id; the linter of Qt 6.4 follows an id into a
                // delegate only in a file that binds its components, which this Qt cannot make
                // for a list's delegate: its check of names is left out for the delegate.
                // qmllint disable unqualified
                delegate: ProfileTile {
                    required property int index
                    required property string key
                    required profile
                    required name
                    required browserName
                    required email
                    required isOpen
                    required guess

                    objectName: "tile-" + index
                    width: tiles.width
                    active: rail.searching ? rail.activeKey !== "" && rail.activeKey === key : index === rail.store.selection
                    // In a search with results, a profile without one.
                    dim: rail.searching && rail.store.choices.count > 0 && rail.store.resultKeys.indexOf(key) < 0
                    dimReason: rail.store.pagesFrom === 0 ? qsTr("no matching pages") : qsTr("no visits to this site")
                    canOpen: rail.store.mode === StoreModel.Home
                    onTapped: rail.tap(index, profile)
                    onOpenProfile: rail.open(rail.store.choiceFor(profile, ""))
                }
                // qmllint enable unqualified
            }
            // Where tiles lie beyond the edge, the last one seen fades out: the cue that the rail
            // scrolls. The fade ends in the rail's colour as drawn over the panel.
            Rectangle {
                objectName: "moreAbove"
                width: area.width
                height: 24
                visible: tiles.visible && tiles.scrolls && !tiles.atYBeginning
                gradient: Gradient {
                    GradientStop {
                        position: 0
                        color: rail.railDrawn
                    }
                    GradientStop {
                        position: 1
                        color: Qt.rgba(rail.railDrawn.r, rail.railDrawn.g, rail.railDrawn.b, 0)
                    }
                }
            }
            Rectangle {
                objectName: "moreBelow"
                y: area.height - height
                width: area.width
                height: 24
                visible: tiles.visible && tiles.scrolls && !tiles.atYEnd
                gradient: Gradient {
                    GradientStop {
                        position: 0
                        color: Qt.rgba(rail.railDrawn.r, rail.railDrawn.g, rail.railDrawn.b, 0)
                    }
                    GradientStop {
                        position: 1
                        color: rail.railDrawn
                    }
                }
            }
        }

        Row {
            objectName: "hint"
            Layout.fillWidth: true
            Layout.leftMargin: Theme.space4
            Layout.rightMargin: Theme.space4
            Layout.topMargin: Theme.space4
            spacing: Theme.space2

            Repeater {
                model: Texts.keyParts(rail.prefs.hotKeyLabel)

                Keycap {
                    required property string modelData

                    anchors.verticalCenter: parent.verticalCenter
                    text: modelData
                }
            }
            PlainLabel {
                anchors.verticalCenter: parent.verticalCenter
                leftPadding: Theme.space2
                text: qsTr("from anywhere")
                size: Theme.captionSize
                lineSpacing: Theme.captionLine
                color: Theme.text2
            }
        }
    }
}
