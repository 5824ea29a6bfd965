import QtQuick
import QtQuick.Controls.Basic
import Brevanto

// The control that sets one of the global shortcuts: the shortcut as key caps; a click (or Space
// or Return) starts recording, and the next press with Ctrl, Alt or Super held becomes the
// shortcut; Escape, another click or hiding the control ends recording without a change. Place
// it with the preferences (`prefs`: the settings model's), the shortcut's `kind` ("panel",
// "undo" or "clip") and a handler of `changed`, which runs after a new shortcut was stored.
// Named by the shortcut (by the prompt while it records).
Button {
    id: control

    property alias prefs: recorder.prefs
    property alias kind: recorder.kind
    readonly property alias keys: recorder.keys
    readonly property alias recording: recorder.recording

    signal changed()

    function start() {
        recorder.start();
    }
    function stop() {
        recorder.stop();
    }

    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    padding: 0
    leftPadding: Theme.space4
    rightPadding: Theme.space4
    leftInset: 0
    rightInset: 0
    topInset: 0
    bottomInset: 0
    implicitWidth: Math.max(148, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(28, implicitContentHeight)
    Accessible.role: Accessible.Button
    Accessible.name: control.recording ? prompt.text : recorder.label
    Accessible.description: tip.text
    Accessible.onPressAction: control.clicked()
    Keys.onReturnPressed: control.clicked()
    Keys.onEnterPressed: control.clicked()
    onClicked: control.recording ? control.stop() : control.start()
    onVisibleChanged: if (!control.visible) control.stop()

    HotKeyRecording {
        id: recorder
        onChanged: control.changed()
    }

    // The caps sit on the button itself: an id inside the deferred content item would make it
    // immediate.
    contentItem: Item {
        implicitWidth: caps.implicitWidth
        implicitHeight: caps.implicitHeight
    }
    Row {
        id: caps
        anchors.centerIn: parent
        spacing: Theme.space2

        PlainLabel {
            id: prompt
            visible: control.recording
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("Type a shortcut…")
            size: Theme.footnoteSize
            lineSpacing: Theme.footnoteLine
            color: Theme.text2
        }
        Repeater {
            model: control.recording ? [] : control.keys

            Keycap {
                required property string modelData
                anchors.verticalCenter: parent.verticalCenter
                text: modelData
            }
        }
    }
    background: Item {
        // The focus ring while recording: the shape grown by one on every side.
        Rectangle {
            x: -1
            y: -1
            width: parent.width + 2
            height: parent.height + 2
            radius: 7
            color: "transparent"
            border.width: 2
            border.color: control.recording ? Theme.accentBg : "transparent"
        }
        Rectangle {
            anchors.fill: parent
            radius: Theme.radiusS
            color: Theme.page
            border.width: 1
            border.color: control.recording || control.visualFocus ? Theme.accent : Theme.border
        }
    }

    TipPopup {
        id: tip
        text: qsTr("Click to record a new shortcut")
        visible: control.hovered
    }
    HandCursor {}
}
