/*
 * Works out which application owns the active window and announces when that changes. A process is
 * tried first as a program inside a bundle, then through its desktop entry; a window that neither
 * explains falls back to its WM_CLASS names. frontmost answers from the display only after
 * watchX11 has connected and while no test has set an application; otherwise it returns the stored
 * one. The mutex covers that stored application, the testing flag and the watch pointer, while the
 * identifier function and the own-activation time lie outside it.
 */
#include "Platform/Activation.h"

#include "Platform/BuildInfo.h"
#include "Platform/Bundle.h"
#include "Platform/Clock.h"
#include "Platform/DesktopEntries.h"
#include "Platform/ProcessTable.h"
#include "Platform/RunningApps.h"
#include "Platform/RunningEntries.h"
#include "Platform/X11Display.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QSocketNotifier>

#include <xcb/xcb.h>

#include <cstdlib>
#include <mutex>

namespace Activation {
namespace {

std::mutex lock;
std::optional<App> front;
bool testing = false;
std::function<QString(QStringView)> desktopIdentifier;
// Set by watchX11 only once its connection stands, so non-null means there is a display to ask.
// The object belongs to the static in watchX11.
X11Watch* watching = nullptr;
double ownActivation = 0;

QString identifierOf(QStringView desktopID) {
    if (desktopIdentifier)
        return desktopIdentifier(desktopID);
    QStringView id = desktopID;
    if (id.endsWith(u".desktop"))
        id.chop(8);
    return id.toString();
}

std::optional<DesktopEntry> findEntry(const QStringList& wmClass) {
    const std::vector<DesktopEntry> entries = DesktopEntries::installed();
    // A StartupWMClass match on either name beats an id match on any. For {"navigator", "Firefox"}
    // the first pass tries Firefox and then navigator against every StartupWMClass, and only the
    // second pass looks at ids.
    for (const bool byClass : {true, false}) {
        // The class (second) names the application better than the instance (first).
        for (auto name = wmClass.crbegin(); name != wmClass.crend(); ++name) {
            for (const DesktopEntry& entry : entries) {
                QString id = entry.id;
                if (id.endsWith(QStringLiteral(".desktop")))
                    id.chop(8);
                const QString& key = byClass ? entry.startupWMClass : id;
                // An entry without a StartupWMClass has an empty key, which would otherwise match
                // an empty class name.
                if (!key.isEmpty() && key.compare(*name, Qt::CaseInsensitive) == 0)
                    return entry;
            }
        }
    }
    return std::nullopt;
}

// The desktop entry whose StartupWMClass, else whose id, is one of the window's class names.
// Reading every entry takes a while, so each class is looked up once a run.
std::optional<DesktopEntry> entryOf(const QStringList& wmClass) {
    static QHash<QString, std::optional<DesktopEntry>> known;
    const QString key = wmClass.join(u'\n');
    if (const auto found = known.constFind(key); found != known.constEnd())
        return *found;
    std::optional<DesktopEntry> entry = findEntry(wmClass);
    // Misses are stored too, so a class without an entry does not cause the entries to be read
    // again.
    known.insert(key, entry);
    return entry;
}

}

std::optional<App> bundleApp(qint64 pid) {
    const auto bundle = RunningApps::bundleOfProcess(pid);
    if (!bundle)
        return std::nullopt;
    // A bundle whose Info.plist cannot be read still counts: the empty map leaves the identifier
    // unset, and the name comes from the folder, "Foo" for Foo.app.
    const QVariantMap info = Bundle::infoDictionary(*bundle).value_or(QVariantMap());
    App app;
    const QString identifier = info.value(QStringLiteral("CFBundleIdentifier")).toString();
    if (!identifier.isEmpty())
        app.bundleID = identifier;
    app.name = info.value(QStringLiteral("CFBundleDisplayName")).toString();
    if (app.name.isEmpty())
        app.name = info.value(QStringLiteral("CFBundleName")).toString();
    if (app.name.isEmpty())
        app.name = QFileInfo(*bundle).completeBaseName();
    app.location = *bundle;
    app.pid = pid;
    return app;
}

namespace {

App desktopApp(const DesktopEntry& entry, qint64 pid) {
    App app;
    app.bundleID = identifierOf(entry.id);
    app.name = entry.name;
    app.location = entry.file;
    app.pid = pid;
    return app;
}

}

std::optional<App> runningApp(qint64 pid) {
    if (auto app = bundleApp(pid))
        return app;
    if (const auto entry = RunningEntries::entryOfProcess(pid))
        return desktopApp(*entry, pid);
    return std::nullopt;
}

QList<App> runningApps() {
    QList<App> apps;
    // Holds bundle folders and entry files alike. The first process found for a location supplies
    // the pid, and its later processes are dropped.
    QSet<QString> seen;
    for (const qint32 pid : ProcessTable::system().processes()) {
        std::optional<App> app = bundleApp(pid);
        if (app && app->location && !seen.contains(*app->location)) {
            seen.insert(*app->location);
            apps.append(std::move(*app));
        }
    }
    for (const auto& [pid, entry] : RunningEntries::processes()) {
        if (!seen.contains(entry.file)) {
            seen.insert(entry.file);
            apps.append(desktopApp(entry, pid));
        }
    }
    return apps;
}

std::optional<App> frontmost() {
    {
        // Held only for the decision, so that no thread waits on the mutex while the display is
        // being asked.
        std::lock_guard guard(lock);
        if (testing || !watching)
            return front;
    }
    return watching->active();
}

double ownActivationAt() {
    return ownActivation;
}

void noteOwnActivation() {
    ownActivation = Clock::now();
}

Notifier& notifier() {
    static Notifier instance;
    return instance;
}

void setFrontmostForTesting(std::optional<App> app, bool announce) {
    {
        std::lock_guard guard(lock);
        front = app;
        testing = true;
    }
    // Emitted after the mutex is released: a slot may call frontmost, which takes the same
    // non-recursive mutex.
    if (announce)
        emit notifier().activated(app);
}

void setDesktopIdentifier(std::function<QString(QStringView)> identifier) {
    desktopIdentifier = std::move(identifier);
}

X11Watch::X11Watch(const QString& display) : display_(X11Display::open(display)) {
    if (!display_)
        return;
    const quint32 mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    // The events are selected before the current window is read, so a change in between still
    // arrives as an event and is compared with lastActive_.
    xcb_change_window_attributes(display_->connection(), display_->root(), XCB_CW_EVENT_MASK, &mask);
    xcb_flush(display_->connection());
    const std::vector<quint32> now = display_->items(display_->root(), "_NET_ACTIVE_WINDOW");
    // 0 stands for no active window, here and in dispatch.
    lastActive_ = now.empty() ? 0 : now.front();
    // Without an application object there is no notifier, and changes are noticed only when
    // someone calls dispatch.
    if (QCoreApplication::instance()) {
        // The application owns it, so that it goes before the event loop does.
        reader_ = new QSocketNotifier(display_->fileDescriptor(), QSocketNotifier::Read, QCoreApplication::instance());
        QObject::connect(reader_, &QSocketNotifier::activated, reader_, [this] { dispatch(); });
    }
}

X11Watch::~X11Watch() {
    // The application may have deleted the notifier already; the QPointer is then null and the
    // delete does nothing. Otherwise it must go here, because its slot uses this object.
    delete reader_.data();
}

std::optional<App> X11Watch::active() {
    if (!display_ || display_->broken())
        return std::nullopt;
    const std::vector<quint32> windows = display_->items(display_->root(), "_NET_ACTIVE_WINDOW");
    if (windows.empty() || windows.front() == 0)
        return std::nullopt;
    const quint32 window = windows.front();
    const std::optional<qint64> pid = display_->pid(window);
    // Our own window is answered from the build's constants, without a bundle or desktop entry
    // lookup and so without a location.
    if (pid && *pid == QCoreApplication::applicationPid())
        return App{BuildInfo::bundleIdentifier, BuildInfo::name, std::nullopt, *pid};
    if (pid) {
        if (auto app = runningApp(*pid))
            return app;
    }
    const QStringList wmClass = display_->wmClass(window);
    // A pid alone is still worth an answer: with no class names the result carries just the pid
    // and an empty name.
    if (wmClass.isEmpty() && !pid)
        return std::nullopt;
    App app;
    app.pid = pid.value_or(0);
    if (const auto entry = entryOf(wmClass)) {
        app.bundleID = identifierOf(entry->id);
        app.name = entry->name;
        app.location = entry->file;
    } else if (!wmClass.isEmpty()) {
        // The class is the last of the names and serves as the name when no desktop entry matches.
        app.name = wmClass.constLast();
    }
    return app;
}

void X11Watch::dispatch() {
    if (!display_)
        return;
    if (display_->broken()) {
        // A broken connection can keep its descriptor readable, which would call dispatch over and
        // over.
        if (reader_)
            reader_->setEnabled(false);
        return;
    }
    const quint32 activeAtom = display_->atom("_NET_ACTIVE_WINDOW");
    bool moved = false;
    // Empties the queue before acting, so a burst of notices leads to one lookup. The mask 0x7f
    // strips the bit that marks events sent by another client, and xcb leaves each event for the
    // caller to free.
    while (xcb_generic_event_t* event = xcb_poll_for_event(display_->connection())) {
        if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
            const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
            moved = moved || (notify->window == display_->root() && notify->atom == activeAtom);
        }
        std::free(event);
    }
    if (!moved)
        return;
    // The notice says only that the property changed, not its value, so it is read afresh.
    const std::vector<quint32> now = display_->items(display_->root(), "_NET_ACTIVE_WINDOW");
    const quint32 active = now.empty() ? 0 : now.front();
    // The manager rewrites the property with the same window at times; only a change is news.
    if (active == lastActive_)
        return;
    lastActive_ = active;
    if (changed)
        changed(this->active());
}

void watchX11() {
    static std::unique_ptr<X11Watch> watch;
    if (watch)
        return;
    watch = std::make_unique<X11Watch>();
    // After a failed connection the static is emptied again, so a later call makes a new attempt.
    if (!watch->connected()) {
        watch.reset();
        return;
    }
    // The callback is in place before the watch is published through watching.
    watch->changed = [](const std::optional<App>& app) { emit notifier().activated(app); };
    std::lock_guard guard(lock);
    watching = watch.get();
}

}
