import QtQuick
import Brevanto

// The panel's root view: the picker while the store picks a link and an index exists, the main
// panel otherwise, on the panel's background. It makes the one open action through which
// everything chosen in the panel opens, and takes the preferences' look as the identity of its
// whole content: a new look builds it anew, so that every colour is read again.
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
    readonly property real radius: 16

    // Opens a choice through the store without a toast, privately while Shift is held at this
    // moment, then closes the panel whatever the outcome (a failure shows later as the banner).
    function open(choice: choiceValue) {
        root.store.openChoice(choice, false, Keyboard.shiftHeld());
        root.dismiss();
    }

    // Shows the picker in place of the main panel.
    readonly property bool picking: store.mode === StoreModel.Pick && store.hasIndex

    implicitWidth: faces.count > 0 ? (faces.itemAt(0) as Item).implicitWidth : 0
    implicitHeight: faces.count > 0 ? (faces.itemAt(0) as Item).implicitHeight : 0

    // One face per look: a new look drops the content and builds it anew. The face reaches the
    // root by its id; the linter of Qt 6.4 follows an id into a component only in a file that
    // binds its components, which this Qt cannot make here: its check of names is left out for
    // the face.
    Repeater {
        id: faces

        model: [root.prefs.look]

        // qmllint disable unqualified
        Item {
            implicitWidth: root.picking ? picker.implicitWidth : main.implicitWidth
            implicitHeight: root.picking ? picker.implicitHeight : main.implicitHeight
            width: root.width
            height: root.height

            // No blur exists on the software renderer, and a translucent window without a
            // compositor shows black: the backdrop is always the solid one.
            Rectangle {
                objectName: "backdrop"
                anchors.fill: parent
                radius: root.radius
                antialiasing: true
                color: T.panelSolid
            }
            Rectangle {
                anchors.fill: parent
                radius: root.radius
                antialiasing: true
                color: T.panel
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
        // qmllint enable unqualified
    }
}
