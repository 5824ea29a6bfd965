import QtQuick

// Stands for a tab's pane until the pane exists.
Item {}
