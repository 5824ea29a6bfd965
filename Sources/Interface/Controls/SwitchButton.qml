import QtQuick
import QtQuick.Controls.Basic
import Brevanto

// An on/off switch with its label; an assistive application's press flips it as a click does.
Switch {
    id: control

    property string tip
    // A facility this system lacks: the control shows off, disabled and dimmed, and says so to
    // assistive applications, whatever its caller binds.
    property bool unavailable: false

    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.CheckBox
    Accessible.checkable: true
    Accessible.checked: checked
    Accessible.name: text !== "" ? text : tip
    Accessible.description: unavailable ? "Not available on Linux." : ""
    Accessible.onPressAction: control.press()
    Accessible.onToggleAction: control.press()
    Keys.onReturnPressed: control.press()
    Keys.onEnterPressed: control.press()

    Binding {
        target: control
        property: "checked"
        value: false
        when: control.unavailable
    }
    Binding {
        target: control
        property: "enabled"
        value: false
        when: control.unavailable
    }
    // Dimmed as a control set by the organization is: off and disabled alone look like a switch
    // that is merely off.
    Binding {
        target: control
        property: "opacity"
        value: 0.6
        when: control.unavailable
    }

    function press() {
        if (!enabled)
            return;
        toggle();
        toggled();
        clicked();
    }

    contentItem: PlainLabel {
        text: control.text
        size: 13
        color: control.enabled ? T.text : T.muted
        leftPadding: control.indicator.width + control.spacing
        verticalAlignment: Text.AlignVCenter
    }

    TipPopup {
        text: control.tip
        visible: control.hovered && control.tip !== ""
    }
}
