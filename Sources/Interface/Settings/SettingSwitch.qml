import QtQuick
import QtQuick.Window
import Brevanto

// The switch of every on/off setting: a small track and knob, its label hidden from sight but
// its accessible name. `knobDrawn` turns true once a frame showing the knob where it now stands
// has been drawn (the snapshots wait for it). With the keyboard on it a ring in the accent colour
// stands 2 outside the track; disabled, the whole switch is dimmed, as the desktop draws its own.
SwitchButton {
    id: control

    property string label
    property bool knobDrawn: false

    text: ""
    // The track is all there is: without this the control is no wider than its empty label, and
    // neither a click nor a search for it finds it.
    implicitWidth: implicitIndicatorWidth
    padding: 0
    spacing: 0
    Accessible.name: label
    onCheckedChanged: knobDrawn = false

    contentItem: Item {}
    indicator: Rectangle {
        implicitWidth: 26
        implicitHeight: 15
        radius: height / 2
        // Disabled, the track fades toward the card and its edge to the border's colour; the knob
        // stays the lightest spot on it (the snapshots and the self-test find it by that), a
        // little greyer in dark.
        color: control.checked ? (control.enabled ? Theme.accent : Theme.mix(Theme.accent, 0.5, Theme.card))
                               : Theme.mix(Theme.text, control.enabled ? 0.18 : 0.12, Theme.card)
        // Off, the pale track alone would stand too close to the card behind it: its edge in
        // the muted text colour keeps the control's outline at 3:1 or more in every mode.
        border.width: control.checked ? 0 : 1
        border.color: control.enabled ? Theme.muted : Theme.border

        Rectangle {
            width: parent.height - 2
            height: width
            radius: width / 2
            x: control.checked ? parent.width - width - 1 : 1
            y: 1
            color: control.enabled || !Theme.dark ? "white" : "#D8D8DC"
        }
        // Outside the track, so that neither the track's colour nor the knob hides it.
        Rectangle {
            objectName: "focusRing"
            anchors.fill: parent
            anchors.margins: -4
            radius: height / 2
            antialiasing: true
            color: "transparent"
            border.width: 2
            border.color: Theme.accent
            visible: control.visualFocus
        }
    }

    Connections {
        target: control.Window.window
        function onFrameSwapped() {
            if (control.visible && control.indicator.width > 0)
                control.knobDrawn = true;
        }
    }
}
