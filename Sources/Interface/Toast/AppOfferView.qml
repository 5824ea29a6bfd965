import QtQuick
import QtQuick.Layouts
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

    color: "#2360D0"

    RowLayout {
        Layout.fillWidth: true
        spacing: 12

        Item {
            implicitWidth: 36
            implicitHeight: 36

            Image {
                objectName: "appIcon"
                anchors.fill: parent
                visible: view.appIcon.toString() !== "" && status === Image.Ready
                sourceSize.width: 72
                sourceSize.height: 72
                source: view.appIcon
                fillMode: Image.Stretch
                smooth: true
                Accessible.ignored: true
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 0

            PlainLabel {
                objectName: "title"
                Layout.fillWidth: true
                text: view.title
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
                text: view.line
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
            objectName: "act"
            Layout.maximumWidth: parent.width
            text: view.button
            tip: "Change it later in Settings › Links › Desktop apps"
            onClicked: view.act()
        }
        Item {
            Layout.fillWidth: true
        }
    }
}
