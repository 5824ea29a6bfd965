import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Brevanto

// One line of the footer's More menu: an entry with its shortcut's text, an inactive line, or a
// separator. Pressed like a click.
MenuItem {
    id: control

    property string shortcut
    property bool separator: false

    enabled: !separator
    implicitHeight: separator ? 9 : 28
    Accessible.role: separator ? Accessible.Separator : Accessible.MenuItem
    Accessible.name: separator ? "" : text
    Accessible.onPressAction: if (control.enabled) control.clicked()
    Keys.onReturnPressed: if (control.enabled) control.clicked()
    Keys.onEnterPressed: if (control.enabled) control.clicked()

    contentItem: RowLayout {
        spacing: Theme.space12

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            visible: control.separator
            color: Theme.border
        }
        PlainLabel {
            Layout.fillWidth: true
            visible: !control.separator
            text: control.text
            size: 13
            color: control.enabled ? Theme.text : Theme.muted
            Accessible.ignored: true
        }
        PlainLabel {
            visible: !control.separator && control.shortcut !== ""
            text: control.shortcut
            size: 12
            color: Theme.muted
            Accessible.ignored: true
        }
    }
}
