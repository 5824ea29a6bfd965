/*
 * Keeps the settings and setup windows from covering the user's other windows when a link
 * activates the application. After we go to the back, noteOrder() records in behind_ which window
 * each of ours lies under. An activation that is not our own or a click hides those windows into
 * tucked_. If a link arrives within a second, on either side of the activation, putWindowsBack()
 * restores them lower in the stack; otherwise a timer shows them in front again. Whichever of the
 * two takes tucked_ first leaves it empty for the other.
 */
#include "Shell/AppDelegate.h"

#include "Diagnostics/Timing.h"
#include "Platform/AppNotices.h"
#include "Platform/Clock.h"
#include "Platform/MainQueue.h"
#include "Platform/WindowOrder.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QWindow>

#include <algorithm>

namespace {

// Seconds after start in which neither an activation nor a link moves a window.
constexpr double settleTime = 3;
// An activation and a link this close, in either order, belong together.
constexpr double together = 1;

template <typename List>
QString listed(const List& items) {
    QStringList parts;
    for (const auto& item : items)
        parts << QString::number(item);
    return u'[' + parts.join(QStringLiteral(", ")) + u']';
}

QString quoted(const QStringList& texts) {
    QStringList parts;
    for (const QString& text : texts)
        parts << u'"' + text + u'"';
    return u'[' + parts.join(QStringLiteral(", ")) + u']';
}

// The bound keeps the end iterator inside a short list: 3 numbers give 3, 12 give the first 8.
std::vector<qint64> firstEight(const std::vector<qint64>& numbers) {
    return {numbers.begin(), numbers.begin() + std::min<std::size_t>(numbers.size(), 8)};
}

QString numberOr(std::optional<qint64> number) {
    return number ? QString::number(*number) : QStringLiteral("-");
}

bool contains(const std::vector<qint64>& numbers, qint64 number) {
    return std::find(numbers.begin(), numbers.end(), number) != numbers.end();
}

}

std::optional<qint64> AppDelegate::Window::number() const {
    QWindow* window = qWindow();
    // Asking a window that has none yet would make one.
    if (!window || !window->handle())
        return std::nullopt;
    return qint64(window->winId());
}

void AppDelegate::Window::orderOut() {
    if (QWindow* window = qWindow())
        window->hide();
}

void AppDelegate::Window::orderFront() {
    if (QWindow* window = qWindow()) {
        window->show();
        window->raise();
    }
}

bool AppDelegate::isActive() const {
    if (options_.active)
        return options_.active();
    return QGuiApplication::applicationState() == Qt::ApplicationActive;
}

// Compares addresses without dereferencing, so it can be asked about a pointer kept in behind_ or
// tucked_ after its window was let go. Ask it before using such a pointer.
bool AppDelegate::ours(const Window* window) const {
    return window && (window == settingsWindow_.get() || window == setupWindow_.get());
}

// Each window returned has a number, which noteOrder() relies on when it dereferences number().
// Tucked windows are hidden and so left out; putWindowsBack() adds them itself.
std::vector<AppDelegate::Window*> AppDelegate::ourWindows() const {
    std::vector<Window*> windows;
    for (Window* window : {settingsWindow_.get(), setupWindow_.get()}) {
        if (window && window->isVisible() && window->number())
            windows.push_back(window);
    }
    return windows;
}

void AppDelegate::otherBecameActive(const Activation::App& app) {
    // Kept as the fallback for putWindowsBack(), for a window whose noted neighbour is gone.
    previousApp_ = app.pid;
    Timing::line(QStringLiteral("order: ") + (app.name.isEmpty() ? QStringLiteral("?") : app.name)
                 + QStringLiteral(" came to the front"));
    noteOrder();
}

void AppDelegate::applicationDidResignActive() {
    Timing::line(QStringLiteral("order: we went to the back"));
    noteOrder();
}

void AppDelegate::noteOrder() {
    // The order is read half a second later, and not at all if we are active again by then:
    // behind_ then keeps the previous notes. Two calls close together do no harm, as each run
    // rebuilds behind_ from nothing.
    MainQueue::after(this, 0.5, [this] {
        if (isActive())
            return;
        std::vector<qint64> numbers;
        for (Window* window : ourWindows())
            numbers.push_back(*window->number());
        behind_.clear();
        QStringList noted;
        for (const WindowOrder::Behind& pair : WindowOrder::inFront(numbers)) {
            for (Window* window : ourWindows()) {
                if (window->number() == pair.window)
                    behind_.push_back({window, pair.under});
            }
            noted << QString::number(pair.window) + QStringLiteral(" under ") + QString::number(pair.under);
        }
        Timing::line(QStringLiteral("order: noted ") + quoted(noted) + QStringLiteral(", on screen ")
                     + listed(firstEight(WindowOrder::onScreen())));
    });
}

void AppDelegate::applicationWillBecomeActive() {
    const double now = Clock::now();
    const bool pressed =
        options_.buttonPressed ? options_.buttonPressed() : QGuiApplication::mouseButtons() != Qt::NoButton;
    // A click into a window of ours or on the icon is the user's own doing, as is what we show.
    if (now - startedAt_ <= settleTime || now - Activation::ownActivationAt() <= together || pressed)
        return;
    const std::vector<qint64> screen = WindowOrder::onScreen();
    tucked_.clear();
    // ours() comes first because the next test dereferences the pointer. A window whose noted
    // neighbour has left the screen stays visible. One window may have several entries in behind_,
    // hence the search for duplicates.
    for (const Behind& entry : behind_) {
        if (ours(entry.window) && entry.window->isVisible() && contains(screen, entry.under)
            && std::find(tucked_.begin(), tucked_.end(), entry.window) == tucked_.end())
            tucked_.push_back(entry.window);
    }
    if (tucked_.empty())
        return;
    std::vector<qint64> numbers;
    for (Window* window : tucked_) {
        // These numbers serve only the log, so 0 can stand for a window without one.
        numbers.push_back(window->number().value_or(0));
        window->orderOut();
    }
    Timing::line(QStringLiteral("order: tucked ") + listed(numbers));
    // With an activation at 10.0 s and a link at 10.4 s, putWindowsBack() has emptied tucked_
    // before this runs at 11.0 s, and it does nothing.
    MainQueue::after(this, together, [this, numbers] {
        if (tucked_.empty())
            return;
        Timing::line(QStringLiteral("order: no link, showing ") + listed(numbers) + QStringLiteral(" again"));
        const std::vector<Window*> hidden = std::exchange(tucked_, {});
        // The last first, so that the first ends in front.
        for (auto window = hidden.rbegin(); window != hidden.rend(); ++window) {
            // The window may have been closed during the wait.
            if (ours(*window))
                (*window)->orderFront();
        }
    });
}

void AppDelegate::applicationDidBecomeActive() {
    activeAt_ = Clock::now();
    // Before the first link there is no time since it to tell.
    Timing::line(linkAt_ == distantPast ? QStringLiteral("order: we came to the front before the first link")
                                        : QStringLiteral("order: we came to the front, %1 s after the last link")
                                              .arg(activeAt_ - linkAt_, 0, 'f', 2));
    // Covers a link that came first: one at 9.7 s and an activation at 10.0 s are 0.3 s apart.
    // linkArrived() covers the opposite order.
    if (activeAt_ - linkAt_ < together)
        putWindowsBack();
    emit AppNotices::center().becameActive();
}

void AppDelegate::linkArrived() {
    linkAt_ = Clock::now();
    Timing::line(activeAt_ == distantPast ? QStringLiteral("order: a link arrived before we first came to the front")
                                          : QStringLiteral("order: a link arrived, %1 s after we came to the front")
                                                .arg(linkAt_ - activeAt_, 0, 'f', 2));
    // With an activation a minute old, the link leaves our windows where they are.
    if (linkAt_ - activeAt_ < together)
        putWindowsBack();
}

void AppDelegate::putWindowsBack() {
    if (Clock::now() - startedAt_ <= settleTime)
        return;
    const std::vector<qint64> screen = WindowOrder::onScreen();
    const std::optional<qint64> previousFront = previousApp_ ? WindowOrder::front(*previousApp_) : std::nullopt;
    // Taking the list here also disarms the timer set in applicationWillBecomeActive().
    const std::vector<Window*> hidden = std::exchange(tucked_, {});
    std::vector<Window*> placing = ourWindows();
    for (Window* window : hidden) {
        if (ours(window))
            placing.push_back(window);
    }
    const QString onScreen = listed(firstEight(screen));
    for (Window* window : placing) {
        std::optional<qint64> noted;
        // Suppose window 12 was noted under 40. While 40 is on screen, 12 goes below it; once 40
        // is gone, 12 goes below the previous application's front window; with neither, it is not
        // reordered.
        const auto entry = std::find_if(behind_.begin(), behind_.end(),
                                        [window](const Behind& pair) { return pair.window == window; });
        if (entry != behind_.end() && contains(screen, entry->under))
            noted = entry->under;
        const std::optional<qint64> number = window->number();
        Timing::line(QStringLiteral("order: put ") + numberOr(number) + QStringLiteral(" back under ") + numberOr(noted)
                     + QStringLiteral(" (noted), else ") + numberOr(previousFront)
                     + QStringLiteral(" (front of the app before), on screen ") + onScreen);
        const bool wasHidden = std::find(hidden.begin(), hidden.end(), window) != hidden.end();
        const std::optional<qint64> sibling = noted ? noted : previousFront;
        // A hidden window is shown first: only a window on screen has a place in the stack.
        if (wasHidden)
            window->orderFront();
        if (number && sibling)
            WindowOrder::orderBelow(*number, *sibling);
    }
    // Only logs how the order turned out; it moves nothing.
    MainQueue::after(this, 0.5, [this] {
        Timing::line(QStringLiteral("order: 0.5 s later, on screen ") + listed(firstEight(WindowOrder::onScreen()))
                     + QStringLiteral(", active ") + (isActive() ? QStringLiteral("true") : QStringLiteral("false")));
    });
}
