import QtQuick

// The panel's root view: search, home and the picker for one link.
Item {
    objectName: "ContentView"
}
