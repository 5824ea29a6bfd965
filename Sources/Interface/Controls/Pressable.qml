import QtQuick
import Brevanto

// A control built on a plain item, for the roles Qt's own controls will not report (a Qt control
// always reports the role of its type): Tab reaches it, and a click, Space, Return or an
// assistive application's press runs `clicked`. Its name is its text, else its tip.
Item {
    id: control

    property string text
    property string tip
    readonly property bool hovered: hover.hovered
    readonly property bool down: tap.pressed

    signal clicked()

    function press() {
        if (enabled)
            clicked();
    }

    // Pressed and gone (its step done, its page left), it hands the keyboard on to the next control.
    onVisibleChanged: {
        if (control.visible || !control.activeFocus)
            return;
        const next = control.nextItemInFocusChain(true);
        if (next !== null && next !== control)
            next.forceActiveFocus(Qt.TabFocusReason);
    }

    activeFocusOnTab: true
    Accessible.name: text !== "" ? text : tip
    Accessible.focusable: true
    Accessible.focused: activeFocus
    Accessible.onPressAction: control.press()
    Keys.onSpacePressed: control.press()
    Keys.onReturnPressed: control.press()
    Keys.onEnterPressed: control.press()

    HoverHandler {
        id: hover
    }
    TapHandler {
        id: tap
        onTapped: control.press()
    }
    TipPopup {
        text: control.tip
        visible: control.hovered && control.tip !== ""
    }
}
