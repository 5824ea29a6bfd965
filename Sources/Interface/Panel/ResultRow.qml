import QtQuick
import QtQuick.Layouts
import Brevanto

// One profile result: the avatar, the profile's and browser's names with the status badges, the
// reasons it ranks where it does, and the address it would open. One button to assistive
// applications, named by its parts.
Clickable {
    id: row

    property profileValue profile
    property string name
    property string browserName
    property string status
    // The reasons as one phrase (reasonLine); "" shows no line.
    property string reasons
    // The address without its scheme; "" shows no line.
    property string address
    property bool failed: false
    property bool guess: false
    readonly property color tint: Theme.profileTint(profile, Theme.accent)

    hoverEnabled: true
    topPadding: Theme.space5
    bottomPadding: Theme.space5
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
            Layout.alignment: Qt.AlignTop
            profile: row.profile
            size: 36
            font: 15
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            spacing: 0

            RowLayout {
                Layout.fillWidth: true
                spacing: Theme.space4

                PlainLabel {
                    objectName: "name"
                    // Its whole width (a layout rounds a fractional one down, which would
                    // shorten it), less only when the row lacks room.
                    Layout.preferredWidth: Math.ceil(implicitWidth)
                    Layout.minimumWidth: 0
                    text: row.name
                    size: Theme.calloutSize
                    weight: Font.DemiBold
                    lineSpacing: Theme.calloutLine
                    maximumLineCount: 1
                    elide: Text.ElideRight
                }
                PlainLabel {
                    objectName: "browser"
                    text: row.browserName
                    size: Theme.footnoteSize
                    lineSpacing: Theme.footnoteLine
                    color: Theme.muted
                    maximumLineCount: 1
                }
                Item {
                    Layout.fillWidth: true
                }
                // The rare badges are made only when they show: rows are made at each keystroke.
                Loader {
                    active: row.failed
                    visible: active
                    sourceComponent: Badge {
                        objectName: "failedBadge"
                        status: qsTr("didn't open")
                    }
                }
                Badge {
                    objectName: "statusBadge"
                    status: row.status
                }
                Loader {
                    active: row.guess
                    visible: active
                    sourceComponent: Badge {
                        objectName: "guessBadge"
                        status: qsTr("guess")
                    }
                }
            }
            PlainLabel {
                objectName: "reasons"
                Layout.fillWidth: true
                Layout.topMargin: Theme.space1
                visible: row.reasons !== ""
                text: row.reasons
                size: 12
                lineSpacing: 16.5
                color: Theme.text2
                wrapMode: Text.Wrap
            }
            RowLayout {
                Layout.fillWidth: true
                Layout.topMargin: 3
                visible: row.address !== ""
                spacing: Theme.space2

                Icon {
                    name: "globe"
                    size: 12
                    stroke: 1.7
                    color: Theme.muted
                }
                PlainLabel {
                    objectName: "address"
                    Layout.fillWidth: true
                    text: row.address
                    size: Theme.captionSize
                    lineSpacing: Theme.captionLine
                    color: Theme.muted
                    maximumLineCount: 1
                    elide: Text.ElideMiddle
                }
            }
        }
    }
}
