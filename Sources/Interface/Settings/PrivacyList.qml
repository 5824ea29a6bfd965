pragma ComponentBehavior: Bound

import QtQuick
import Brevanto

// One list of the Privacy tab: a titled card with a row per (title, description) pair of
// `entries`, each led by `icon` in `tone`.
SettingsGroup {
    id: list

    property var entries: []
    property string icon
    property color tone

    Repeater {
        model: list.entries

        Item {
            id: row

            required property var modelData
            required property int index

            width: list.width
            implicitHeight: Math.max(2 + 16, texts.implicitHeight) + 20
            height: implicitHeight

            Rectangle {
                visible: row.index > 0
                width: parent.width
                height: 1
                color: Theme.border
            }
            Icon {
                x: 12
                y: 10 + 2
                name: list.icon
                size: 16
                stroke: 1.7
                color: list.tone
            }
            Column {
                id: texts
                x: 12 + 16 + 12
                y: 10
                width: Math.max(0, row.width - x - 12)
                spacing: Theme.space1

                PlainLabel {
                    width: texts.width
                    text: row.modelData[0]
                    size: Theme.bodySize
                    lineSpacing: Theme.bodyLine
                    wrapMode: Text.Wrap
                }
                PlainLabel {
                    width: texts.width
                    text: row.modelData[1]
                    size: Theme.captionSize
                    lineSpacing: Theme.captionLine
                    color: Theme.text2
                    wrapMode: Text.Wrap
                }
            }
        }
    }
}
