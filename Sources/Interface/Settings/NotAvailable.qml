import QtQuick
import Brevanto

// Where a setting asks for a facility this system lacks (scripting or driving other apps'
// windows, another browser's own settings, a full-disk permission page, a search index, keeping
// windows out of captures), this stands in place of the button that would ask for it.
PlainLabel {
    readonly property string message: qsTr("Not available on Linux.")

    text: message
    size: Theme.bodySize
    lineSpacing: Theme.bodyLine
    color: Theme.text2
}
