import QtQuick
import QtQuick.Controls.Basic
import Brevanto

// One entry of a pop-up menu: its text shown plain, pressed like a click. The entry the keyboard
// or the pointer is on is filled with the accent colour, which stands at 3:1 or more against the
// menu in every mode. A checkable entry (an option menu's) shows a check mark while checked, and
// says so to assistive applications.
MenuItem {
    id: control

    implicitHeight: 28
    leftPadding: Theme.space4
    rightPadding: Theme.space4
    topPadding: 0
    bottomPadding: 0
    Accessible.role: Accessible.MenuItem
    Accessible.name: text
    Accessible.checkable: checkable
    Accessible.checked: checked
    Accessible.onPressAction: if (control.enabled) control.clicked()
    Keys.onReturnPressed: if (control.enabled) control.clicked()
    Keys.onEnterPressed: if (control.enabled) control.clicked()

    indicator: Item {
        x: control.leftPadding
        y: (control.height - height) / 2
        implicitWidth: control.checkable ? 16 : 0
        implicitHeight: 16
        visible: control.checkable

        Icon {
            objectName: "mark"
            anchors.centerIn: parent
            name: "check"
            size: 12
            stroke: 2
            color: control.highlighted ? Theme.onAccent : Theme.text
            visible: control.checked
        }
    }

    contentItem: PlainLabel {
        leftPadding: control.checkable ? control.indicator.width + Theme.space3 : 0
        text: control.text
        size: 13
        color: !control.enabled ? Theme.muted : control.highlighted ? Theme.onAccent : Theme.text
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }

    background: Rectangle {
        objectName: "highlight"
        x: Theme.space2
        width: control.width - 2 * Theme.space2
        height: control.height
        radius: Theme.radiusXs
        color: control.highlighted && control.enabled ? Theme.accent : "transparent"
    }
}
