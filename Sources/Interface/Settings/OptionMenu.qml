pragma ComponentBehavior: Bound

import QtQuick
import Brevanto

// A menu picker: it shows the label of the chosen one of `options` ({value, label}, in order)
// and offers them all, the chosen one checked; `name` is its accessible name (the row's label,
// not shown) and its menu's. Choosing an entry reports its value through `chosen`; `value`
// follows the caller's binding.
MenuButton {
    id: control

    property string name
    property var options: []
    property string value
    readonly property string chosenLabel: {
        for (const each of options) {
            if (each.value === value)
                return each.label;
        }
        return "";
    }

    signal chosen(string value)

    text: chosenLabel
    Accessible.name: name

    Instantiator {
        model: control.options

        delegate: MenuEntry {
            id: entry

            required property var modelData

            text: modelData.label
            checkable: true
            checked: modelData.value === control.value
            // A click toggles a checkable entry; the chosen value is what shows checked.
            onToggled: checked = Qt.binding(() => entry.modelData.value === control.value)
            onTriggered: control.chosen(modelData.value)
        }
        onObjectAdded: (index, object) => control.menu.insertItem(index, object as MenuEntry)
        onObjectRemoved: (index, object) => control.menu.removeItem(object as MenuEntry)
    }
}
