import QtQuick
import Brevanto

// The card for a link that had no profile to go to: the browser it opened in, with its icon, and
// `line`, which says why no profile was chosen.
ToastCard {
    id: view

    property string browserName
    property url browserIcon
    property string line

    color: Theme.toastFace

    Item {
        width: parent.width
        height: Math.max(36, column.height)

        Image {
            objectName: "browserIcon"
            anchors.verticalCenter: parent.verticalCenter
            visible: status === Image.Ready
            width: 36
            height: 36
            sourceSize.width: 72
            sourceSize.height: 72
            source: view.browserIcon
            fillMode: Image.Stretch
            smooth: true
            Accessible.ignored: true
        }
        Column {
            id: column
            x: 48
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - x

            PlainLabel {
                objectName: "title"
                width: parent.width
                text: qsTr("Opened in %1").arg(view.browserName)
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
                text: view.line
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
}
