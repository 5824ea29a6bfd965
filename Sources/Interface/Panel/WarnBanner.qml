import QtQuick
import Brevanto

// The problem banner above the search field while the store has a problem and an index exists.
// Its message and fix-it buttons are still to come; it keeps their place.
Item {
    objectName: "WarnBanner"

    required property StoreModel store

    // A failed open is offered again through the panel's open action.
    signal retry(choice: choiceValue)

    implicitHeight: 80
}
