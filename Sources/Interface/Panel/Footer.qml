import QtQuick
import Brevanto

// The panel's footer, the bottom strip of the right-hand column, its outer corner rounded to the
// panel's. The last link's account, the routing switch, Settings and the More menu are still to
// come; it keeps their place and look.
Item {
    objectName: "Footer"

    required property StoreModel store

    signal openSettings()

    implicitHeight: 66

    RoundedFill {
        anchors.fill: parent
        roundLeft: false
        roundTop: false
        color: Qt.rgba(T.raised.r, T.raised.g, T.raised.b, T.raised.a * 0.6)
    }
    Rectangle {
        width: parent.width
        height: 1
        color: T.border
    }
}
