#pragma once

#include <QObject>
#include <QPointer>
#include <QSocketNotifier>

#include <functional>
#include <memory>

class X11Display;

// Whether one of the program's own X windows is wholly covered by others, as the X server's
// visibility notices tell it on a connection of our own. Under a compositing manager every window
// is drawn off screen and the server never says one is covered; without an X display nothing is
// known. Either way it stays "not covered". Main thread only.
class WindowCover {
public:
    // Watches the window (an X window id) on the display named (empty: $DISPLAY).
    explicit WindowCover(quint32 window, const QString& display = {});
    ~WindowCover();
    WindowCover(const WindowCover&) = delete;
    WindowCover& operator=(const WindowCover&) = delete;

    bool covered() const { return covered_; }
    // Runs when the window becomes covered or shows again.
    std::function<void(bool covered)> changed;
    // Reads what the display sent; with an application object this runs as the notices arrive.
    void dispatch();

private:
    std::unique_ptr<X11Display> display_;
    QPointer<QSocketNotifier> reader_;
    quint32 window_ = 0;
    bool covered_ = false;
};
