import QtQuick
import Brevanto

// The setup's Safari page: "On" once the Safari extension is reported on; otherwise the note, as
// nothing here opens Safari's settings.
Column {
    id: page

    property SetupModel setup
    readonly property bool on: setup !== null && setup.safariExtension

    SettingsGroup {
        width: page.width

        SettingsRow {
            objectName: "safariRow"
            label: qsTr("Turn it on in Safari")
            desc: page.on ? qsTr("It's on. To use it in another Safari profile: Safari › Settings › Profiles › the profile › Extensions.")
                          : qsTr("Safari's settings open at Extensions: tick Brevanto, then allow it on all websites.")

            Item {
                width: page.on ? safariOn.implicitWidth : safariOff.implicitWidth
                height: page.on ? safariOn.implicitHeight : safariOff.implicitHeight

                OkLine {
                    id: safariOn
                    objectName: "safariOn"
                    visible: page.on
                    text: qsTr("On")
                }
                NotAvailable {
                    id: safariOff
                    visible: !page.on
                }
            }
        }
    }
}
