#include "Brevanto/Application.h"

#include "Base/Paths.h"
#include "Brevanto/CLI.h"
#include "Brevanto/Updater.h"
#include "BrowserData/SimulationSwitch.h"
#include "Diagnostics/Crash.h"
#include "Diagnostics/Timing.h"
#include "Interface/Controls/AccessibleItems.h"
#include "Interface/Settings/SettingsModel.h"
#include "Platform/DisplayOptions.h"
#include "Platform/Log.h"
#include "Platform/RunningApps.h"
#include "Platform/UserDefaults.h"
#include "Platform/X11Display.h"
#include "Shell/AppDelegate.h"
#include "Shell/HandOffServer.h"
#include "Shell/MenuAccessibility.h"
#include "Shell/RunningCopy.h"
#include "Store/Prefs.h"

#include <QApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QQuickWindow>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <unistd.h>

namespace Application {
namespace {

const QString category = QStringLiteral("application");

int quitPipe[2] = {-1, -1};

// The General tab's update controls are the updater's.
SettingsModel::Updates updates() {
    return {
        [] { return Updater::shared().running(); },
        [] { return Updater::shared().checksAutomatically(); },
        [](bool on) { Updater::shared().setChecksAutomatically(on); },
        [] { Updater::shared().checkNow(); },
        &Updater::version,
        // The updater announces before it changes: the tab reads it a turn later.
        [](QObject* context, std::function<void()> changed) {
            QObject::connect(&Updater::shared(), &Updater::aboutToChange, context, std::move(changed),
                             Qt::QueuedConnection);
        },
    };
}

// Async-signal-safe: one byte into the pipe, which the main loop reads.
void askToQuit(int) {
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(quitPipe[1], &byte, 1);
    errno = saved;
}

// SIGTERM (the polite request of `--quit` and of the session's end), SIGINT (Ctrl+C in a
// terminal) and SIGHUP (that terminal closed) quit as the menu's Quit does: the main loop ends and
// everything is put away, the socket and the preference writes that wait included. Caught from
// before the socket is made; the loop answers once it runs. A signal the starter ignores (nohup,
// a background job) stays ignored.
void catchQuitSignals() {
    if (::pipe2(quitPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        Log::error(category, QStringLiteral("SIGTERM will end the application abruptly: no pipe"));
        return;
    }
    struct sigaction action {};
    action.sa_handler = askToQuit;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
        struct sigaction before {};
        if (number != SIGTERM && ::sigaction(number, nullptr, &before) == 0 && before.sa_handler == SIG_IGN)
            continue;
        ::sigaction(number, &action, nullptr);
    }
}

void quitOnSignals(QObject& owner) {
    if (quitPipe[0] < 0)
        return;
    auto* notifier = new QSocketNotifier(quitPipe[0], QSocketNotifier::Read, &owner);
    QObject::connect(notifier, &QSocketNotifier::activated, &owner, [] {
        char bytes[16];
        while (::read(quitPipe[0], bytes, sizeof bytes) > 0) {
        }
        QCoreApplication::quit();
    });
}

// Whether Qt's Wayland platform is installed: without it a Wayland session with no X server beside
// it leaves Qt nothing to draw on, and Qt aborts.
bool waylandPlatformInstalled() {
    QStringList folders = qEnvironmentVariable("QT_PLUGIN_PATH").split(u':', Qt::SkipEmptyParts);
    folders << QLibraryInfo::path(QLibraryInfo::PluginsPath);
    for (const QString& folder : folders) {
        if (!QDir(folder + QStringLiteral("/platforms")).entryList({QStringLiteral("libqwayland*.so")}).isEmpty())
            return true;
    }
    return false;
}

// What keeps this start from a display, said before Qt would abort for want of one; none when it
// can draw. A platform named outright (offscreen in tests, vnc, ...) is the user's choice, and Qt's.
std::optional<QString> displayProblem() {
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return std::nullopt;
    const QString display = qEnvironmentVariable("DISPLAY");
    const bool wayland = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    if (display.isEmpty() && !wayland)
        return Application::needsDesktop();
    if ((!display.isEmpty() && X11Display::open(display)) || (wayland && waylandPlatformInstalled()))
        return std::nullopt;
    return Application::cannotOpenDisplay(display);
}

// The folder of the lock and the hand-off socket: the user's runtime folder's, or, for the
// simulated world's application, the world's own folder (private, and shared only by this
// user's runs).
std::optional<QString> lockFolder() {
    if (const auto world = Simulation::root())
        return world;
    return RunningCopy::folder();
}

}

QString needsDesktop() {
    return QStringLiteral("Brevanto needs a desktop session (DISPLAY or WAYLAND_DISPLAY); "
                          "its command-line modes work without one: Brevanto --help lists them.");
}

QString cannotOpenDisplay(const QString& display) {
    const QString reason = display.isEmpty()
        ? QStringLiteral("this Wayland session has no X display (DISPLAY), and Qt's Wayland support is not "
                         "installed (Debian's qt6-wayland)")
        : QStringLiteral("the X display %1 does not answer").arg(display);
    return QStringLiteral("Brevanto can't open a window: %1; its command-line modes work without one: "
                          "Brevanto --help lists them.")
        .arg(reason);
}

int run(const QStringList& args, const QString& bundleID, bool updateTest) {
    const QStringList links = RunningCopy::links(args.mid(1));
    // Whether this is the simulated world's application, read here once and handed down.
    const bool simulated = Simulation::active();

    // The lock is taken before anything else is made, so two starts at once never both become
    // the application.
    const auto folder = lockFolder();
    const RunningCopy::Claim claim = folder ? RunningCopy::claim(*folder) : RunningCopy::Claim::unavailable;
    if (claim == RunningCopy::Claim::running) {
        if (RunningCopy::handOff(*folder + u'/' + RunningCopy::socketName, links))
            return 0;
        CLI::writeLine(stderr, RunningCopy::noAnswer());
        return 1;
    }
    // Said before Qt would abort for want of a display; handing links over needs none.
    if (const std::optional<QString> problem = displayProblem()) {
        CLI::writeLine(stderr, *problem);
        return 1;
    }
    catchQuitSignals();
    int listener = -1;
    QString socket;
    if (claim == RunningCopy::Claim::application) {
        std::signal(SIGPIPE, SIG_IGN);
        socket = *folder + u'/' + RunningCopy::socketName;
        listener = RunningCopy::listen(socket);
    } else {
        Log::error(category, QStringLiteral("no private runtime folder: later starts can't reach this one"));
    }

    bool crashedLastTime = false;
    if (!simulated) {
        UserDefaults defaults(UserDefaults::standardSuite(), Paths::preferences());
        crashedLastTime = Crash::install(defaults);
    }
    Timing::mark(QStringLiteral("main"));

    static QByteArray name = args.value(0).toLocal8Bit();
    static char* argv[] = {name.data(), nullptr};
    static int argc = 1;
    // The views draw in software, as the tests and the snapshots draw them: a GL context loads the
    // system's GL driver (Mesa's software one holds about 65 MB resident) and redraws a whole window
    // at every frame, where a menu-bar application's few small windows need a part of one. A
    // backend the user names in Qt's own variables still wins.
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") && qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND"))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QApplication application(argc, argv);
    // The panel and the windows come and go; the application stays until it is told to quit.
    QApplication::setQuitOnLastWindowClosed(false);
    AccessibleItems::install();
    MenuAccessibility::install();
    quitOnSignals(application);
    // Later starts are answered from here on, while the rest starts up; what they ask is taken
    // once the delegate serves it.
    std::unique_ptr<HandOffServer> server;
    if (listener >= 0)
        server = std::make_unique<HandOffServer>(listener, socket);
    // Before the preferences resolve the colours: the desktop's style and display settings.
    DisplayOptions::followDesktop();
    if (!RunningApps::registerApplication(RunningCopy::registeredAs(bundleID, simulated)))
        Log::error(category, QStringLiteral("not registered: `--quit` won't find this application"));

    AppDelegate::Options options;
    options.crashedLastTime = crashedLastTime;
    options.updateTest = updateTest;
    options.simulated = simulated;
    options.startUpdates = [] { Updater::shared().start(); };
    options.updates = updates();
    AppDelegate delegate(std::move(options));
    // A verdict or an open never waits for the preferences file; the quit writes what waits.
    delegate.prefs().writeInBatches();
    delegate.applicationDidFinishLaunching();

    // The links of this start come from whoever started it, and go before those of later starts.
    if (!links.isEmpty())
        delegate.open(links, qint32(::getppid()));
    if (server)
        server->serve(
            [&delegate](const QStringList& handed, std::optional<qint32> sender) { delegate.open(handed, sender); },
            [&delegate] { delegate.applicationShouldHandleReopen(); });

    application.exec();
    server.reset();
    RunningApps::unregisterApplication();
    return 0;
}

}
