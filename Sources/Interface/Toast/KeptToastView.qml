import QtQuick
import QtQuick.Layouts
import Brevanto

// The card for a link clicked in a browser that stayed in its profile: which profile kept it
// and why, a button that opens it in the profile the store names instead, and a link that turns
// these notices off.
ToastCard {
    id: view

    property profileValue here
    property string why
    property profileValue instead

    signal move()
    signal silence()

    color: T.mode === "fewer" ? "#2360D0" : T.profileNSColor(here)

    RowLayout {
        Layout.fillWidth: true
        spacing: 12

        CardAvatar {
            name: view.here.name
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 0

            PlainLabel {
                objectName: "title"
                Layout.fillWidth: true
                text: "Kept in " + view.here.name
                size: 14
                weight: Font.DemiBold
                lh: 21
                color: "white"
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            PlainLabel {
                objectName: "line"
                Layout.fillWidth: true
                text: ToastTexts.sentence(view.why)
                size: 12
                lh: 18
                color: "white"
                opacity: 0.85
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
        }
    }

    RowLayout {
        Layout.fillWidth: true
        Layout.leftMargin: 48
        spacing: 8

        PillButton {
            objectName: "move"
            Layout.maximumWidth: parent.width - silenceLink.implicitWidth - 8
            text: "Open in " + view.instead.name
            onClicked: view.move()
        }
        Item {
            Layout.fillWidth: true
        }
        Pressable {
            id: silenceLink
            objectName: "silence"
            implicitWidth: silenceText.implicitWidth
            implicitHeight: silenceText.implicitHeight
            text: "Don't show again"
            tip: "Turn it back on in Settings › Extension"
            Accessible.role: Accessible.Button
            onClicked: view.silence()

            PlainLabel {
                id: silenceText
                text: silenceLink.text
                size: 12
                lh: 18
                color: "white"
                opacity: 0.75
                font.underline: silenceLink.activeFocus
            }
            HandCursor {}
        }
    }
}
