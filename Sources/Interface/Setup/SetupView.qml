pragma ComponentBehavior: Bound

import QtQuick
import Brevanto

// The setup window's root: the band of profile colours, the progress row, the page's title,
// subtitle and content, and the footer. SetupGeometry.width wide; its implicit height is what the
// window follows.
// Return presses the default button: "Next", or "Start" on the last page.
Rectangle {
    id: root

    required property SetupModel setup
    readonly property bool last: setup.page === "done"

    // What Return does.
    function pressDefault() {
        if (last)
            setup.finish(false);
        else
            setup.go(1);
    }

    // The content of a page.
    function contentFor(page: string): url {
        if (page === "permissions")
            return Qt.resolvedUrl("PermissionsPage.qml");
        if (page === "browsers")
            return Qt.resolvedUrl("BrowsersPage.qml");
        if (page === "addExtension")
            return Qt.resolvedUrl("ExtensionPage.qml");
        if (page === "safari")
            return Qt.resolvedUrl("SafariPage.qml");
        if (page === "pageSearch")
            return Qt.resolvedUrl("PageSearchPage.qml");
        if (page === "choices")
            return Qt.resolvedUrl("ChoicesPage.qml");
        if (page === "done")
            return Qt.resolvedUrl("SummaryPage.qml");
        return "";
    }

    width: SetupGeometry.width
    implicitWidth: SetupGeometry.width
    implicitHeight: column.implicitHeight
    color: Theme.panelSolid
    focus: true
    Keys.onReturnPressed: pressDefault()
    Keys.onEnterPressed: pressDefault()

    Column {
        id: column
        width: root.width

        AuroraBand {
            objectName: "band"
            profiles: root.setup.bandProfiles
        }
        Item {
            id: body
            width: root.width
            implicitHeight: inner.implicitHeight + 20
            height: implicitHeight

            Column {
                id: inner
                x: 24
                width: body.width - 48

                Item {
                    objectName: "progress"
                    width: inner.width
                    height: step.height

                    Row {
                        objectName: "dots"
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: Theme.space3

                        Repeater {
                            model: root.setup.pages

                            Rectangle {
                                required property int index

                                width: index === root.setup.position ? 18 : 6
                                height: 6
                                radius: 3
                                antialiasing: true
                                color: index <= root.setup.position ? Theme.accent : Theme.border

                                Behavior on width {
                                    NumberAnimation {
                                        duration: 200
                                        easing.type: Easing.BezierSpline
                                        easing.bezierCurve: [0.58, 1, 1, 1]
                                    }
                                }
                                Behavior on color {
                                    ColorAnimation {
                                        duration: 200
                                        easing.type: Easing.BezierSpline
                                        easing.bezierCurve: [0.58, 1, 1, 1]
                                    }
                                }
                            }
                        }
                    }
                    PlainLabel {
                        id: step
                        objectName: "step"
                        anchors.right: parent.right
                        text: qsTr("Step %1 of %2").arg(root.setup.position + 1).arg(root.setup.pages.length)
                        size: Theme.footnoteSize
                        lineSpacing: Theme.footnoteLine
                        color: Theme.text2
                    }
                }
                PlainLabel {
                    objectName: "title"
                    width: inner.width
                    text: root.setup.title
                    size: 22
                    weight: Font.Bold
                    lineSpacing: 33
                    font.letterSpacing: -0.55
                    topPadding: extra / 2 + Theme.space5
                    wrapMode: Text.Wrap
                    Accessible.role: Accessible.Heading
                }
                PlainLabel {
                    objectName: "subtitle"
                    width: inner.width
                    text: root.setup.subtitle
                    size: Theme.bodySize
                    lineSpacing: Theme.bodyLine
                    color: Theme.text2
                    topPadding: extra / 2 + Theme.space2
                    wrapMode: Text.Wrap
                }
                Item {
                    width: inner.width
                    height: 16 + content.height

                    Loader {
                        id: content
                        objectName: "content"
                        y: 16
                        width: parent.width
                        height: item ? (item as Item).implicitHeight : 0
                        source: root.contentFor(root.setup.page)
                    }
                    // Every page takes the setup's model.
                    Binding {
                        target: content.item
                        property: "setup"
                        value: root.setup
                        when: content.status === Loader.Ready
                    }
                }
                Item {
                    objectName: "footer"
                    width: inner.width
                    height: 20 + Math.max(leading.height, trailing.height)

                    Item {
                        id: leading
                        y: 20 + (parent.height - 20 - height) / 2
                        width: root.last ? openSettings.width : skip.width
                        height: root.last ? openSettings.height : skip.height

                        Pressable {
                            id: skip
                            visible: !root.last
                            width: skipLabel.implicitWidth
                            height: skipLabel.implicitHeight
                            text: qsTr("Skip setup")
                            tip: qsTr("Keeps the defaults. Everything is in Settings too.")
                            Accessible.role: Accessible.Button
                            onClicked: root.setup.finish(false)

                            PlainLabel {
                                id: skipLabel
                                text: skip.text
                                size: Theme.bodySize
                                lineSpacing: Theme.bodyLine
                                color: Theme.text2
                                font.underline: skip.activeFocus
                                Accessible.ignored: true
                            }
                            HandCursor {}
                        }
                        SetupButton {
                            id: openSettings
                            visible: root.last
                            icon: "gear-settings"
                            text: qsTr("Open Settings")
                            onClicked: root.setup.finish(true)
                        }
                    }
                    Row {
                        id: trailing
                        y: 20 + (parent.height - 20 - height) / 2
                        anchors.right: parent.right
                        spacing: Theme.space6

                        SetupButton {
                            visible: root.setup.position > 0
                            text: qsTr("Back")
                            onClicked: root.setup.go(-1)
                        }
                        SetupButton {
                            text: root.last ? qsTr("Start") : qsTr("Next")
                            primary: true
                            wide: true
                            onClicked: root.pressDefault()
                        }
                    }
                }
            }
        }
    }

    // A new look makes the page's content anew.
    Connections {
        target: root.setup
        function onLookChanged() {
            content.active = false;
            content.active = true;
        }
    }
}
