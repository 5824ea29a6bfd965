pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Brevanto

// The picker that asks which profile opens one link, shown in place of the main panel while the
// store picks a link and an index exists: the link and where it came from, how many links wait
// behind it, the note when the first two profiles tie, a card per choice in rows of three
// (scrolling from 13 on), the always-use box and the keys. The keys are read by its monitor
// (PickerKeys) while it shows; the highlight, the box and the waiting links live in the store.
FocusScope {
    id: picker

    objectName: "PickerDialog"

    required property StoreModel store
    // The link being picked.
    required property string url

    // A profile was picked: the panel's open action takes the choice.
    signal open(choice: choiceValue)
    // The pick was cancelled.
    signal dismiss()

    readonly property int count: store.choices.count
    readonly property bool scrolls: count >= PanelGeometry.pickerScrollsFrom
    readonly property int queued: store.queuedCount
    readonly property string title: queued < 1 ? qsTr("Open Link In…")
                                    : Texts.fill(queued === 1 ? qsTr("Open Link In… · %1 more link after this")
                                                              : qsTr("Open Link In… · %1 more links after this"),
                                                 [String(queued)])
    // The link as it shows: the user info and port muted, the host bold, the rest secondary.
    readonly property var linkParts: PanelTexts.linkParts(url)
    readonly property var linkRuns: linkParts.host === undefined
                                    ? [{text: url, bold: false}]
                                    : [{text: linkParts.userInfo, bold: false, color: Theme.muted},
                                       {text: linkParts.host, bold: true},
                                       {text: linkParts.port, bold: false, color: Theme.muted},
                                       {text: linkParts.rest, bold: false, color: Theme.text2}].filter(run => run.text !== "")

    // The always-use box's label for a site: the highlighted profile's name, or "this profile"
    // while the highlight lies outside the cards.
    function alwaysUseLabel(site: string): string {
        const selected = store.selectedChoice;
        return selected.valid ? Texts.fill(qsTr("Always use %1 for %2"), [selected.profile.name, site])
                              : Texts.fill(qsTr("Always use this profile for %1"), [site]);
    }

    implicitWidth: PanelGeometry.pickerWidth
    implicitHeight: column.implicitHeight + 32

    // While it shows the picker has the keyboard: nothing typed reaches the search field of the
    // main panel hidden behind it. The highlighted card holds it, so a screen reader says it.
    function takeKeys() {
        keys.listen();
        picker.forceActiveFocus();
        focusSelected();
    }

    // The highlight and the keyboard's focus are one: the highlighted card takes the focus when
    // the picker opens and whenever the highlight moves. Before the window is active the card is
    // the one the picker hands the keyboard to once it is.
    function focusSelected() {
        if (!picker.visible)
            return;
        const card = cards.itemAt(picker.store.selection) as Item;
        if (card === null || card.activeFocus)
            return;
        if (picker.activeFocus)
            card.forceActiveFocus(Qt.OtherFocusReason);
        else
            card.focus = true;
    }

    Connections {
        target: picker.store
        function onSelectionChanged() {
            picker.focusSelected();
        }
    }

    Component.onCompleted: if (visible) takeKeys()
    onVisibleChanged: visible ? takeKeys() : keys.drop()

    PickerKeys {
        id: keys

        store: picker.store
        dialog: picker
        onOpen: choice => picker.open(choice)
        onDismiss: picker.dismiss()
    }

    ColumnLayout {
        id: column

        x: 16
        y: 16
        width: picker.width - 32
        spacing: 0

        RowLayout {
            objectName: "header"
            Layout.fillWidth: true
            spacing: Theme.space6

            Rectangle {
                Layout.alignment: Qt.AlignTop
                implicitWidth: 40
                implicitHeight: 40
                radius: Theme.radiusL
                antialiasing: true
                color: Theme.accentBg

                Icon {
                    anchors.centerIn: parent
                    name: "link"
                    size: 20
                    stroke: 1.7
                    color: Theme.accent
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignTop
                spacing: 0

                PlainLabel {
                    objectName: "pickTitle"
                    Layout.fillWidth: true
                    text: picker.title
                    size: Theme.footnoteSize
                    weight: Font.DemiBold
                    lineSpacing: Theme.footnoteLine
                    color: Theme.muted
                }
                RunsLabel {
                    id: link

                    objectName: "link"
                    Layout.fillWidth: true
                    runs: picker.linkRuns
                    size: Theme.headlineSize
                    lineSpacing: Theme.headlineLine
                    maximumLineCount: 1
                    elide: Text.ElideRight
                }
            }
            Rectangle {
                objectName: "source"
                Layout.alignment: Qt.AlignTop
                visible: picker.store.pickSource !== ""
                implicitWidth: sourceRow.implicitWidth + 20
                implicitHeight: sourceRow.implicitHeight + 8
                radius: height / 2
                antialiasing: true
                color: Theme.raised

                Row {
                    id: sourceRow

                    anchors.centerIn: parent
                    spacing: Theme.space2

                    Icon {
                        objectName: "sourceIcon"
                        anchors.verticalCenter: parent.verticalCenter
                        name: picker.store.pickSource === "clipboard" ? "clip" : "hash"
                        size: 14
                        stroke: 1.7
                        color: Theme.text2
                    }
                    PlainLabel {
                        objectName: "sourceText"
                        anchors.verticalCenter: parent.verticalCenter
                        text: Texts.fill(qsTr("from %1"), [picker.store.pickSource])
                        size: Theme.footnoteSize
                        lineSpacing: Theme.footnoteLine
                        color: Theme.text2
                    }
                }
            }
        }

        PlainLabel {
            objectName: "tie"
            Layout.fillWidth: true
            Layout.topMargin: Theme.space5
            visible: picker.store.pickTie !== ""
            text: picker.store.pickTie
            size: Theme.bodySize
            lineSpacing: Theme.bodyLine
            color: Theme.text2
            wrapMode: Text.Wrap
        }

        // From 13 cards on the grid scrolls in a fixed height; below, it shows whole.
        Flickable {
            id: scroll

            objectName: "gridScroll"
            Layout.fillWidth: true
            Layout.topMargin: 14
            implicitHeight: picker.scrolls ? PanelGeometry.pickerScrollHeight : grid.implicitHeight
            interactive: picker.scrolls
            clip: picker.scrolls
            boundsBehavior: Flickable.StopAtBounds
            contentWidth: width
            contentHeight: grid.implicitHeight + (picker.scrolls ? 2 : 0)
            ScrollBar.vertical: ScrollBar {
                id: scrollBar
                objectName: "scrollBar"
                visible: picker.scrolls
                policy: ScrollBar.AlwaysOn
                Accessible.name: qsTr("Profiles")
            }

            // Brings a card into view with the least scrolling.
            function reveal(at: int) {
                if (!picker.scrolls || at < 0 || at >= cards.count)
                    return;
                const cell = cards.itemAt(at) as Item;
                if (cell === null)
                    return;
                const top = grid.y + cell.y;
                const bottom = top + cell.height;
                let to = contentY;
                if (top < contentY)
                    to = top - 1;
                else if (bottom > contentY + height)
                    to = bottom + 1 - height;
                to = Math.max(0, Math.min(to, contentHeight - height));
                if (to === contentY)
                    return;
                slide.stop();
                slide.from = contentY;
                slide.to = to;
                slide.start();
            }

            NumberAnimation {
                id: slide

                target: scroll
                property: "contentY"
                duration: 250
                easing.type: Easing.InOutQuad
            }

            Connections {
                target: picker.store
                function onSelectionChanged() {
                    scroll.reveal(picker.store.selection);
                }
            }

            PickerGrid {
                id: grid

                objectName: "grid"
                x: picker.scrolls ? 1 : 0
                y: picker.scrolls ? 1 : 0
                // The scroll bar has a lane of its own beside the third column.
                width: scroll.width - (picker.scrolls ? 2 + scrollBar.width + 4 : 0)
                columns: PanelGeometry.pickerColumns
                columnSpacing: Theme.space6
                rowSpacing: Theme.space6

                Repeater {
                    id: cards

                    // Cards are made a moment after the picker shows: the highlighted one takes
                    // the keyboard once it is there.
                    onItemAdded: index => {
                        if (index === picker.store.selection)
                            Qt.callLater(picker.focusSelected);
                    }

                    // Cards are made only while the picker shows: hidden, it would make a card
                    // for every result at each keystroke of the panel's search.
                    model: picker.visible ? picker.store.choices : null

                    PickCard {
                        required property int index
                        required property choiceValue choice
                        required property string briefReasons
                        required property bool open
                        required profile
                        required name
                        required browserName
                        required email
                        required status
                        required failed
                        required guess

                        objectName: "card" + (index + 1)
                        number: index + 1
                        selected: index === picker.store.selection
                        reasons: briefReasons
                        isOpen: open
                        onClicked: picker.open(choice)
                        // Tab onto a card moves the highlight there: Return and Space open one card.
                        onActiveFocusChanged: if (activeFocus && picker.store.selection !== index) picker.store.selection = index
                    }
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.topMargin: 14
            implicitHeight: 1
            color: Theme.border
        }
        RowLayout {
            objectName: "footer"
            Layout.fillWidth: true
            Layout.topMargin: Theme.space6
            spacing: Theme.space6

            CheckButton {
                id: always

                objectName: "alwaysUse"
                Layout.fillWidth: true
                Layout.minimumWidth: 0
                visible: picker.store.pickSite !== ""
                text: picker.alwaysUseLabel(picker.store.pickSite)
                tip: Texts.fill(qsTr("Links to %1 then open straight in the profile you pick. Settings › Sites lists the rule."),
                                [picker.store.pickSite])
                checked: picker.store.alwaysUse
                onToggled: picker.store.alwaysUse = checked
                contentItem: PlainLabel {
                    text: always.text
                    size: Theme.footnoteSize
                    lineSpacing: Theme.footnoteLine
                    color: Theme.text2
                    leftPadding: always.indicator.width + always.spacing
                    verticalAlignment: Text.AlignVCenter
                    maximumLineCount: 1
                    elide: Text.ElideMiddle
                }
            }
            Item {
                Layout.fillWidth: true
                visible: !always.visible
            }
            Row {
                objectName: "keys"
                spacing: Theme.space2

                Keycap {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "1"
                }
                PlainLabel {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "–"
                    size: Theme.footnoteSize
                    lineSpacing: Theme.footnoteLine
                    color: Theme.text2
                }
                Keycap {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "9"
                }
                PlainLabel {
                    anchors.verticalCenter: parent.verticalCenter
                    text: qsTr("opens ·")
                    size: Theme.footnoteSize
                    lineSpacing: Theme.footnoteLine
                    color: Theme.text2
                }
                Keycap {
                    anchors.verticalCenter: parent.verticalCenter
                    text: qsTr("Shift")
                }
                PlainLabel {
                    anchors.verticalCenter: parent.verticalCenter
                    text: qsTr("private window ·")
                    size: Theme.footnoteSize
                    lineSpacing: Theme.footnoteLine
                    color: Theme.text2
                }
                Pressable {
                    id: cancel

                    objectName: "cancel"
                    anchors.verticalCenter: parent.verticalCenter
                    implicitWidth: cancelRow.implicitWidth
                    implicitHeight: cancelRow.implicitHeight
                    text: qsTr("Esc cancels")
                    Accessible.role: Accessible.Button
                    onClicked: picker.dismiss()

                    Row {
                        id: cancelRow

                        spacing: Theme.space2

                        Keycap {
                            anchors.verticalCenter: parent.verticalCenter
                            text: qsTr("Esc")
                        }
                        PlainLabel {
                            anchors.verticalCenter: parent.verticalCenter
                            text: qsTr("cancels")
                            size: Theme.footnoteSize
                            lineSpacing: Theme.footnoteLine
                            color: cancel.activeFocus ? Theme.text : Theme.text2
                            font.underline: cancel.activeFocus
                        }
                    }
                }
            }
        }
    }
}
