import QtQuick
import Brevanto

// The numbered circle of one setup step: a check when done, a minus when skipped, else the number,
// on the accent while it is the current step. The first state that holds wins, in that order.
Rectangle {
    id: bubble

    property int n
    property bool done: false
    property bool skipped: false
    property bool active: false
    // What the circle shows: "check", "minus" or "number".
    readonly property string mark: done ? "check" : skipped ? "minus" : "number"

    width: 28
    height: 28
    radius: 14
    antialiasing: true
    color: done ? Theme.ok : !skipped && active ? Theme.accent : Theme.raised
    Accessible.ignored: true

    Icon {
        objectName: "icon"
        anchors.centerIn: parent
        visible: bubble.mark !== "number"
        name: bubble.done ? "check" : "minus"
        size: 16
        stroke: 1.7
        color: bubble.done ? Theme.card : Theme.text2
    }
    PlainLabel {
        objectName: "number"
        anchors.centerIn: parent
        visible: bubble.mark === "number"
        text: qsTr("%1").arg(bubble.n)
        size: 13
        weight: Font.Bold
        color: bubble.active ? Theme.onAccent : Theme.text2
    }
}
