import QtQuick

// The pointing hand while the pointer is over the item it is put in; the arrow again after.
HoverHandler {
    cursorShape: Qt.PointingHandCursor
}
