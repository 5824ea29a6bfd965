import QtQuick
import QtQuick.Layouts
import Brevanto

// The problem banner above the search field while the store has a problem and an index exists:
// the store's message and the fixes its problem calls for. A failed open is offered again ("Try
// Again", and then only the store ends the banner); the helper script can be saved. The settings
// panes and the permission prompt the other fixes lead to do not exist on this system: in their
// place the banner says so once. The close button clears the problem.
Item {
    id: banner

    objectName: "WarnBanner"

    required property StoreModel store

    // A failed open is offered again through the panel's open action.
    signal retry(choice: choiceValue)
    // "Save Helper…": the application asks where to save the helper script.
    signal saveHelper()

    readonly property problemValue problem: store.problem
    readonly property bool retrying: problem.retry.valid
    // A fix that would open a system pane or prompt.
    readonly property bool unavailable: (problem.privacy && !retrying) || problem.automation !== ""
                                        || problem.accessibility

    implicitHeight: frame.height + 12

    Rectangle {
        id: frame

        x: 12
        y: 12
        width: banner.width - 24
        height: row.implicitHeight + 26
        radius: Theme.radiusL
        antialiasing: true
        color: Qt.rgba(Theme.warn.r, Theme.warn.g, Theme.warn.b, 0.12)
        border.width: 1
        border.color: Qt.rgba(Theme.warn.r, Theme.warn.g, Theme.warn.b, 0.35)

        RowLayout {
            id: row

            x: 13
            y: 13
            width: frame.width - 26
            spacing: Theme.space5

            Icon {
                Layout.alignment: Qt.AlignTop
                Layout.topMargin: Theme.space1
                name: "warn"
                size: 18
                stroke: 1.7
                color: Theme.warn
            }
            ColumnLayout {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignTop
                spacing: 0

                RunsLabel {
                    objectName: "message"
                    Layout.fillWidth: true
                    runs: [{text: banner.problem.bold, bold: true}, {text: banner.problem.text, bold: false}]
                    size: 13
                    lineSpacing: 17.875
                    wrapMode: Text.Wrap
                }
                BannerButton {
                    objectName: "tryAgain"
                    Layout.topMargin: Theme.space4
                    visible: banner.retrying
                    filled: true
                    icon: "refresh"
                    text: qsTr("Try Again")
                    onClicked: banner.retry(banner.problem.retry)
                }
                PlainLabel {
                    objectName: "unavailable"
                    Layout.topMargin: Theme.space4
                    visible: banner.unavailable
                    text: qsTr("Not available on Linux.")
                    size: Theme.footnoteSize
                    lineSpacing: Theme.footnoteLine
                    color: Theme.text2
                }
                BannerButton {
                    objectName: "saveHelper"
                    Layout.topMargin: Theme.space3
                    visible: banner.problem.helper
                    text: qsTr("Save Helper…")
                    onClicked: banner.saveHelper()
                }
            }
            IconButton {
                objectName: "dismiss"
                Layout.alignment: Qt.AlignTop
                implicitWidth: 24
                implicitHeight: 24
                padding: 5
                visible: !banner.retrying
                tip: qsTr("Dismiss")
                iconName: "x"
                iconSize: 14
                stroke: 1.7
                onClicked: banner.store.dismissProblem()
            }
        }
    }
}
