import QtQuick
import QtQuick.Layouts
import Brevanto

// The search results in the panel's content area, scrolling as one: the headline naming the
// matched site, one row per choice (profile results, then visited pages under their heading),
// the other sites that matched and the keys that work here. Hovering a row selects it; only a
// keyboard move (the store's keyMoves) scrolls, to the selected row with the least scrolling.
// A list makes only the rows it shows, so a row is scrolled to by its position.
ListView {
    id: list

    required property StoreModel store

    // A row was clicked: the panel's open action takes its choice.
    signal open(choice: choiceValue)

    // Scrolls, over 0.15 s, just far enough to show the row at a position inside the list; the
    // last row to the list's end, so the key hints below it show whole.
    function reveal(at: int) {
        if (at < 0 || at >= count)
            return;
        scroll.stop();
        const from = contentY;
        if (at === count - 1)
            positionViewAtEnd();
        else
            positionViewAtIndex(at, ListView.Contain);
        const to = contentY;
        if (to === from)
            return;
        contentY = from;
        scroll.from = from;
        scroll.to = to;
        scroll.start();
    }

    clip: true
    boundsBehavior: Flickable.StopAtBounds
    leftMargin: Theme.space6
    rightMargin: Theme.space6
    topMargin: Theme.space4
    bottomMargin: Theme.space4
    spacing: Theme.space3
    // Only the rows in view are made, the rest come on scrolling. A keystroke's choices are all
    // new rows: the rows that left are kept aside and take the new ones' values, rather than
    // being destroyed and made again.
    cacheBuffer: 0
    reuseItems: true
    model: store.choices

    NumberAnimation {
        id: scroll
        objectName: "scroll"
        target: list
        property: "contentY"
        duration: 150
        easing.type: Easing.OutCubic
        // The list's end is an estimate until its last rows are made: once there, it is exact.
        onFinished: {
            if (list.store.selection === list.count - 1)
                list.positionViewAtEnd();
        }
    }

    Connections {
        target: list.store
        function onKeyMovesChanged() {
            list.reveal(list.store.selection);
        }
    }
    // The headline comes and goes with a search's site, after its rows: the list would keep its
    // offset and leave the headline hidden above the rows, under the search field. A search
    // starts at its top.
    Connections {
        target: list.headerItem
        function onHeightChanged() {
            scroll.stop();
            list.positionViewAtBeginning();
        }
    }

    // The header, the rows and the footer are components that reach the list by its id. The
    // linter of Qt 6.4 follows an id into a component only in a file that binds its components
    // (ComponentBehavior: Bound), and this Qt cannot make a bound component in a Loader or as a
    // list's header: its check of names is left out for these parts alone.
    // qmllint disable unqualified
    header: Item {
        readonly property bool shown: list.store.headlineSite !== "" || list.store.headline !== ""

        objectName: "headline"
        width: list.width - 24
        height: shown ? line.implicitHeight + 8 : 0
        visible: shown

        RowLayout {
            id: line
            x: 4
            width: parent.width - 8
            spacing: 0

            PlainLabel {
                objectName: "site"
                Layout.preferredWidth: Math.ceil(implicitWidth)
                Layout.minimumWidth: 0
                visible: list.store.headlineSite !== ""
                text: list.store.headlineSite
                size: Theme.footnoteSize
                weight: Font.DemiBold
                lineSpacing: Theme.footnoteLine
                color: Theme.text
                maximumLineCount: 1
                elide: Text.ElideRight
            }
            PlainLabel {
                objectName: "how"
                Layout.fillWidth: true
                visible: list.store.headline !== ""
                text: list.store.headlineSite !== "" ? Texts.fill(qsTr(" · %1"), [list.store.headline]) : list.store.headline
                size: Theme.footnoteSize
                weight: Font.DemiBold
                lineSpacing: Theme.footnoteLine
                color: Theme.text2
                maximumLineCount: 1
                elide: Text.ElideRight
            }
        }
    }

    delegate: Column {
        id: entry

        required property int index
        required property choiceValue choice
        required property profileValue profile
        required property string name
        required property string browserName
        required property string status
        required property string reasons
        required property string address
        required property bool isPage
        required property string title
        required property string detail
        required property bool failed
        required property bool guess
        readonly property bool selected: index === list.store.selection

        width: list.width - 24
        spacing: Theme.space3

        PagesHeading {
            width: parent.width
            visible: entry.index === list.store.pagesFrom
            first: entry.index === 0
            more: list.store.morePages
        }
        Loader {
            width: parent.width
            sourceComponent: entry.isPage ? pageRow : resultRow
        }

        Component {
            id: resultRow

            ResultRow {
                selected: entry.selected
                profile: entry.profile
                name: entry.name
                browserName: entry.browserName
                status: entry.status
                reasons: entry.reasons
                address: entry.address
                failed: entry.failed
                guess: entry.guess
                onHoveredChanged: if (hovered) list.store.selection = entry.index
                onClicked: list.open(entry.choice)
            }
        }
        Component {
            id: pageRow

            PageRow {
                selected: entry.selected
                profile: entry.profile
                title: entry.title
                detail: entry.detail
                failed: entry.failed
                onHoveredChanged: if (hovered) list.store.selection = entry.index
                onClicked: list.open(entry.choice)
            }
        }
    }

    footer: Column {
        width: list.width - 24
        topPadding: Theme.space6
        spacing: Theme.space6

        PlainLabel {
            objectName: "otherMatches"
            x: 4
            width: parent.width - 8
            visible: list.store.otherMatches.length > 0
            text: qsTr("Also matches: %1").arg(Texts.join(list.store.otherMatches, ", "))
            size: Theme.footnoteSize
            lineSpacing: Theme.footnoteLine
            color: Theme.text2
            wrapMode: Text.Wrap
        }
        Row {
            objectName: "keys"
            x: 4
            spacing: Theme.space3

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
                text: qsTr("move ·")
                size: Theme.footnoteSize
                lineSpacing: Theme.footnoteLine
                color: Theme.text2
            }
            Keycap {
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Enter")
            }
            PlainLabel {
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("open ·")
                size: Theme.footnoteSize
                lineSpacing: Theme.footnoteLine
                color: Theme.text2
            }
            Keycap {
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Esc")
            }
            PlainLabel {
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("back")
                size: Theme.footnoteSize
                lineSpacing: Theme.footnoteLine
                color: Theme.text2
            }
        }
    }
    // qmllint enable unqualified
}
