import QtQuick
import Brevanto

// The setup's second page: the two optional permissions that make opening a link smoother.
// Neither can be asked for here, so each row shows the note where its "Allow" would be, or
// "Allowed" when the system reports it. The automation row shows only with a Chromium-family
// browser in the index.
Column {
    id: page

    property SetupModel setup
    readonly property bool hasChromium: setup !== null && setup.chromium.length > 0

    SettingsGroup {
        objectName: "browserRows"
        width: page.width

        SettingsRow {
            objectName: "controlChrome"
            visible: page.hasChromium
            label: qsTr("Control Chrome")
            desc: page.setup && (page.setup.mayScript || page.setup.runningChromium.length > 0)
                ? qsTr("Brings the window with the link forward, switches to a tab that's already open, and reads the tab to move. Chrome and other Chromium browsers ask once.")
                : qsTr("Open Chrome (or another Chromium browser) first: macOS can only ask about a browser that's running.")

            Item {
                width: page.setup && page.setup.mayScript ? scriptAllowed.implicitWidth : noScript.implicitWidth
                height: page.setup && page.setup.mayScript ? scriptAllowed.implicitHeight : noScript.implicitHeight

                OkLine {
                    id: scriptAllowed
                    visible: page.setup !== null && page.setup.mayScript
                    text: qsTr("Allowed")
                }
                NotAvailable {
                    id: noScript
                    visible: !scriptAllowed.visible
                }
            }
        }
        SettingsRow {
            objectName: "accessibility"
            label: qsTr("Accessibility")
            desc: page.setup ? page.setup.accessibilityText : ""
            divider: page.hasChromium

            Item {
                width: page.setup && page.setup.mayClick ? clickAllowed.implicitWidth : noClick.implicitWidth
                height: page.setup && page.setup.mayClick ? clickAllowed.implicitHeight : noClick.implicitHeight

                OkLine {
                    id: clickAllowed
                    visible: page.setup !== null && page.setup.mayClick
                    text: qsTr("Allowed")
                }
                NotAvailable {
                    id: noClick
                    visible: !clickAllowed.visible
                }
            }
        }
    }
}
