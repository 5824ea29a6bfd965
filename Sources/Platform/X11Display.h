#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

struct xcb_connection_t;

// One connection of our own to an X display, for reading the window manager's EWMH properties on
// the root and on client windows and for sending it requests. Made only when the display answers;
// a connection that broke later answers nothing. Main thread only.
class X11Display {
public:
    // Connects to the display by name (empty: $DISPLAY); nothing when there is none or it refuses.
    static std::unique_ptr<X11Display> open(const QString& name = {});
    ~X11Display();
    X11Display(const X11Display&) = delete;
    X11Display& operator=(const X11Display&) = delete;

    xcb_connection_t* connection() const { return connection_; }
    quint32 root() const { return root_; }
    bool broken() const;
    int fileDescriptor() const;

    // The atom of a name, interned once.
    quint32 atom(const char* name);
    // A property of 32-bit items (CARDINAL, WINDOW, ATOM); empty when missing or of another format.
    std::vector<quint32> items(quint32 window, const char* property);
    // The window's _NET_WM_PID; none when it names none.
    std::optional<qint64> pid(quint32 window);
    // WM_CLASS: instance and class; empty when missing.
    QStringList wmClass(quint32 window);
    // Whether the window is mapped and all its ancestors are.
    bool viewable(quint32 window);
    // Whether a compositing manager runs on the display's screen (someone owns _NET_WM_CM_Sn):
    // without one, what a window leaves clear shows black.
    bool compositing();
    // Gives a viewable window the input focus, stamped with the server's current time: a focus
    // change the window manager made a moment earlier cannot outrank it, as it can a request
    // stamped with the last event a client saw.
    void focus(quint32 window);
    // Sends a client message about the window to the root, as the EWMH asks of pagers and clients.
    void sendToRoot(quint32 window, const char* type, const std::vector<quint32>& data);

private:
    X11Display(xcb_connection_t* connection, quint32 root, int screen);

    xcb_connection_t* connection_;
    quint32 root_;
    int screen_;
    std::vector<std::pair<QByteArray, quint32>> atoms_;
};
