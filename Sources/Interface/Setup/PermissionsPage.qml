import QtQuick
import Brevanto

// The setup's first page: Full Disk Access, then the default-browser role, each in a step card
// that is current until its step is done. Nothing here grants folder access, so the note stands
// where the button to the system's settings would be.
Column {
    id: page

    property SetupModel setup
    readonly property bool diskAccess: setup !== null && setup.diskAccess
    readonly property bool isDefault: setup !== null && setup.isDefault

    spacing: Theme.space8

    StepCard {
        objectName: "diskCard"
        width: page.width
        active: !page.diskAccess

        PermissionStep {
            objectName: "diskStep"
            n: 1
            done: page.diskAccess
            active: !page.diskAccess
            title: qsTr("Let Brevanto read browser history")
            // With no profile found there is no history to use yet.
            doneText: page.setup !== null && page.setup.noProfiles
                      ? qsTr("Brevanto can read browser history. Picks use it once a browser profile is found.")
                      : qsTr("Your browsers' history can be read. Picks now use your history and sign-ins.")
            desc: qsTr("To know which profile you use for each site, it reads your browsers' history and cookie names on this computer. Nothing is uploaded.")

            NotAvailable {
                objectName: "noDiskSettings"
            }
        }
    }
    StepCard {
        objectName: "defaultCard"
        width: page.width
        active: page.diskAccess && !page.isDefault

        PermissionStep {
            objectName: "defaultStep"
            n: 2
            done: page.isDefault
            active: page.diskAccess && !page.isDefault
            title: qsTr("Send clicked links here")
            doneText: qsTr("Brevanto is your default browser.")
            desc: qsTr("Make Brevanto your default browser so links from Slack, Thunderbird and everywhere else open in the right profile.")

            SetupButton {
                objectName: "makeDefault"
                icon: "globe"
                text: qsTr("Set as default browser")
                primary: page.diskAccess
                onClicked: page.setup.makeDefaultBrowser()
            }
        }
    }
}
