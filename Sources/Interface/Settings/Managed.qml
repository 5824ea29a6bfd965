import QtQuick
import Brevanto

// The marker of a setting an administrator forces: while `settings` reports `key` forced, the
// control is disabled (whatever else disables it stays), drawn at 0.6 and explains why on hover.
// It shows its tooltip over the control from the control's parent (a disabled control gets no
// hover), so that parent must not be a positioner.
Item {
    id: marker

    property Item control
    property SettingsModel settings
    // The setup window's pages ask the setup's model instead.
    property SetupModel setup
    property string key
    readonly property bool forced: key !== "" && ((settings !== null && settings.forced(key))
                                                  || (setup !== null && setup.forced(key)))
    readonly property string reason: qsTr("Set by your organization")

    parent: control ? control.parent : null
    visible: forced
    x: control ? control.x : 0
    y: control ? control.y : 0
    z: control ? control.z + 1 : 0
    width: control ? control.width : 0
    height: control ? control.height : 0

    Binding {
        target: marker.control
        property: "enabled"
        value: false
        when: marker.forced && marker.control !== null
    }
    Binding {
        target: marker.control
        property: "opacity"
        value: 0.6
        when: marker.forced && marker.control !== null
    }
    Binding {
        target: marker.control
        property: "tip"
        value: marker.reason
        when: marker.forced && marker.control !== null
    }
    HoverHandler {
        id: hover
    }
    TipPopup {
        text: marker.reason
        visible: marker.forced && hover.hovered
    }
}
