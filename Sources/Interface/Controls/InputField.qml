import QtQuick
import QtQuick.Controls.Basic
import Brevanto

// A one-line text field. Its name is its label, else its placeholder; the placeholder is shown
// as plain text (Basic's own would read markup).
TextField {
    id: control

    property string label
    property string placeholder
    // The text's pixel size, the placeholder's too.
    property real size: 13

    color: Theme.text
    font.family: Theme.family
    font.pixelSize: size
    selectByMouse: true
    Accessible.role: Accessible.EditableText
    Accessible.name: label !== "" ? label : placeholder
    Accessible.onPressAction: control.forceActiveFocus()

    // The theme's colours, not the style's palette, so the field follows the appearance in force.
    background: Rectangle {
        implicitWidth: 200
        implicitHeight: 28
        radius: Theme.radiusS
        color: Theme.card
        border.width: control.activeFocus ? 2 : 1
        border.color: control.activeFocus ? Theme.accent : Theme.border
    }

    PlainLabel {
        x: control.leftPadding
        y: control.topPadding
        width: control.width - control.leftPadding - control.rightPadding
        height: control.height - control.topPadding - control.bottomPadding
        text: control.placeholder
        visible: control.text === "" && control.preeditText === ""
        color: Theme.muted
        size: control.size
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        Accessible.ignored: true
    }
}
