import QtQuick
import Brevanto

// Stands for a tab's pane until the pane exists.
Item {
    property SettingsModel settings
    property bool measuring: false
}
