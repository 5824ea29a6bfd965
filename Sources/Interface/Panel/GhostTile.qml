import QtQuick
import Brevanto

// A grey stand-in for a profile tile while the first index is built: a square and two bars, the
// first bar's width picked by the position n. It shows nothing to assistive applications and
// takes no pointer.
Item {
    id: ghost

    property int n: 0
    // The first bar's share of the column's width, by n modulo 4.
    readonly property real factor: [0.70, 0.85, 0.92, 0.78][((n % 4) + 4) % 4]

    implicitWidth: PanelGeometry.railWidth
    implicitHeight: 48 + 20
    Accessible.ignored: true

    Rectangle {
        id: square

        x: 10
        y: 10
        width: 48
        height: 48
        radius: 14
        antialiasing: true
        color: Qt.rgba(Theme.muted.r, Theme.muted.g, Theme.muted.b, 0.15)
    }
    Item {
        id: column

        anchors.left: square.right
        anchors.leftMargin: Theme.space6
        anchors.right: parent.right
        anchors.rightMargin: Theme.space5
        y: 10
        height: 48

        Column {
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width
            spacing: Theme.space4

            Rectangle {
                objectName: "firstBar"
                width: column.width * ghost.factor
                height: 10
                radius: Theme.radiusXs
                antialiasing: true
                color: Qt.rgba(Theme.muted.r, Theme.muted.g, Theme.muted.b, 0.2)
            }
            Rectangle {
                width: 48
                height: 8
                radius: Theme.radiusXs
                antialiasing: true
                color: Qt.rgba(Theme.muted.r, Theme.muted.g, Theme.muted.b, 0.15)
            }
        }
    }
}
