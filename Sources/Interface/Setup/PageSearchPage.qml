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
        note: "Change it any time in Settings › General."

        SettingsRow {
            objectName: "pageSearchRow"
            label: "Search pages you visited"
            desc: "Type “lanterns” and see “Watch Lanterns · Personal · Chrome · yesterday” below the sites that match. Sites still come first. It uses the history Brevanto already reads on this computer; nothing is uploaded."

            MockSwitch {
                id: pageSearch
                objectName: "pageSearch"
                label: "Search pages you visited"
                checked: choices.pageSearch
                onToggled: {
                    choices.pageSearch = checked;
                    checked = Qt.binding(() => choices.pageSearch);
                }
            }
            Managed {
                control: pageSearch
                setup: page.setup
                key: "pageSearch"
            }
        }
    }
}
