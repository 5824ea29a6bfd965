import QtQuick
import QtQuick.Controls.Basic
import Brevanto

// An on/off switch with its label; an assistive application's press flips it as a click does.
Switch {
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
