import QtQuick
import Brevanto

// The focused profile's five most visited sites, asked of the store's index each time it is
// replaced or the profile changes, one row each with a divider between; a click opens the site's
// address in the profile. Without sites, a line says there is no history.
Column {
    id: list

    required property StoreModel store
    property profileValue profile

    // A site was chosen: the panel's open action takes its choice.
    signal open(choice: choiceValue)

    // Reading hasIndex ties the list to every new index.
    readonly property var sites: store.hasIndex ? store.topSites(profile, 5) : []

    // The rows reach the list by its id; the linter of Qt 6.4 follows an id into a repeated
    // component only in a file that binds its components, which this Qt cannot make here: its
    // check of names is left out for the rows.
    // qmllint disable unqualified
    Repeater {
        model: list.sites

        Column {
            id: entry

            required property int index
            required property var modelData

            width: list.width

            Rectangle {
                x: 10
                width: parent.width - 20
                height: 1
                visible: entry.index > 0
                color: Theme.border
            }
            SiteRow {
                width: parent.width
                site: entry.modelData.site
                visits: entry.modelData.visits
                onClicked: list.open(list.store.choiceFor(list.profile, entry.modelData.url))
            }
        }
    }
    // qmllint enable unqualified

    PlainLabel {
        objectName: "noHistory"
        x: 4
        width: parent.width - 8
        visible: list.sites.length === 0
        text: qsTr("No history in this profile yet.")
        size: Theme.footnoteSize
        lineSpacing: Theme.footnoteLine
        color: Theme.text2
    }
}
