#include "SelfTest/SelfTest.h"

#include "Base/Paths.h"
#include "BrowserData/Discovery.h"
#include "Interface/Controls/A11y.h"
#include "Interface/Settings/SettingsWindow.h"
#include "Links/Opener.h"
#include "Platform/GlobalKeys.h"
#include "Platform/ManagedDefaults.h"
#include "Platform/ScreenState.h"
#include "Platform/UserDefaults.h"
#include "SelfTest/Families.h"
#include "Shell/Panel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QMouseEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <exception>
#include <iterator>
#include <memory>
#include <typeinfo>
#include <unistd.h>

namespace SelfTest {

std::int64_t failures = 0;
std::int64_t failuresInTheDark = 0;
QSet<QString> a11y;

namespace {

// Each line leaves at once: a run under LeakSanitizer may end without flushing.
void printLine(const QString& line) {
    const QByteArray bytes = (line + u'\n').toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

std::function<void(const QString&)>& output() {
    static std::function<void(const QString&)> current = printLine;
    return current;
}

std::function<void()>& groupsSeam() {
    static std::function<void()> current;
    return current;
}

std::function<bool()>& screenOffSeam() {
    static std::function<bool()> current = ScreenState::screenOff;
    return current;
}

// What a fatal signal's handler needs, made before the signal comes: it may neither allocate nor
// lock. The last check's name is copied in as it is printed, cut to fit.
char lastName[512] = {};
char suitePaths[3][4096] = {};
volatile std::sig_atomic_t crashSaid = 0;

void remember(char* into, std::size_t size, const QByteArray& bytes) {
    const std::size_t length = std::min(size - 1, std::size_t(bytes.size()));
    std::memcpy(into, bytes.constData(), length);
    into[length] = 0;
}

// SIGTERM and SIGINT end a run as surely as a crash: the run says so and its suite goes too.
constexpr int fatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTERM, SIGINT};
struct sigaction previousActions[std::size(fatalSignals)];

const char* signalName(int number) {
    switch (number) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGBUS:
        return "SIGBUS";
    case SIGILL:
        return "SIGILL";
    case SIGFPE:
        return "SIGFPE";
    case SIGABRT:
        return "SIGABRT";
    case SIGTERM:
        return "SIGTERM";
    case SIGINT:
        return "SIGINT";
    default:
        return "a signal";
    }
}

void say(const char* text) {
    for (std::size_t left = std::strlen(text); left > 0;) {
        const ssize_t written = ::write(STDOUT_FILENO, text, left);
        if (written <= 0)
            return;
        text += written;
        left -= std::size_t(written);
    }
}

// A fatal signal ends the run: one line that names it and the last check (a wrapper that only
// looks for failed checks must not take the run for clean), the run's suite gone, then the
// signal's own end, so the exit status says the process died of it.
void fatal(int number) {
    if (!crashSaid) {
        crashSaid = 1;
        say("CRASH  ");
        say(signalName(number));
        if (lastName[0]) {
            say(" after the check \xe2\x80\x9c");
            say(lastName);
            say("\xe2\x80\x9d\n");
        } else {
            say(" before the first check\n");
        }
    }
    for (const char* path : suitePaths) {
        if (path[0])
            ::unlink(path);
    }
    std::signal(number, SIG_DFL);
    std::raise(number);
}

// While the run lives, fatal signals and requests to end say so and take its suite with them.
struct FatalSignals {
    FatalSignals() {
        const QString path = UserDefaults(suite, Paths::preferences()).path();
        remember(suitePaths[0], sizeof suitePaths[0], QFile::encodeName(path));
        remember(suitePaths[1], sizeof suitePaths[1], QFile::encodeName(path + QStringLiteral(".lock")));
        remember(suitePaths[2], sizeof suitePaths[2], QFile::encodeName(managedFile()));
        lastName[0] = 0;
        crashSaid = 0;
        struct sigaction action = {};
        action.sa_handler = fatal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESETHAND | SA_NODEFER;
        for (std::size_t at = 0; at < std::size(fatalSignals); ++at) {
            sigaction(fatalSignals[at], &action, &previousActions[at]);
            // A run started with Ctrl+C ignored (in the background) keeps it ignored.
            if (fatalSignals[at] == SIGINT && previousActions[at].sa_handler == SIG_IGN)
                sigaction(SIGINT, &previousActions[at], nullptr);
        }
    }
    ~FatalSignals() {
        for (std::size_t at = 0; at < std::size(fatalSignals); ++at)
            sigaction(fatalSignals[at], &previousActions[at], nullptr);
        for (char* path : suitePaths)
            path[0] = 0;
    }
};

// An exception nothing caught: its type and message on one line, then the usual abort.
[[noreturn]] void crashed() {
    QString type = QStringLiteral("unknown");
    QString what;
    if (const std::exception_ptr current = std::current_exception()) {
        if (const std::type_info* info = abi::__cxa_current_exception_type()) {
            int status = 0;
            char* name = abi::__cxa_demangle(info->name(), nullptr, nullptr, &status);
            type = QString::fromUtf8(status == 0 && name ? name : info->name());
            std::free(name);
        }
        try {
            std::rethrow_exception(current);
        } catch (const std::exception& exception) {
            what = QString::fromUtf8(exception.what());
        } catch (...) {
        }
    }
    output()(QStringLiteral("CRASH  ") + type + QStringLiteral(": ") + what);
    crashSaid = 1;   // the abort's handler adds no second line
    std::abort();
}

// The run's suite file and its lock, gone.
void removeSuite() {
    const QString path = UserDefaults(suite, Paths::preferences()).path();
    QFile::remove(path);
    QFile::remove(path + QStringLiteral(".lock"));
}

struct SuiteRemover {
    ~SuiteRemover() { removeSuite(); }
};

struct Restorer {
    ~Restorer() {
        ManagedDefaults::setSuiteFile(std::nullopt);
        QFile::remove(managedFile());
        GlobalKeys::setForTesting();
    }
};

// The system as the self-test's store sees it, but for one made-up process that runs as Slack.
class World : public Store::World {
public:
    QList<qint32> lineage(qint32 pid) override {
        return pid == slackProcess ? QList<qint32>{pid} : Store::World::lineage(pid);
    }
    std::optional<Activation::App> runningApp(qint32 pid) override {
        if (pid != slackProcess)
            return Store::World::runningApp(pid);
        return Activation::App{QStringLiteral("com.tinyspeck.slackmacgap"), QStringLiteral("Slack"),
                               QStringLiteral("/Applications/Slack.app"), pid};
    }
};

void sendMouse(QQuickWindow& window, QEvent::Type type, const QPointF& at) {
    QMouseEvent event(type, at, window.mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    // The time since the system started, read for each event, so that two clicks apart in time
    // never count as one double click.
    const auto uptime = std::chrono::steady_clock::now().time_since_epoch();
    event.setTimestamp(ulong(std::chrono::duration_cast<std::chrono::milliseconds>(uptime).count()));
    QCoreApplication::sendEvent(&window, &event);
}

}

bool screenOff() {
    return screenOffSeam()();
}

void check(const QString& name, bool ok, const std::function<QString()>& detail) {
    remember(lastName, sizeof lastName, name.toUtf8());
    if (ok) {
        output()(QStringLiteral("ok    ") + name);
        return;
    }
    ++failures;
    const bool dark = screenOff();
    if (dark)
        ++failuresInTheDark;
    QString line = QStringLiteral("FAIL  ") + name + QStringLiteral(": ") + (detail ? detail() : QString());
    if (dark)
        line += QStringLiteral("  [screen locked or asleep]");
    output()(line);
}

void wait(double seconds) {
    QEventLoop loop;
    QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
}

bool waitUntil(const std::function<bool()>& condition, double seconds) {
    QElapsedTimer clock;
    clock.start();
    const qint64 deadline = qint64(seconds * 1000);
    while (!condition()) {
        if (clock.elapsed() >= deadline)
            return false;
        // Short slices: most conditions hold after a turn or two of the loop.
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

bool waitFor(const QString& what, const std::function<bool()>& condition, double seconds) {
    if (waitUntil(condition, seconds))
        return true;
    check(QStringLiteral("waited ") + QString::number(seconds) + QStringLiteral(" s for ") + what, false);
    return false;
}

bool settle(QWindow& window, double seconds) {
    QRect frame = window.frameGeometry();
    QElapsedTimer still;
    still.start();
    return waitUntil(
        [&] {
            if (window.frameGeometry() != frame || !window.isExposed()) {
                frame = window.frameGeometry();
                still.restart();
            }
            return window.isExposed() && still.elapsed() >= 100;
        },
        seconds);
}

QQuickItem* findItem(QQuickWindow& window, const QString& objectName) {
    // Items a Repeater or a list makes are no QObject children of the view: walk the drawn tree.
    std::function<QQuickItem*(QQuickItem*)> walk = [&](QQuickItem* item) -> QQuickItem* {
        if (!item || !item->isVisible())
            return nullptr;
        if (item->objectName() == objectName)
            return item;
        for (QQuickItem* child : item->childItems()) {
            if (QQuickItem* found = walk(child))
                return found;
        }
        return nullptr;
    };
    return walk(window.contentItem());
}

QString lastCheck() {
    return QString::fromUtf8(lastName);
}

void park(QWindow& window) {
    window.setOpacity(0.001);
    window.setFlag(Qt::WindowTransparentForInput, true);
    window.setFramePosition(QPoint(-20000, -20000));
    window.show();
}

void click(QQuickWindow& window, double fromTop, double x) {
    const QPointF at(x, fromTop);
    sendMouse(window, QEvent::MouseButtonPress, at);
    sendMouse(window, QEvent::MouseButtonRelease, at);
}

bool click(QQuickWindow& window, const QString& objectName) {
    QQuickItem* item = findItem(window, objectName);
    if (!item)
        return false;
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    click(window, centre.y(), centre.x());
    return true;
}

void audit(QWindow& window, const QString& label) {
    if (auto* quick = qobject_cast<QQuickWindow*>(&window))
        drawn(*quick, label + QStringLiteral(" to be drawn"));
    for (const QString& problem : A11y::problems(window))
        a11y.insert(label + QStringLiteral(": ") + problem);
}

int summary() {
    if (failures == 0)
        output()(QStringLiteral("All checks passed."));
    else
        output()(QString::number(failures) + QStringLiteral(" check(s) failed."));
    if (failuresInTheDark >= 1)
        output()(QString::number(failuresInTheDark)
                 + QStringLiteral(" of them failed while the screen was locked or asleep: run the test again with the "
                                  "screen on."));
    return failures != 0 ? 1 : 0;
}

int run() {
    std::set_terminate(crashed);
    // A run that died left its suite: it goes before anything reads it.
    removeSuite();
    const FatalSignals fatalSignalsSaid;
    // Declared after the removal above and before everything the run makes, so that it runs
    // last, after the summary, on every way out.
    const SuiteRemover remover;
    // The run's shortcuts stay within the process, and its suite's forced values come from a
    // file of its own; both are put back once everything the run made is gone.
    GlobalKeys::setForTesting(keyRegistry());
    ManagedDefaults::setSuiteFile(suite, managedFile());
    const Restorer restorer;

    Run state;
    state.prefs = std::make_shared<Prefs>(std::make_shared<UserDefaults>(suite, Paths::preferences()));
    state.store = Store::make(state.prefs, std::make_shared<World>());
    Store& store = *state.store;
    state.sendToastsTo(state.shownToasts);
    store.testClipboard = std::optional<QString>();

    auto index = std::make_shared<const Index>(discoverBrowsers(), false, QList<TakenBack>());
    store.load(index);
    if (!store.index()) {
        std::fputs("The self-test found no index of the simulated browsers.\n", stderr);
        return 1;
    }
    A11y::enable();

    if (groupsSeam()) {
        groupsSeam()();
        return summary();
    }
    profileChecks(state);
    learningChecks(state);
    firstRunChecks(state);
    windowChecks(state);
    searchChecks(state);
    pageSearchChecks(state);
    pickerChecks(state);
    bannerChecks(state);
    hotKeyChecks(state);
    queueChecks(state);
    commandLineChecks(state);
    managedChecks(state);
    Simulation::setOpenOutcome({});
    store.setProblem(std::nullopt);
    store.setFailed(nullptr);
    if (!ideas(state))
        return 1;
    redesign(state);

    state.panel->hide();
    const std::unique_ptr<SettingsWindow> settings = settingsWindowChecks(state);
    closingChecks(state, *settings);

    return summary();
}

int offscreen(const QString& program, const std::function<int()>& body) {
    // The mode's windows are never shown to the user, whatever display there is.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    static QByteArray name = program.toLocal8Bit();
    static char* argv[] = {name.data(), nullptr};
    static int argc = 1;
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    return body();
}

int main(const QString& program) {
    return offscreen(program, [] { return run(); });
}

void setOutputForTesting(std::function<void(const QString&)> lines) {
    output() = lines ? std::move(lines) : printLine;
}

void setScreenOffForTesting(std::function<bool()> answer) {
    screenOffSeam() = answer ? std::move(answer) : [] { return false; };
}

void setGroupsForTesting(std::function<void()> groups) {
    groupsSeam() = std::move(groups);
}

void resetForTesting() {
    failures = 0;
    failuresInTheDark = 0;
    a11y.clear();
    lastName[0] = 0;
    setOutputForTesting({});
    setScreenOffForTesting({});
    setGroupsForTesting({});
}

}
