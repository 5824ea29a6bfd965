#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QString>
#include <QStringView>

#include <functional>
#include <memory>
#include <optional>

class X11Display;

// Which application is in front, and the notice that another one became active. In an X session
// the window manager's _NET_ACTIVE_WINDOW on the root says which window has the keyboard; that
// window's _NET_WM_PID and WM_CLASS say whose it is. A client names its own pid and class, so the
// answer serves to order windows and to aim the undo key, and grants nothing. Elsewhere nothing
// says which application is in front: there is none and no notice comes; tests put one in front
// and announce it.
namespace Activation {

// A running application as the activation notice names it.
struct App {
    std::optional<QString> bundleID;   // none for a program outside a bundle
    QString name;
    std::optional<QString> location;   // its bundle folder or desktop entry file
    qint64 pid = 0;
    bool operator==(const App&) const = default;
};

// The application a process runs as, when its program lies inside an X.app bundle: the bundle's
// identifier and name (its display name, else its name, else the folder's); none otherwise.
std::optional<App> bundleApp(qint64 pid);

// The application a process runs as: its bundle's (bundleApp), else the desktop entry of its
// program (RunningEntries): the identifier setDesktopIdentifier gives the entry's id, the entry's
// name, and the entry's file as its location (where its icon is found). None otherwise.
std::optional<App> runningApp(qint64 pid);

// Every running application, once per bundle or desktop entry, in the process table's order.
QList<App> runningApps();

// The application in front; none when it cannot be told. Main thread only while X11 is watched.
std::optional<App> frontmost();

// When the application last brought itself forward (a window of its own shown, the helper's save
// dialog), in seconds since 1970; 0 until then. The window order leaves such activations alone.
double ownActivationAt();
// Notes now as the application's own activation, just before it brings itself forward.
void noteOwnActivation();

// Announces each application that became active, on the thread that learned of it.
class Notifier : public QObject {
    Q_OBJECT
signals:
    void activated(const std::optional<Activation::App>& app);
};

// The process's one notifier.
Notifier& notifier();

// Puts the application in front (nothing: none again), and, when announce is set, announces it.
// From then on the X display is not asked.
void setFrontmostForTesting(std::optional<App> app = std::nullopt, bool announce = false);

// The bundle identifier of a desktop entry by its id; without one set, the id without ".desktop".
void setDesktopIdentifier(std::function<QString(QStringView desktopID)> identifier);

// The active window of one X display, watched on a connection of its own. Main thread only.
class X11Watch {
public:
    // Connects to the display (empty: $DISPLAY) and watches the root for a change of the active
    // window; connected() is false when the display cannot be had, and then it answers nothing.
    explicit X11Watch(const QString& display = {});
    ~X11Watch();
    X11Watch(const X11Watch&) = delete;
    X11Watch& operator=(const X11Watch&) = delete;

    bool connected() const { return display_ != nullptr; }
    // The application of the active window; our own windows are this application.
    std::optional<App> active();
    // Runs with the application each time another window becomes the active one.
    std::function<void(const std::optional<App>&)> changed;
    // Reads what the display sent; with an application object this runs as the events arrive.
    void dispatch();

private:
    std::unique_ptr<X11Display> display_;
    QPointer<QSocketNotifier> reader_;
    quint32 lastActive_ = 0;
};

// Watches the X display the application draws on (once): frontmost answers from it and notifier
// announces each change.
void watchX11();

}
