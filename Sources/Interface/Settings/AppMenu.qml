pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Brevanto

// The pull-down menu from which the add row takes an app: the apps `sites` offers, worked out
// each time the menu opens, then "Other…" to choose one from a file dialog (a cancelled dialog
// keeps the earlier choice). `chosen` is the app chosen ({app, name}) or null; the button shows
// its name, else "Choose an app", and is named "App".
MenuButton {
    id: control

    required property SitesModel sites
    property var chosen: null
    property var offered: []

    text: chosen ? chosen.name : qsTr("Choose an app")
    Accessible.name: qsTr("App")

    function browse() {
        const got = sites.browse();
        if (got)
            chosen = got;
    }

    menu.onAboutToShow: offered = sites.appEntries()

    Instantiator {
        model: control.offered

        delegate: MenuEntry {
            required property var modelData

            text: modelData.name
            onTriggered: control.chosen = modelData
        }
        onObjectAdded: (index, object) => control.menu.insertItem(index, object as MenuEntry)
        onObjectRemoved: (index, object) => control.menu.removeItem(object as MenuEntry)
    }
    MenuSeparator {}
    MenuEntry {
        text: qsTr("Other…")
        onTriggered: later.start()
    }
    // The dialog comes up once the menu has closed.
    Timer {
        id: later
        interval: 0
        onTriggered: control.browse()
    }
}
