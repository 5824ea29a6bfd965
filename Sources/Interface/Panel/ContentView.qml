import QtQuick
import Brevanto

// The panel's root view: the picker while the store picks a link and an index exists, the main
// panel otherwise, on the panel's background. It makes the one open action through which
// everything chosen in the panel opens. A new look keeps the content, its scroll positions and
// its focus: every colour follows the theme by binding.
//
// Its owner gives it the store and the preferences and connects dismiss (order the panel out),
// openSettings (show the settings window), saveHelper (ask where to save the helper script) and
// quit (end the application).
Item {
    id: root

    objectName: "ContentView"

    required property StoreModel store
    required property PrefsModel prefs

    signal dismiss()
    signal openSettings()
    signal saveHelper()
    signal quit()

    // The panel frame's corner radius. Qt Quick clips to rectangles only, so the background
    // rounds its own corners.
    readonly property real radius: Theme.radiusXl

    // Opens a choice through the store without a toast, privately while Shift is held at this
    // moment, then closes the panel whatever the outcome (a failure shows later as the banner).
    function open(choice: choiceValue) {
        root.store.openChoice(choice, false, Keyboard.shiftHeld());
        root.dismiss();
    }

    // Shows the picker in place of the main panel.
    readonly property bool picking: store.mode === StoreModel.Pick && store.hasIndex

    implicitWidth: picking ? picker.implicitWidth : main.implicitWidth
    implicitHeight: picking ? picker.implicitHeight : main.implicitHeight

    // No blur exists on the software renderer, and a translucent window without a compositor
    // shows black: the backdrop is always the solid one.
    Rectangle {
        objectName: "backdrop"
        anchors.fill: parent
        radius: root.radius
        antialiasing: true
        color: Theme.panelSolid
    }
    Rectangle {
        anchors.fill: parent
        radius: root.radius
        antialiasing: true
        color: Theme.panel
    }
    MainPanel {
        id: main

        objectName: "MainPanel"
        anchors.fill: parent
        visible: !root.picking
        store: root.store
        prefs: root.prefs
        onDismiss: root.dismiss()
        onOpenSettings: root.openSettings()
        onOpen: choice => root.open(choice)
        onSaveHelper: root.saveHelper()
        onQuit: root.quit()
    }
    PickerDialog {
        id: picker

        anchors.fill: parent
        visible: root.picking
        store: root.store
        url: root.store.pickUrl
        onOpen: choice => root.open(choice)
        onDismiss: root.dismiss()
    }
}
