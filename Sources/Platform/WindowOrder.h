#pragma once

#include <QString>

#include <memory>
#include <optional>
#include <vector>

// The stacking order of the ordinary windows on screen, and moving one of ours just below another
// application's window. On X11 it is the window manager's EWMH list on a connection of our own:
// _NET_CLIENT_LIST_STACKING front to back, keeping the viewable normal and dialog windows that are
// kept neither above nor below the others, each with the process its _NET_WM_PID names; a window
// goes below another by a _NET_RESTACK_WINDOW request to the root. Without an X display (Wayland,
// offscreen) the lists are empty and nothing moves. Main thread only; tests put a recording
// system in its place.
namespace WindowOrder {

struct ScreenWindow {
    qint64 number = 0;
    qint64 owner = 0;   // process identifier; 0 when the window names none
    bool operator==(const ScreenWindow&) const = default;
};

class System {
public:
    virtual ~System() = default;
    // The ordinary windows on screen, front to back.
    virtual std::vector<ScreenWindow> onScreen() = 0;
    // Moves window just below sibling.
    virtual void orderBelow(qint64 window, qint64 sibling) = 0;
};

// The EWMH list of an X display (empty name: $DISPLAY); a system that sees nothing when the display
// cannot be had.
std::shared_ptr<System> x11(const QString& display = {});

// The system in use: one that sees nothing, until the application or a test sets another.
std::shared_ptr<System> current();
// Puts a system in place for the process; an empty pointer restores the one that sees nothing.
void setSystem(std::shared_ptr<System> system = {});

// The numbers of the ordinary windows on screen, front to back.
std::vector<qint64> onScreen();
// The first ordinary window, front to back, of the process; none when it has none on screen.
std::optional<qint64> front(qint64 pid);

// A window of ours and the nearest window of another application in front of it.
struct Behind {
    qint64 window = 0;
    qint64 under = 0;
    bool operator==(const Behind&) const = default;
};
// For each of the windows, in order, that is on screen and not frontmost: the first window in
// front of it, going forward, that is not one of this process's own. A window with nothing but
// our own in front of it, or not on screen, gets no entry.
std::vector<Behind> inFront(const std::vector<qint64>& windows);

// Moves window just below sibling.
void orderBelow(qint64 window, qint64 sibling);

}
