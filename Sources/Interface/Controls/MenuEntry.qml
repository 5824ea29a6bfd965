import QtQuick
import QtQuick.Controls.Basic
import Brevanto

// One entry of a MenuButton's menu: its text shown plain, pressed like a click.
MenuItem {
    id: control

    Accessible.role: Accessible.MenuItem
    Accessible.name: text
    Accessible.onPressAction: if (control.enabled) control.clicked()
    Keys.onReturnPressed: if (control.enabled) control.clicked()
    Keys.onEnterPressed: if (control.enabled) control.clicked()

    contentItem: PlainLabel {
        text: control.text
        size: 13
        color: control.enabled ? Theme.text : Theme.muted
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
}
