#pragma once

#include <functional>
#include <optional>

class QEvent;
class QKeyEvent;

// The keys the settings and setup windows answer alike: Ctrl+W closes the window; Esc closes it
// once the focused item (an open menu, a recording shortcut) has let the press go; PageUp,
// PageDown, Home and End scroll the pane once the focused control (a text field's Home and End)
// has let them go. Main thread only.
namespace WindowKeys {

// How PageUp, PageDown, Home and End without modifiers scroll the pane: -1 and 1 a page up or
// down, -2 and 2 to its top or bottom; nothing for any other key.
std::optional<int> paging(const QKeyEvent& event);

struct Window {
    std::function<bool(QEvent*)> deliver{};   // the window's own handling, which offers the press to its items
    std::function<void()> close{};
    std::function<void(int by)> page{};   // none: the paging keys are the items' alone
};

// Handles a key press of the window's and says whether it did; any other press is the window's
// to handle as usual.
bool handle(QKeyEvent& key, const Window& window);

}
