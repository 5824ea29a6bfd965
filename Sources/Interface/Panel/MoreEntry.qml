import QtQuick
import QtQuick.Layouts
import Brevanto

// One entry of the footer's More menu, an action with its shortcut's text or an inactive line.
// Pressed like a click.
MenuEntry {
    id: control

    property string shortcut

    contentItem: RowLayout {
        spacing: Theme.space12

        PlainLabel {
            Layout.fillWidth: true
            text: control.text
            size: 13
            color: !control.enabled ? Theme.muted : control.highlighted ? Theme.onAccent : Theme.text
            elide: Text.ElideRight
            Accessible.ignored: true
        }
        PlainLabel {
            visible: control.shortcut !== ""
            text: control.shortcut
            size: 12
            color: control.highlighted && control.enabled ? Theme.onAccent : Theme.muted
            Accessible.ignored: true
        }
    }
}
