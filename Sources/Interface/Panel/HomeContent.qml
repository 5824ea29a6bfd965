import QtQuick
import Brevanto

// The home view below the search field while nothing is typed: the copied link, the focused
// profile's heading and its top sites are still to come.
Item {
    objectName: "HomeContent"

    required property StoreModel store

    // A site or the copied link was chosen: the panel's open action takes its choice.
    signal open(choice: choiceValue)
}
