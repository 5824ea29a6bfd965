#include "SelfTest/Snapshot.h"

#include "Base/Paths.h"
#include "BrowserData/Discovery.h"
#include "Interface/Controls/Render.h"
#include "Interface/Controls/Theme.h"
#include "Interface/Panel/ContentView.h"
#include "Interface/Settings/SettingsTabs.h"
#include "Interface/Settings/SettingsWindow.h"
#include "Platform/Clock.h"
#include "Platform/UserDefaults.h"
#include "SelfTest/Families.h"
#include "SelfTest/SelfTest.h"
#include "Shell/Panel.h"

#include <QAnimationDriver>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QStyleHints>
#include <QTemporaryFile>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace Snapshot {

namespace {

const QString suite = QStringLiteral("com.quorvel.brevanto.snapshot");

// The animations' clock while a run lives: it moves only when the run lets time pass, by whole
// frames, whatever the machine's speed. It runs from the start and never stops: Qt measures the
// wall clock while no driver runs, and an animation started after such a pause would take its
// first step by that.
class SteppedFrames : public QAnimationDriver {
public:
    SteppedFrames() {
        install();
        start();
    }
    qint64 elapsed() const override { return elapsed_; }
    void step(qint64 milliseconds) {
        elapsed_ += milliseconds;
        advance();
    }

protected:
    void stop() override {}

private:
    qint64 elapsed_ = 0;
};

SteppedFrames* frames = nullptr;

// The tabs whose switch is filmed, in order.
const QStringList animationTargets{QStringLiteral("Extension"), QStringLiteral("Privacy"), QStringLiteral("Sites")};
constexpr int framesPerTarget = 12;

// Each line leaves at once: a run under LeakSanitizer may end without flushing.
void printLine(const QString& line, FILE* stream = stdout) {
    const QByteArray bytes = (line + u'\n').toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

QtMessageHandler previousHandler = nullptr;

void dropPlatformNoise(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtWarningMsg && message.contains(QLatin1String("propagateSizeHints")))
        return;
    previousHandler(type, context, message);
}

// The run's suite file and its lock, gone.
void removeSuite() {
    const QString path = UserDefaults(suite, Paths::preferences()).path();
    QFile::remove(path);
    QFile::remove(path + QStringLiteral(".lock"));
}

// Whether the folder exists, made here when missing, and takes a new file.
bool writable(const QString& folder) {
    if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir())
        return false;
    QTemporaryFile probe(folder + QStringLiteral("/.probe-XXXXXX"));
    return probe.open();
}

QString absolute(const QString& folder) {
    return QDir::cleanPath(QDir::current().absoluteFilePath(folder));
}

// A folder the run cannot write into is said on standard error; nothing is drawn then.
bool refused(const QString& path) {
    if (writable(path))
        return false;
    printLine(QStringLiteral("Couldn't write snapshots into ") + path
                  + QStringLiteral(": the folder can't be made or written to."),
              stderr);
    return true;
}

// A left click at the point, sent to the window as the desktop would send it.
void clickAt(QQuickWindow& window, QPointF at) {
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, at, window.mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        const auto uptime = std::chrono::steady_clock::now().time_since_epoch();
        event.setTimestamp(ulong(std::chrono::duration_cast<std::chrono::milliseconds>(uptime).count()));
        QCoreApplication::sendEvent(&window, &event);
    }
}

const Appearance dark{.dark = true};

// The browsers as the store finds them, but nothing set up in them and no list fetched: the run
// only draws.
class World : public Store::World {
public:
    std::optional<QString> bundleIdentifier() override { return std::nullopt; }
    std::optional<QString> executable() override { return std::nullopt; }
    void refreshLists(bool, bool) override {}
};

// A settings window of the run's store at the tab, dark, far off every screen, shown.
SettingsWindow* settingsWindow(Shots& shots, const QString& tab, double opacity) {
    auto* window = new SettingsWindow(
        shots.store(), shots.prefs(), [] {}, tab);
    window->setOpacity(opacity);
    window->setFlag(Qt::WindowDoesNotAcceptFocus, true);
    window->setFramePosition(QPoint(-20000, -20000));
    window->show();
    pass(0.6);
    return window;
}

void closeWindow(SettingsWindow* window) {
    window->close();
    window->deleteLater();   // after the view the close lets go of
}

// Each tab's real window, captured whole.
void windowScenes(Shots& shots, const QStringList& tabs) {
    for (const QString& tab : tabs) {
        SettingsWindow* window = settingsWindow(shots, tab, 1);
        shots.write(Render::grab(*window, dark), QStringLiteral("window-settings-") + tab.toLower() + ".png");
        closeWindow(window);
    }
}

// The tab bar clicked for each target and the window filmed while its height follows.
void animationScenes(Shots& shots, const QStringList& tabs) {
    SettingsWindow* window = settingsWindow(shots, QStringLiteral("General"), 0.001);
    int counter = 0;
    for (const QString& target : animationTargets) {
        // The tab's button where the bar lays it out, found by its name.
        const QQuickItem* button =
            tabs.contains(target) ? SelfTest::findItem(*window, QStringLiteral("tab-") + target) : nullptr;
        if (!button)
            continue;
        clickAt(*window, button->mapToScene(QPointF(button->width() / 2, button->height() / 2)));
        const QString name = target.toLower();
        for (int k = 0; k < framesPerTarget; ++k) {
            const int m = counter + k;
            shots.write(Render::grab(*window, dark),
                        QStringLiteral("anim-%1-%2.png").arg(m, 2, 10, QLatin1Char('0')).arg(name));
            printLine(
                QStringLiteral("anim %1 %2: window %3").arg(name).arg(m).arg(int(window->frameGeometry().height())));
            pass(0.025);
        }
        counter += framesPerTarget;
    }
    closeWindow(window);
}

void scenes(Shots& shots) {
    Store& store = shots.store();
    Prefs& prefs = shots.prefs();

    menuBarAndSetupScenes(shots);

    // The run's panel follows the store as the application's does, but is never shown.
    QQuickItem* content = ContentView::make(
        shots.engine(), shots.sharedStore(), shots.sharedPrefs(), [] {}, [] {});
    const auto panel = std::make_unique<Panel>(shots.engine(), content);
    panel->setFramePosition(QPoint(-10000, -10000));
    prefs.setFirstRunDone(true);
    store.showHome();
    pass(0.4);
    printLine(QStringLiteral("panel window after first run ")
              + SelfTest::describe(QSizeF(panel->frameGeometry().size())));

    panelScenes(shots);

    QStringList tabs;
    for (const SettingsTabs::Tab& tab : SettingsTabs::tabs(store.index()))
        tabs.append(tab.name);
    settingsScenes(shots, tabs);

    store.setProblem(std::nullopt);
    store.showHome();

    // Only the dark appearance is captured of the real windows.
    const std::optional<Appearance> before = Theme::forcedAppearance();
    Theme::force(dark);
    windowScenes(shots, tabs);
    animationScenes(shots, tabs);
    Theme::force(before);
    pass(0.1);   // the closed windows go
}

}

void fixClock() {
    // The next 10:00 UTC: after every file the world and the lists are dated with, and the same
    // for every run until then.
    constexpr double day = 86400;
    constexpr double hour = 3600;
    const double moment = std::floor((Clock::now() - 10 * hour) / day) * day + day + 10 * hour;
    Clock::setForTesting([moment] { return moment; }, [](double) { return 0.0; });
}

void pass(double seconds) {
    // What runs by the wall clock (timers, the main queue) first, then the motion it started,
    // frame by frame.
    SelfTest::wait(seconds);
    if (!frames)
        return;
    for (qint64 left = std::llround(seconds * 1000); left > 0;) {
        const qint64 frame = std::min<qint64>(left, 16);
        frames->step(frame);
        QCoreApplication::processEvents();
        left -= frame;
    }
}

int run(const QString& folder) {
    const QString path = absolute(folder);
    if (refused(path))
        return 1;

    SteppedFrames stepped;
    frames = &stepped;
    // A text cursor blinks by the wall clock: it stays lit.
    const int flashTime = QGuiApplication::styleHints()->cursorFlashTime();
    QGuiApplication::styleHints()->setCursorFlashTime(0);
    const auto unstepped = qScopeGuard([&] {
        frames = nullptr;
        stepped.uninstall();
        QGuiApplication::styleHints()->setCursorFlashTime(flashTime);
    });

    removeSuite();
    {
        auto prefs = std::make_shared<Prefs>(std::make_shared<UserDefaults>(suite, Paths::preferences()));
        if (const auto mode = colourModeFromRaw(qEnvironmentVariable("BV_COLORS")))
            prefs->setColourMode(*mode);
        const std::shared_ptr<Store> store = Store::make(prefs, std::make_shared<World>());
        store->load(std::make_shared<const Index>(discoverBrowsers(), false, QList<TakenBack>()));

        Shots shots(QDir(path), prefs, store);
        scenes(shots);
    }
    removeSuite();
    printLine(QStringLiteral("Snapshots written to ") + path);
    return 0;
}

int main(const QString& program, const QString& folder) {
    // Said before anything is made.
    if (refused(absolute(folder)))
        return 1;
    // The offscreen platform warns once for every window shown; the run prints its own lines only.
    previousHandler = qInstallMessageHandler(dropPlatformNoise);
    const auto restored = qScopeGuard([] { qInstallMessageHandler(previousHandler); });
    return SelfTest::offscreen(program, [&] { return run(folder); });
}

}
