import QtQuick
import Brevanto

// The setup's page-search page: one switch over the preference, which an administrator may
// force; it shows the stored value again after each change.
Column {
    id: page

    property SetupModel setup

    ChoicesModel {
        id: choices
        setup: page.setup
    }

    SettingsGroup {
        width: page.width
        note: qsTr("Change it any time in Settings › General.")

        SettingsRow {
            objectName: "pageSearchRow"
            label: qsTr("Search pages you visited")
            desc: qsTr("Type “lanterns” and see “Watch Lanterns · Personal · Chrome · yesterday” below the sites that match. Sites still come first. It uses the history Brevanto already reads on this computer; nothing is uploaded.")

            PrefSwitch {
                objectName: "pageSearch"
                label: qsTr("Search pages you visited")
                value: choices.pageSearch
                onFlipped: on => choices.pageSearch = on
                setup: page.setup
                managedKey: "pageSearch"
            }
        }
    }
}
