import QtQuick
import QtQuick.Templates as T

// What a check box and a switch share, as a child of the control: Return, Enter and an assistive
// application's press or toggle act as a click (Qt 6.4's own press does nothing), and
// `unavailable`, a facility this system lacks: the control shows off and disabled, and says so
// in its accessible description, whatever its caller binds.
Item {
    id: access

    required property T.AbstractButton control
    property bool unavailable: false

    // A click's steps: the new state, then the signals a click sends.
    function press() {
        if (!control.enabled)
            return;
        control.toggle();
        control.toggled();
        control.clicked();
    }

    Binding {
        target: access.control
        property: "checked"
        value: false
        when: access.unavailable
    }
    Binding {
        target: access.control
        property: "enabled"
        value: false
        when: access.unavailable
    }
    Binding {
        target: access.control
        property: "Accessible.description"
        value: access.unavailable ? qsTr("Not available on Linux.") : ""
    }
    Connections {
        target: access.control.Accessible
        function onPressAction() { access.press(); }
        function onToggleAction() { access.press(); }
    }
    Connections {
        target: access.control.Keys
        function onReturnPressed() { access.press(); }
        function onEnterPressed() { access.press(); }
    }
}
