import QtQuick
import Brevanto

// The setup's last page: what setup covered, each row "Done" or where in the settings it can be
// done later. It only reads the setup's state, which the re-check renews every second.
Column {
    id: page

    property SetupModel setup

    SettingsGroup {
        objectName: "summary"
        width: page.width
        note: qsTr("Anything not done yet is in Settings whenever you want it.")

        Repeater {
            model: page.setup ? page.setup.summary : []

            SettingsRow {
                id: row

                required property var modelData

                objectName: "status " + modelData.label
                label: modelData.label
                divider: modelData.divider

                Item {
                    width: row.modelData.ok ? done.implicitWidth : notYet.implicitWidth
                    height: row.modelData.ok ? done.implicitHeight : notYet.implicitHeight

                    OkLine {
                        id: done
                        visible: row.modelData.ok
                        text: row.modelData.text
                    }
                    PlainLabel {
                        id: notYet
                        visible: !row.modelData.ok
                        text: row.modelData.text
                        size: Theme.bodySize
                        lineSpacing: Theme.bodyLine
                        color: Theme.text2
                    }
                }
            }
        }
    }
}
