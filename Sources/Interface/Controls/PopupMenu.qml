import QtQuick
import QtQuick.Controls.Basic
import Brevanto

// A pop-up menu in the theme's colours: the card's fill and edge, its entries (MenuEntry,
// MenuLine) highlighted in the accent colour. `name` is what assistive applications call it:
// the button that opens it.
Menu {
    id: menu

    property string name

    title: name
    topPadding: Theme.space2
    bottomPadding: Theme.space2

    background: Rectangle {
        implicitWidth: 200
        implicitHeight: 20
        color: Theme.card
        border.color: Theme.border
        radius: Theme.radiusS
    }

    // Qt names a menu by nothing of its own: its item takes the name.
    Binding {
        target: menu.contentItem ? menu.contentItem.parent : null
        property: "Accessible.name"
        value: menu.name
    }
}
