import QtQuick
import Brevanto

// The opened-in card: which profile a link went to and why, and, when there is a link, the
// button (and Ctrl+Z while the card has the keyboard) that takes it back. `source` is "" (not
// known), "app" (`sourceName`, with its icon `sourceIcon` when there is one) or "copied".
ToastCard {
    id: view

    property profileValue profile
    property string why
    property string source
    property string sourceName
    property url sourceIcon
    property bool hasLink
    readonly property var detail: ToastTexts.detail(profile, why, source, sourceName)

    signal undo()

    color: Theme.profileTint(profile, Theme.toastFace)

    Shortcut {
        sequence: "Ctrl+Z"
        enabled: view.hasLink
        onActivated: view.undo()
    }

    Item {
        width: parent.width
        height: Math.max(36, texts.height, undoButton.visible ? undoButton.height : 0)

        CardAvatar {
            anchors.verticalCenter: parent.verticalCenter
            name: view.profile.name
        }

        Column {
            id: texts
            x: 48
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - x - (undoButton.visible ? undoButton.width + 12 : 0)

            PlainLabel {
                objectName: "title"
                width: parent.width
                text: qsTr("Opened in %1").arg(view.profile.name)
                size: Theme.calloutSize
                weight: Font.DemiBold
                lineSpacing: Theme.calloutLine
                color: "white"
                elide: Text.ElideRight
                maximumLineCount: 1
            }

            Item {
                width: parent.width
                height: detailLabel.height

                // The glyph's bottom sits 3 below the text's first baseline.
                Image {
                    id: appIcon
                    objectName: "appIcon"
                    visible: view.source === "app" && status === Image.Ready
                    y: detailLabel.baselineOffset + 3 - height
                    width: 14
                    height: 14
                    sourceSize.width: 28
                    sourceSize.height: 28
                    source: view.sourceIcon
                    fillMode: Image.Stretch
                    smooth: true
                    Accessible.ignored: true
                }
                Icon {
                    id: clipIcon
                    objectName: "clipIcon"
                    visible: view.source === "copied"
                    y: detailLabel.baselineOffset + 3 - height
                    name: "clip"
                    size: 12
                    stroke: 1.7
                    color: "white"
                    opacity: 0.85
                }
                RunsLabel {
                    id: detailLabel
                    objectName: "detail"
                    x: appIcon.visible ? appIcon.width + 5 : clipIcon.visible ? clipIcon.width + 5 : 0
                    width: parent.width - x
                    runs: view.detail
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

        PillButton {
            id: undoButton
            objectName: "undo"
            visible: view.hasLink
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: ToastTexts.undoLabel(view.profile)
            iconName: "undo"
            keyText: ToastTexts.undoKey()
            hint: ToastTexts.undoHint()
            onClicked: view.undo()
        }
    }
}
