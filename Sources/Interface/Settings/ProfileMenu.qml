pragma ComponentBehavior: Bound

import QtQuick
import Brevanto

// The pop-up menu for choosing one profile: "Choose a profile" (none, the key "") and then each
// of `profiles` ({key, label}) in the given order. It shows the chosen one, checked in the menu,
// and is named `name`; `key` is the chosen profile's key.
MenuButton {
    id: control

    property var profiles: []
    property string key
    readonly property string chosenLabel: {
        for (const each of profiles) {
            if (each.key === key)
                return each.label;
        }
        return qsTr("Choose a profile");
    }

    // What the menu chooses for, when a view holds more than one: "Profile" alone would not say
    // which.
    property string name: qsTr("Profile")

    text: chosenLabel
    Accessible.name: name

    MenuEntry {
        text: qsTr("Choose a profile")
        checkable: true
        checked: control.key === ""
        onToggled: checked = Qt.binding(() => control.key === "")
        onTriggered: control.key = ""
    }
    Instantiator {
        model: control.profiles

        delegate: MenuEntry {
            id: entry

            required property var modelData

            text: modelData.label
            checkable: true
            checked: modelData.key === control.key
            onToggled: checked = Qt.binding(() => entry.modelData.key === control.key)
            onTriggered: control.key = modelData.key
        }
        onObjectAdded: (index, object) => control.menu.insertItem(index + 1, object as MenuEntry)
        onObjectRemoved: (index, object) => control.menu.removeItem(object as MenuEntry)
    }
}
