import QtQuick
import QtQuick.Controls.Basic
import Brevanto

// A check box with its label; an assistive application's press toggles it as a click does.
CheckBox {
    id: control

    property string tip
    // A facility this system lacks: the control shows off and disabled, and says so to assistive
    // applications, whatever its caller binds.
    property alias unavailable: access.unavailable

    // Flips it as a click does.
    function press() {
        access.press();
    }

    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.CheckBox
    Accessible.checkable: true
    Accessible.checked: checked
    Accessible.name: text !== "" ? text : tip

    ToggleAccess {
        id: access
        control: control
    }

    // The theme's colours, not the style's palette, so the box follows the appearance in force.
    indicator: Rectangle {
        implicitWidth: 16
        implicitHeight: 16
        x: control.leftPadding
        y: control.topPadding + (control.availableHeight - height) / 2
        radius: Theme.radiusXs
        color: control.checked ? Theme.accent : Theme.card
        border.width: control.checked ? 0 : 1
        border.color: Theme.muted
        opacity: control.enabled ? 1 : 0.5

        Icon {
            anchors.centerIn: parent
            name: "check"
            size: 12
            stroke: 2.4
            color: Theme.onAccent
            visible: control.checked
        }
        // Outside the box: a checked box has no edge of its own to colour.
        Rectangle {
            objectName: "focusRing"
            anchors.fill: parent
            anchors.margins: -3
            radius: parent.radius + 2
            antialiasing: true
            color: "transparent"
            border.width: 2
            border.color: Theme.accent
            visible: control.visualFocus
        }
    }

    contentItem: PlainLabel {
        text: control.text
        size: 13
        color: control.enabled ? Theme.text : Theme.muted
        leftPadding: control.indicator.width + control.spacing
        verticalAlignment: Text.AlignVCenter
    }

    TipPopup {
        text: control.tip
        visible: control.hovered && control.tip !== ""
    }
}
