/*
 * Lists the ordinary windows front to back and asks for one to go below another. The free
 * functions hold no window data: each call goes to the system that current() gives and starts from
 * a fresh list. That system is the one last put in place by setSystem(), or one that lists nothing
 * and moves nothing.
 */
#include "Platform/WindowOrder.h"

#include "Platform/Replacement.h"
#include "Platform/X11Display.h"

#include <QCoreApplication>

#include <algorithm>

namespace WindowOrder {
namespace {

Replacement<System> replacement;

class NoWindows : public System {
public:
    std::vector<ScreenWindow> onScreen() override { return {}; }
    void orderBelow(qint64, qint64) override {}
};

class X11Order : public System {
public:
    explicit X11Order(std::unique_ptr<X11Display> display) : display_(std::move(display)) {}

    std::vector<ScreenWindow> onScreen() override {
        if (!display_ || display_->broken())
            return {};
        const quint32 normal = display_->atom("_NET_WM_WINDOW_TYPE_NORMAL");
        const quint32 dialog = display_->atom("_NET_WM_WINDOW_TYPE_DIALOG");
        const quint32 above = display_->atom("_NET_WM_STATE_ABOVE");
        const quint32 below = display_->atom("_NET_WM_STATE_BELOW");
        std::vector<quint32> stacking = display_->items(display_->root(), "_NET_CLIENT_LIST_STACKING");
        // The window manager lists them bottom to top.
        std::reverse(stacking.begin(), stacking.end());
        std::vector<ScreenWindow> windows;
        for (const quint32 window : stacking) {
            // The window manager's list also names windows that are not showing, such as minimised
            // ones.
            if (!display_->viewable(window))
                continue;
            // A managed window without a type is a normal one.
            const std::vector<quint32> types = display_->items(window, "_NET_WM_WINDOW_TYPE");
            // Types are listed in order of preference, so only the first decides: a dock that also
            // names the normal type is left out.
            if (!types.empty() && types.front() != normal && types.front() != dialog)
                continue;
            const std::vector<quint32> state = display_->items(window, "_NET_WM_STATE");
            // The window manager keeps these in layers of their own, so their place says nothing
            // about the order among ordinary windows.
            if (std::find(state.begin(), state.end(), above) != state.end()
                || std::find(state.begin(), state.end(), below) != state.end())
                continue;
            windows.push_back({qint64(window), display_->pid(window).value_or(0)});
        }
        return windows;
    }

    void orderBelow(qint64 window, qint64 sibling) override {
        if (!display_ || display_->broken())
            return;
        // Source 2 (a pager): window managers honour it where they may ignore an application's.
        constexpr quint32 pager = 2;
        constexpr quint32 belowSibling = 1;
        // The window to move is the subject of the message; the data holds the source, the sibling
        // and the stacking mode, in that order.
        display_->sendToRoot(quint32(window), "_NET_RESTACK_WINDOW", {pager, quint32(sibling), belowSibling});
    }

private:
    std::unique_ptr<X11Display> display_;
};

}

std::shared_ptr<System> x11(const QString& display) {
    // The choice is made once: a display that cannot be opened now gives a system that stays
    // empty, and only another call tries again.
    if (auto opened = X11Display::open(display))
        return std::make_shared<X11Order>(std::move(opened));
    return std::make_shared<NoWindows>();
}

std::shared_ptr<System> current() {
    if (auto system = replacement.get())
        return system;
    static const std::shared_ptr<System> none = std::make_shared<NoWindows>();
    return none;
}

void setSystem(std::shared_ptr<System> system) {
    replacement.set(std::move(system));
}

std::vector<qint64> onScreen() {
    std::vector<qint64> numbers;
    for (const ScreenWindow& window : current()->onScreen())
        numbers.push_back(window.number);
    return numbers;
}

std::optional<qint64> front(qint64 pid) {
    for (const ScreenWindow& window : current()->onScreen()) {
        // Zero is no window number, so such an entry is passed over and the search goes on.
        if (window.owner == pid && window.number != 0)
            return window.number;
    }
    return std::nullopt;
}

std::vector<Behind> inFront(const std::vector<qint64>& windows) {
    // One list serves all the windows asked about, so the answers agree with each other even if
    // the order changes meanwhile.
    const std::vector<ScreenWindow> screen = current()->onScreen();
    const qint64 own = QCoreApplication::applicationPid();
    std::vector<Behind> found;
    for (const qint64 window : windows) {
        const auto at = std::find_if(screen.begin(), screen.end(),
                                     [window](const ScreenWindow& on) { return on.number == window; });
        // Walks from the window towards the front and stops at the first foreign owner. With 5
        // (another's), 7 and 8 (ours) front to back, asking for 8 passes 7 and gives {8, 5};
        // asking for 5 gives nothing. An owner of 0 differs from our process and so counts as
        // foreign.
        for (auto before = at; at != screen.end() && before != screen.begin();) {
            --before;
            if (before->owner != own) {
                found.push_back({window, before->number});
                break;
            }
        }
    }
    return found;
}

void orderBelow(qint64 window, qint64 sibling) {
    current()->orderBelow(window, sibling);
}

}
