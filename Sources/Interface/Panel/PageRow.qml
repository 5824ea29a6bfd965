import QtQuick
import QtQuick.Layouts
import Brevanto

// One visited page found by page search: the profile's avatar, the page's title and one line of
// where and when it was seen (PageRow::detail). One button to assistive applications, its texts
// read as one.
Clickable {
    id: row

    property profileValue profile
    property string title
    property string detail
    property bool failed: false
    readonly property color tint: Theme.profileTint(profile, Theme.accent)

    hoverEnabled: true
    topPadding: Theme.space4
    bottomPadding: Theme.space4
    leftPadding: Theme.space6
    rightPadding: Theme.space6

    background: RowFrame {
        selected: row.selected
        hovered: row.hovered
        tint: row.tint
    }

    contentItem: RowLayout {
        spacing: Theme.space6

        Avatar {
            Layout.alignment: Qt.AlignVCenter
            profile: row.profile
            size: 28
            font: 12
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            spacing: Theme.space1

            RowLayout {
                Layout.fillWidth: true
                spacing: Theme.space4

                PlainLabel {
                    objectName: "title"
                    Layout.fillWidth: true
                    text: row.title
                    size: Theme.bodySize
                    weight: Font.DemiBold
                    lineSpacing: Theme.bodyLine
                    maximumLineCount: 1
                    elide: Text.ElideRight
                }
                Loader {
                    active: row.failed
                    visible: active
                    sourceComponent: Badge {
                        objectName: "failedBadge"
                        status: qsTr("didn't open")
                    }
                }
            }
            PlainLabel {
                objectName: "detail"
                Layout.fillWidth: true
                text: row.detail
                size: Theme.footnoteSize
                lineSpacing: Theme.footnoteLine
                color: Theme.text2
                maximumLineCount: 1
                elide: Text.ElideRight
            }
        }
    }
}
