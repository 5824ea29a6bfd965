import QtQuick
import Brevanto

// A card holding one check box whose label is two lines: `title` (also its name) and `desc`
// under it. It shows `checked` as the caller binds it and reports a click through `toggledTo`,
// then shows the caller's value again (a forced key keeps it). Marked for the preference `key`.
Rectangle {
    id: card

    property SettingsModel settings
    property string key
    property string title
    property string desc
    property bool checked
    // Shown off and disabled, for a facility this system lacks.
    property bool unavailable: false
    readonly property alias box: box

    signal toggledTo(bool on)

    implicitHeight: box.implicitHeight + 22
    radius: Theme.radiusM
    color: Theme.card
    border.color: Theme.border
    border.width: 1

    CheckButton {
        id: box
        objectName: card.objectName + "Box"
        x: 13
        y: 11
        width: card.width - 26
        padding: 0
        text: card.title
        Accessible.description: card.desc
        unavailable: card.unavailable
        checked: card.checked
        onToggled: {
            card.toggledTo(checked);
            checked = Qt.binding(() => card.checked);
        }

        contentItem: Column {
            leftPadding: box.indicator.width + box.spacing + 4
            spacing: Theme.space1

            PlainLabel {
                width: box.width - parent.leftPadding
                text: card.title
                size: Theme.bodySize
                lineSpacing: Theme.bodyLine
                color: box.enabled ? Theme.text : Theme.muted
                wrapMode: Text.Wrap
            }
            PlainLabel {
                width: box.width - parent.leftPadding
                text: card.desc
                size: Theme.captionSize
                lineSpacing: Theme.captionLine
                color: Theme.text2
                wrapMode: Text.Wrap
            }
        }
    }
    Managed {
        control: box
        settings: card.settings
        key: card.key
    }
}
