import QtQuick
import QtQuick.Controls.Basic

// The vertical scroll bar of a scrolling area (set as its `ScrollBar.vertical`): drawn, and there
// for assistive applications, only while the content is taller than the view (half a point is
// rounding, not content). `name` says what scrolls.
ScrollBar {
    id: bar

    property string name
    readonly property Flickable area: parent as Flickable

    policy: area !== null && area.contentHeight > area.height + 0.5 ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
    Accessible.name: name
}
