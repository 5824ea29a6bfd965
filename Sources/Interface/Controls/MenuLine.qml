import QtQuick
import QtQuick.Controls.Basic
import Brevanto

// The line between groups of a pop-up menu's entries: a separator to assistive applications,
// never an entry.
MenuSeparator {
    topPadding: Theme.space2
    bottomPadding: Theme.space2
    leftPadding: Theme.space4
    rightPadding: Theme.space4

    contentItem: Rectangle {
        implicitWidth: 180
        implicitHeight: 1
        color: Theme.border
    }
}
