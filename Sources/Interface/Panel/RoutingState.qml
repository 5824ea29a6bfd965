import QtQuick
import Brevanto

// The footer's routing switch: on while links are routed; a click, Space or an assistive
// application's press flips the preference, which is saved at once. To assistive applications
// it is one check box.
Pressable {
    id: control

    required property PrefsModel prefs
    readonly property bool on: !prefs.routingOff

    text: qsTr("Route links to the right profile")
    tip: on ? qsTr("Links you click in other apps go to the right profile.")
            : qsTr("Routing is off: links open in your browser as they are.")
    Accessible.role: Accessible.CheckBox
    Accessible.checkable: true
    Accessible.checked: on
    Accessible.onToggleAction: control.press()
    implicitWidth: face.implicitWidth
    implicitHeight: Math.max(24, face.implicitHeight)
    onClicked: control.prefs.routingOff = control.on

    Rectangle {
        anchors.fill: parent
        anchors.margins: -2
        radius: Theme.radiusS
        color: "transparent"
        border.color: control.activeFocus ? Theme.accent : "transparent"
    }
    PauseButton {
        id: face

        anchors.verticalCenter: parent.verticalCenter
        on: control.on
        hovered: control.hovered
    }
}
