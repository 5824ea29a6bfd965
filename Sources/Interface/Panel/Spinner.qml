import QtQuick
import QtQuick.Layouts
import Brevanto

// What the panel shows while the first index is built: an arc turning once a second in step with
// the clock (SpinnerClock), redrawn every frame while it is on screen, and what is happening.
Item {
    id: spinner

    ColumnLayout {
        anchors.fill: parent
        anchors.leftMargin: Theme.space12
        anchors.rightMargin: Theme.space12
        anchors.bottomMargin: Theme.space12
        spacing: Theme.space6

        Item {
            Layout.fillHeight: true
        }
        Item {
            Layout.alignment: Qt.AlignHCenter
            implicitWidth: 28
            implicitHeight: 28

            Icon {
                anchors.centerIn: parent
                name: "spin-track"
                size: 28
                stroke: 2.2
                color: Theme.text2
                opacity: 0.2
            }
            Icon {
                id: arc
                objectName: "arc"
                anchors.centerIn: parent
                name: "spin-arc"
                size: 28
                stroke: 2.2
                color: Theme.text2
                rotation: SpinnerClock.angle()
            }
        }
        PlainLabel {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: qsTr("Reading your browser profiles…")
            size: Theme.subheadSize
            weight: Font.DemiBold
            lineSpacing: Theme.subheadLine
        }
        PlainLabel {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: qsTr("Chrome and Firefox, on this computer. Nothing is uploaded.")
            size: Theme.bodySize
            lineSpacing: Theme.bodyLine
            color: Theme.text2
        }
        Item {
            Layout.fillHeight: true
        }
    }

    FrameAnimation {
        objectName: "frames"
        running: spinner.visible
        onTriggered: arc.rotation = SpinnerClock.angle()
    }
}
