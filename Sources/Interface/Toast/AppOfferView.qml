import QtQuick
import Brevanto

// The card about a desktop app that claims a site's links: kind "opened" (a link went to the app;
// its button goes back to the browser) or "offer" (a page of the site opened the app; its button
// sends the site's links to the app from now on).
ToastCard {
    id: view

    property string kind: "offer"
    property string site
    property string appName
    property url appIcon
    readonly property var texts: ToastTexts.offer(kind, site, appName)
    readonly property string title: texts.title
    readonly property string line: texts.line
    readonly property string button: texts.button

    signal act()

    color: Theme.toastFace

    Item {
        width: parent.width
        height: Math.max(36, column.height)

        Image {
            objectName: "appIcon"
            anchors.verticalCenter: parent.verticalCenter
            visible: status === Image.Ready
            width: 36
            height: 36
            sourceSize.width: 72
            sourceSize.height: 72
            source: view.appIcon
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
                text: view.title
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

    // Under the text column.
    Item {
        width: parent.width
        height: actButton.height

        PillButton {
            id: actButton
            objectName: "act"
            x: 48
            width: Math.min(implicitWidth, parent.width - x)
            text: view.button
            tip: qsTr("Change it later in Settings › Links › Desktop apps")
            onClicked: view.act()
        }
    }
}
