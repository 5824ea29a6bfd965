import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Brevanto

// A toast card's button: its text (with an icon and a key before and after it when given) on a
// translucent white pill that brightens under the pointer. Its name is its text and its help
// the hint; an assistive application's press, Space and Return run it like a click.
AbstractButton {
    id: control

    property string iconName
    property string keyText
    property string hint
    property string tip

    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    focusPolicy: Qt.StrongFocus
    leftPadding: Theme.space5
    rightPadding: Theme.space5
    topPadding: Theme.space2
    bottomPadding: Theme.space2
    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.description: hint
    Accessible.onPressAction: if (control.enabled) control.clicked()
    Keys.onReturnPressed: if (control.enabled) control.clicked()
    Keys.onEnterPressed: if (control.enabled) control.clicked()

    // A narrowed button cuts its text, never the icon or the key.
    contentItem: RowLayout {
        spacing: Theme.space3

        Icon {
            visible: control.iconName !== ""
            Layout.preferredWidth: 14
            Layout.preferredHeight: 14
            name: control.iconName
            size: 14
            stroke: 1.7
            color: "white"
        }
        PlainLabel {
            objectName: "pillText"
            Layout.fillWidth: true
            Layout.maximumWidth: implicitWidth
            text: control.text
            size: Theme.footnoteSize
            weight: Font.DemiBold
            lineSpacing: Theme.footnoteLine
            color: "white"
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        PlainLabel {
            objectName: "pillKey"
            visible: control.keyText !== ""
            text: control.keyText
            size: Theme.footnoteSize
            lineSpacing: Theme.footnoteLine
            color: "white"
            opacity: 0.8
        }
    }
    background: Rectangle {
        objectName: "pill"
        radius: Theme.radiusM
        antialiasing: true
        color: Qt.rgba(1, 1, 1, control.hovered ? 0.25 : 0.15)
        border.color: control.visualFocus ? "white" : "transparent"
    }

    HandCursor {}
    TipPopup {
        text: control.tip
        visible: control.hovered && control.tip !== ""
    }
}
