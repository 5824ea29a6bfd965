import QtQuick
import QtQuick.Controls.Basic

// A tile, row or card that is one button: its content (contentItem) is read out as one name,
// the names of its parts joined; it is selected while `selected`; a click anywhere, Space,
// Return or an assistive application's press runs onClicked. It draws nothing of its own.
AbstractButton {
    id: control

    property bool selected: false

    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.Button
    Accessible.name: contentItem ? spoken(contentItem) : ""
    Accessible.selectable: true
    Accessible.selected: selected
    Accessible.onPressAction: if (control.enabled) control.clicked()
    Keys.onReturnPressed: if (control.enabled) control.clicked()
    Keys.onEnterPressed: if (control.enabled) control.clicked()

    // What an item says: its own name, else its visible parts' names joined.
    function spoken(item: Item): string {
        if (!item.visible || item.Accessible.ignored)
            return "";
        if (item.Accessible.name !== "")
            return item.Accessible.name;
        const parts = [];
        for (let i = 0; i < item.children.length; ++i) {
            const part = spoken(item.children[i]);
            if (part !== "")
                parts.push(part);
        }
        return parts.join(", ");
    }
}
