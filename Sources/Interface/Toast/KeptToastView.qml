import QtQuick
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

    color: Theme.profileTint(here, Theme.toastFace)

    Item {
        width: parent.width
        height: Math.max(36, texts.height)

        CardAvatar {
            anchors.verticalCenter: parent.verticalCenter
            name: view.here.name
        }
        Column {
            id: texts
            x: 48
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - x

            PlainLabel {
                objectName: "title"
                width: parent.width
                text: qsTr("Kept in %1").arg(view.here.name)
                size: Theme.calloutSize
                weight: Font.DemiBold
                lineSpacing: Theme.calloutLine
                color: "white"
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            PlainLabel {
                objectName: "line"
                width: parent.width
                text: ToastTexts.sentence(view.why)
                size: Theme.footnoteSize
                lineSpacing: Theme.footnoteLine
                color: "white"
                opacity: 0.85
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
        }
    }

    // Under the text column.
    Item {
        width: parent.width
        height: Math.max(moveButton.height, silenceLink.height)

        PillButton {
            id: moveButton
            objectName: "move"
            x: 48
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, parent.width - x - silenceLink.width - 8)
            text: qsTr("Open in %1").arg(view.instead.name)
            onClicked: view.move()
        }
        Pressable {
            id: silenceLink
            objectName: "silence"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: silenceText.implicitWidth
            height: silenceText.implicitHeight
            text: qsTr("Don't show again")
            tip: qsTr("Turn it back on in Settings › Extension")
            Accessible.role: Accessible.Button
            onClicked: view.silence()

            PlainLabel {
                id: silenceText
                text: silenceLink.text
                size: Theme.footnoteSize
                lineSpacing: Theme.footnoteLine
                color: "white"
                opacity: 0.75
                font.underline: silenceLink.activeFocus
            }
            HandCursor {}
        }
    }
}
