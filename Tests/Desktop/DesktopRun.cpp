// The program users run (the optimised build that `make run` makes), on an X desktop of its own,
// reached from outside as a user reaches it: a virtual screen (Xvfb) with a window manager
// (openbox), a tray host at the top right (trayer) and a session bus; keys and clicks sent with
// xdotool, windows read back with xdotool and xwininfo. The program is named by
// BREVANTO_RELEASE_PROGRAM, which `make test` sets; without it the tests are skipped.

#include "Base/Paths.h"
#include "Platform/UserDefaults.h"
#include "Simulation/PopularSites.h"
#include "Support/TestHome.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace {

constexpr int screenWidth = 1600;
constexpr int screenHeight = 1000;

// A helper program of the desktop, ended when the desktop goes.
std::unique_ptr<QProcess> started(const QString& program, const QStringList& arguments,
                                  const QProcessEnvironment& environment) {
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(environment);
    process->start(program, arguments);
    return process->waitForStarted(10000) ? std::move(process) : nullptr;
}

// Polls until the condition holds or the seconds are over: the program runs on its own clock.
bool eventually(const std::function<bool()>& holds, double seconds = 15) {
    QDeadlineTimer deadline(qint64(seconds * 1000));
    while (!deadline.hasExpired()) {
        if (holds())
            return true;
        QThread::msleep(100);
    }
    return holds();
}

struct Window {
    qint64 id = 0;
    QRect frame;
    bool mapped = false;
    bool overrideRedirect = false;   // the panel and the toast: placed and stacked by the program
};

class Desktop {
public:
    Desktop() {
        QProcessEnvironment base = QProcessEnvironment::systemEnvironment();
        base.remove("WAYLAND_DISPLAY");
        base.remove("QT_QPA_PLATFORM");

        // Xvfb picks a free display and writes its number to the descriptor given.
        xvfb_ = started("Xvfb",
                        {"-displayfd", "1", "-screen", "0",
                         QStringLiteral("%1x%2x24").arg(screenWidth).arg(screenHeight), "-nolisten", "tcp"},
                        base);
        if (!xvfb_ || !xvfb_->waitForReadyRead(10000))
            return;
        const QString number = QString::fromUtf8(xvfb_->readLine()).trimmed();
        if (number.isEmpty())
            return;
        environment_ = base;
        environment_.insert("DISPLAY", u':' + number);

        bus_ = started("dbus-daemon", {"--session", "--nofork", "--print-address=1"}, environment_);
        if (!bus_ || !bus_->waitForReadyRead(10000))
            return;
        environment_.insert("DBUS_SESSION_BUS_ADDRESS", QString::fromUtf8(bus_->readLine()).trimmed());

        windowManager_ = started("openbox", {}, environment_);
        trayHost_ = started(
            "trayer",
            {"--edge", "top", "--align", "right", "--widthtype", "request", "--height", "24", "--SetDockType", "true"},
            environment_);
        ready_ = windowManager_ && trayHost_ && eventually([this] {
                     return !run("xdotool", {"search", "--class", "trayer"}).isEmpty();
                 });
    }
    ~Desktop() {
        for (auto* process : {&program_, &trayHost_, &windowManager_, &bus_, &xvfb_}) {
            if (*process) {
                (*process)->terminate();
                if (!(*process)->waitForFinished(5000))
                    (*process)->kill();
                (*process)->waitForFinished(2000);
            }
        }
    }

    bool ready() const { return ready_; }

    // Starts the program under test with the arguments, in the environment given on top of the
    // desktop's.
    bool start(const QStringList& arguments, const QProcessEnvironment& extra) {
        QProcessEnvironment environment = environment_;
        for (const QString& key : extra.keys())
            environment.insert(key, extra.value(key));
        program_ = started(qEnvironmentVariable("BREVANTO_RELEASE_PROGRAM"), arguments, environment);
        return program_ != nullptr;
    }
    qint64 pid() const { return program_ ? program_->processId() : 0; }
    bool running() const { return program_ && program_->state() == QProcess::Running; }
    QString output() const {
        return program_ ? QString::fromUtf8(program_->readAllStandardOutput() + program_->readAllStandardError())
                        : QString();
    }

    // What a desktop tool prints, run to its end.
    QString run(const QString& tool, const QStringList& arguments) const {
        QProcess process;
        process.setProcessEnvironment(environment_);
        process.start(tool, arguments);
        if (!process.waitForFinished(10000))
            return {};
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }
    void keys(const QStringList& names) const { run("xdotool", QStringList{"key", "--delay", "80"} + names); }

    Window window(qint64 id) const {
        const QString info = run("xwininfo", {"-id", QString::number(id)});
        const auto number = [&](const char* label) {
            const QRegularExpression line(QStringLiteral("%1:\\s+(-?\\d+)").arg(QLatin1String(label)));
            return line.match(info).captured(1).toInt();
        };
        Window window;
        window.id = id;
        window.frame =
            QRect(number("Absolute upper-left X"), number("Absolute upper-left Y"), number("Width"), number("Height"));
        window.mapped = info.contains(QStringLiteral("Map State: IsViewable"));
        window.overrideRedirect = info.contains(QStringLiteral("Override Redirect State: yes"));
        return window;
    }
    // The program's windows on screen.
    std::vector<Window> shown() const {
        std::vector<Window> windows;
        const QString found = run("xdotool", {"search", "--onlyvisible", "--pid", QString::number(pid())});
        for (const QString& line : found.split(u'\n', Qt::SkipEmptyParts)) {
            const Window each = window(line.toLongLong());
            if (each.mapped)
                windows.push_back(each);
        }
        return windows;
    }
    // The panel on screen: the program's own undecorated window at the panel's width (640 at
    // home, 660 with the picker).
    std::optional<Window> panel() const {
        for (const Window& each : shown()) {
            if (each.overrideRedirect && (each.frame.width() == 640 || each.frame.width() == 660))
                return each;
        }
        return std::nullopt;
    }
    std::optional<Window> named(const QString& title) const {
        const QString found = run("xdotool", {"search", "--onlyvisible", "--name", QRegularExpression::escape(title)});
        for (const QString& line : found.split(u'\n', Qt::SkipEmptyParts)) {
            const Window each = window(line.toLongLong());
            if (each.mapped)
                return each;
        }
        return std::nullopt;
    }
    qint64 focus() const { return run("xdotool", {"getwindowfocus"}).toLongLong(); }

private:
    std::unique_ptr<QProcess> xvfb_;
    std::unique_ptr<QProcess> bus_;
    std::unique_ptr<QProcess> windowManager_;
    std::unique_ptr<QProcess> trayHost_;
    std::unique_ptr<QProcess> program_;
    QProcessEnvironment environment_;
    bool ready_ = false;
};

class DesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (qEnvironmentVariable("BREVANTO_RELEASE_PROGRAM").isEmpty())
            GTEST_SKIP() << "BREVANTO_RELEASE_PROGRAM names no program (`make test` sets it)";
        Simulation::installSeedLists(QStringLiteral(BREVANTO_SEEDS));
        temporary = home.makeFolder("tmp");
        environment.insert("HOME", home.path());
        environment.insert("TMPDIR", temporary);
        environment.insert("XDG_RUNTIME_DIR", home.makeFolder("run"));
        environment.insert("BV_LOGS", home.makeFolder("logs"));
        ASSERT_TRUE(desktop.ready()) << "the desktop did not start (Xvfb, dbus-daemon, openbox, trayer)";
    }

    // Fails the test with what the program said.
    std::string said() const { return desktop.output().toStdString(); }

    TestHome home;
    QString temporary;
    QProcessEnvironment environment;
    Desktop desktop;
};

}

// The first launch with a link that asks (Shift held as it starts): the setup window opens, and
// the picker asks about the link in front of it, holding the keyboard. Keys the picker does not
// use leave it asking; Esc cancels; a click on the tray icon then shows the panel and setup stays.
TEST_F(DesktopTest, APickerAtTheFirstLaunchHasTheKeyboardAndKeepsItsLink) {
    desktop.run("xdotool", {"keydown", "shift"});
    ASSERT_TRUE(desktop.start({"--simulate", "https://github.com/acme/api/pull/482"}, environment));
    std::optional<Window> picker;
    const bool asked = eventually(
        [&] {
            picker = desktop.panel();
            return picker && picker->frame.width() == 660 && desktop.named("Set Up Brevanto");
        },
        60);
    desktop.run("xdotool", {"keyup", "shift"});
    ASSERT_TRUE(asked) << said();
    // The picker has the keyboard, though setup opened at the same moment; a moment later too.
    ASSERT_TRUE(eventually([&] { return desktop.focus() == picker->id; })) << said();
    QThread::msleep(1000);
    EXPECT_EQ(desktop.focus(), picker->id);
    EXPECT_TRUE(QRect(0, 0, screenWidth, screenHeight).contains(picker->frame));

    // A digit beyond the cards, 0 and a letter are not the picker's: it still asks, unchanged.
    desktop.keys({"9", "0", "a"});
    QThread::msleep(500);
    std::optional<Window> after = desktop.panel();
    ASSERT_TRUE(after) << "the picker went away";
    EXPECT_EQ(after->id, picker->id);
    EXPECT_EQ(after->frame.width(), 660) << "the panel left the picker";
    EXPECT_EQ(desktop.focus(), picker->id);

    // Esc cancels; setup waits where it was.
    desktop.keys({"Escape"});
    ASSERT_TRUE(eventually([&] { return !desktop.panel(); })) << said();
    EXPECT_TRUE(desktop.named("Set Up Brevanto"));

    // A click on the tray icon (the tray host's only icon, at the screen's top right) shows the
    // panel at home, within the screen, and setup stays.
    desktop.run("xdotool", {"mousemove", QString::number(screenWidth - 12), "12", "click", "1"});
    std::optional<Window> atHome;
    ASSERT_TRUE(eventually([&] {
        atHome = desktop.panel();
        return atHome && atHome->frame.width() == 640;
    })) << said();
    QThread::msleep(1500);
    atHome = desktop.panel();
    ASSERT_TRUE(atHome) << "the panel went away";
    EXPECT_TRUE(QRect(0, 0, screenWidth, screenHeight).contains(atHome->frame))
        << atHome->frame.x() << ", " << atHome->frame.y();
    EXPECT_TRUE(desktop.named("Set Up Brevanto"));
    EXPECT_TRUE(desktop.running()) << said();
}

// The panel's shortcut (Ctrl+Alt+Space unless changed) shows the panel from anywhere and, pressed
// again while it shows and holds the keyboard, hides it. The real program on an empty home: the
// shortcuts are not registered in the simulated world.
TEST_F(DesktopTest, ThePanelsShortcutShowsAndHidesIt) {
    {
        UserDefaults defaults(QStringLiteral("com.quorvel.brevanto"), Paths::preferences());
        ASSERT_TRUE(defaults.set(QStringLiteral("firstRunDone"), true));
    }
    ASSERT_TRUE(desktop.start({}, environment));
    // Ready once a window of its own exists (the tray icon's), and its keys are taken a moment later.
    ASSERT_TRUE(eventually(
        [&] {
            return !desktop.run("xdotool", {"search", "--pid", QString::number(desktop.pid())}).isEmpty();
        },
        30))
        << said();
    QThread::msleep(1500);
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        desktop.keys({"ctrl+alt+space"});
        std::optional<Window> shown;
        ASSERT_TRUE(eventually([&] {
            shown = desktop.panel();
            return shown.has_value();
        })) << said();
        ASSERT_TRUE(eventually([&] { return desktop.focus() == shown->id; })) << said();
        desktop.keys({"ctrl+alt+space"});
        ASSERT_TRUE(eventually([&] { return !desktop.panel(); })) << "the shortcut left the panel up";
    }
    EXPECT_TRUE(desktop.running()) << said();
}
