pragma ComponentBehavior: Bound

import QtQuick
import Brevanto

// The pop-up menu for choosing one profile: "Choose a profile" (none, the key "") and then each
// of `profiles` ({key, label}) in the given order. It shows the chosen one and is named "Profile";
// `key` is the chosen profile's key.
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

    text: chosenLabel
    Accessible.name: qsTr("Profile")

    MenuEntry {
        text: qsTr("Choose a profile")
        onTriggered: control.key = ""
    }
    Instantiator {
        model: control.profiles

        delegate: MenuEntry {
            required property var modelData

            text: modelData.label
            onTriggered: control.key = modelData.key
        }
        onObjectAdded: (index, object) => control.menu.insertItem(index + 1, object as MenuEntry)
        onObjectRemoved: (index, object) => control.menu.removeItem(object as MenuEntry)
    }
}
