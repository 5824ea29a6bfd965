// The program users run (the optimised build that `make run` makes), on an X desktop of its own,
// reached from outside as a user reaches it: a virtual screen (Xvfb) with a window manager
// (openbox), a tray host at the top right (trayer) and a session bus; keys and clicks sent with
// xdotool, windows read back with xdotool and xwininfo and the screen's pixels over X (xcb). The
// program is named by BREVANTO_RELEASE_PROGRAM, which `make test` sets; without it the tests are
// skipped.

#include "Base/Paths.h"
#include "Interface/Panel/PanelGeometry.h"
#include "Platform/UserDefaults.h"
#include "Simulation/PopularSites.h"
#include "Support/TestHome.h"
#include "Support/XDesktop.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace {

constexpr int screenWidth = XDesktop::width;
constexpr int screenHeight = XDesktop::height;

// Polls until the condition holds or the seconds are over: the program runs on its own clock.
bool eventually(const std::function<bool()>& holds, double seconds = 15) {
    return XDesktop::eventually(holds, seconds);
}

struct Window {
    qint64 id = 0;
    QRect frame;
    bool mapped = false;
    bool overrideRedirect = false;   // the panel and the toast: placed and stacked by the program
};

// The desktop with the program under test on it.
class Desktop {
public:
    ~Desktop() {
        if (screen_)
            xcb_disconnect(screen_);
        if (program_)
            XDesktop::end(*program_);
    }

    bool ready() const { return desktop_.ready(); }
    const QString& problem() const { return desktop_.problem(); }

    // Starts the program under test with the arguments, in the environment given on top of the
    // desktop's.
    bool start(const QStringList& arguments, const QProcessEnvironment& extra) {
        QProcessEnvironment environment = desktop_.environment();
        for (const QString& key : extra.keys())
            environment.insert(key, extra.value(key));
        program_ = XDesktop::started(qEnvironmentVariable("BREVANTO_RELEASE_PROGRAM"), arguments, environment);
        return program_ != nullptr;
    }
    // Starts the program again, as a later launch that hands its arguments to the running copy,
    // and waits for it to end; true when it ended with status 0.
    bool handOff(const QStringList& arguments, const QProcessEnvironment& extra) const {
        QProcessEnvironment environment = desktop_.environment();
        for (const QString& key : extra.keys())
            environment.insert(key, extra.value(key));
        const auto later = XDesktop::started(qEnvironmentVariable("BREVANTO_RELEASE_PROGRAM"), arguments, environment);
        return later && later->waitForFinished(30000) && later->exitStatus() == QProcess::NormalExit
            && later->exitCode() == 0;
    }
    qint64 pid() const { return program_ ? program_->processId() : 0; }
    bool running() const { return program_ && program_->state() == QProcess::Running; }
    QString output() const {
        if (program_)
            said_ += QString::fromUtf8(program_->readAllStandardOutput() + program_->readAllStandardError());
        return said_;
    }
    // Ends the program as the system would (SIGTERM); everything it said.
    QString end() {
        if (program_) {
            XDesktop::end(*program_);
            output();
            program_.reset();
        }
        return said_;
    }

    QString run(const QString& tool, const QStringList& arguments) const { return desktop_.run(tool, arguments); }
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
    // The panel on screen: the program's own undecorated window at the panel's width (its own at
    // home, the picker's with the picker).
    std::optional<Window> panel() const {
        for (const Window& each : shown()) {
            if (each.overrideRedirect
                && (each.frame.width() == PanelGeometry::width || each.frame.width() == PanelGeometry::pickerWidth))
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

    // The screen's pixels in the area (as far as it lies on the screen), as drawn now; empty when
    // the screen cannot be read.
    QByteArray pixels(const QRect& area) const {
        const QRect on = area.intersected(QRect(0, 0, screenWidth, screenHeight));
        if (on.isEmpty())
            return {};
        if (!screen_) {
            screen_ = xcb_connect(desktop_.environment().value("DISPLAY").toLocal8Bit().constData(), nullptr);
            if (xcb_connection_has_error(screen_)) {
                xcb_disconnect(screen_);
                screen_ = nullptr;
                return {};
            }
        }
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(screen_)).data->root;
        xcb_generic_error_t* error = nullptr;
        xcb_get_image_reply_t* image =
            xcb_get_image_reply(screen_,
                                xcb_get_image(screen_, XCB_IMAGE_FORMAT_Z_PIXMAP, root, static_cast<int16_t>(on.x()),
                                              static_cast<int16_t>(on.y()), static_cast<uint16_t>(on.width()),
                                              static_cast<uint16_t>(on.height()), ~0u),
                                &error);
        QByteArray read;
        if (image)
            read =
                QByteArray(reinterpret_cast<const char*>(xcb_get_image_data(image)), xcb_get_image_data_length(image));
        std::free(image);
        std::free(error);
        return read;
    }

    // The program's accessibility tree as a screen reader reads it: one element a line (depth,
    // role, states, name), read by the walker over the accessibility bus.
    struct Element {
        int depth = 0;
        QString role;
        QStringList states;
        QString name;
        QRect box;   // where it lies on the screen; empty when not told
        bool is(const char* state) const { return states.contains(QLatin1String(state)); }
        bool operator==(const Element&) const = default;
    };
    static QRect boxOf(const QString& field) {
        const QStringList numbers = field.split(u',');
        if (numbers.size() != 4)
            return {};
        return QRect(numbers[0].toInt(), numbers[1].toInt(), numbers[2].toInt(), numbers[3].toInt());
    }
    std::vector<Element> tree() const {
        std::vector<Element> elements;
        QProcess walker;
        walker.setProcessEnvironment(desktop_.environment());
        walker.start("/usr/bin/python3",
                     {QStringLiteral(BREVANTO_ACCESSIBILITY_WALKER), QString::number(pid()), "walk"});
        if (!walker.waitForFinished(20000))
            return elements;
        walkerSaid_ = QString::fromUtf8(walker.readAllStandardError()).trimmed();
        const QString walked = QString::fromUtf8(walker.readAllStandardOutput());
        for (const QString& line : walked.split(u'\n', Qt::SkipEmptyParts)) {
            const QStringList fields = line.split(u'\t');
            if (fields.size() == 5)
                elements.push_back({fields[0].toInt(), fields[1], fields[2].split(u',', Qt::SkipEmptyParts), fields[3],
                                    boxOf(fields[4])});
        }
        return elements;
    }
    // The element with the keyboard's focus, as a screen reader finds it (depth 0).
    std::optional<Element> focused() const {
        QProcess walker;
        walker.setProcessEnvironment(desktop_.environment());
        walker.start("/usr/bin/python3",
                     {QStringLiteral(BREVANTO_ACCESSIBILITY_WALKER), QString::number(pid()), "focus"});
        if (!walker.waitForFinished(20000) || walker.exitCode() != 0)
            return std::nullopt;
        const QStringList fields = QString::fromUtf8(walker.readAllStandardOutput()).trimmed().split(u'\t');
        if (fields.size() != 4)
            return std::nullopt;
        return Element{0, fields[0], fields[1].split(u',', Qt::SkipEmptyParts), fields[2], boxOf(fields[3])};
    }
    // What the walker said on its standard error the last time.
    QString walkerSaid() const { return walkerSaid_; }
    // Runs the action of the showing element so named, as a screen reader's user would.
    bool press(const QString& label, const QString& role = {}) const {
        QProcess process;
        process.setProcessEnvironment(desktop_.environment());
        QStringList arguments{QStringLiteral(BREVANTO_ACCESSIBILITY_WALKER), QString::number(pid()), "press", label};
        if (!role.isEmpty())
            arguments << role;
        process.start("/usr/bin/python3", arguments);
        return process.waitForFinished(10000) && process.exitCode() == 0;
    }

private:
    XDesktop desktop_;
    std::unique_ptr<QProcess> program_;
    mutable QString said_;   // what the program said so far
    mutable QString walkerSaid_;
    mutable xcb_connection_t* screen_ = nullptr;   // to read the screen's pixels; made on first use
};

using Element = Desktop::Element;

// What an assistive application must be told the name of: windows, menus, scroll bars and every
// control a user can reach.
bool needsName(const QString& role) {
    static const QStringList roles =
        QStringLiteral(
            "frame,window,dialog,menu,popup menu,scroll bar,push button,toggle button,check box,radio button,"
            "menu item,check menu item,radio menu item,page tab,combo box,text,entry,link,"
            "push button menu,slider,spin button")
            .split(u',');
    return roles.contains(role);
}

// The showing elements that need a name and have none.
QStringList unnamed(const std::vector<Element>& tree) {
    QStringList found;
    for (const Element& each : tree) {
        if (each.is("showing") && needsName(each.role) && each.name.trimmed().isEmpty())
            found << QStringLiteral("%1 at depth %2").arg(each.role).arg(each.depth);
    }
    return found;
}

// The first showing element of that name (and role, when one is given).
std::optional<Element> shownElement(const std::vector<Element>& tree, const QString& name, const QString& role = {}) {
    for (const Element& each : tree) {
        if (each.is("showing") && each.name == name && (role.isEmpty() || each.role == role))
            return each;
    }
    return std::nullopt;
}

// The showing elements inside the panel's window (the frame named "Brevanto").
std::vector<Element> inPanel(const std::vector<Element>& tree) {
    std::vector<Element> found;
    bool inside = false;
    for (const Element& each : tree) {
        if (each.depth <= 1)
            inside = each.role == QLatin1String("frame") && each.name == QLatin1String("Brevanto");
        else if (inside && each.is("showing"))
            found.push_back(each);
    }
    return found;
}

// Whether the pixels read from the screen (four bytes each) are all of one colour: nothing is
// drawn there but a plain surface. True of nothing read.
bool oneColour(const QByteArray& pixels) {
    for (qsizetype at = 4; at + 4 <= pixels.size(); at += 4) {
        if (std::memcmp(pixels.constData() + at, pixels.constData(), 4) != 0)
            return false;
    }
    return true;
}

// The windows of the tree with their states, for a failure's message.
std::string windows(const std::vector<Element>& tree) {
    QStringList lines;
    for (const Element& each : tree) {
        if (each.depth == 1)
            lines << each.role + u' ' + each.states.join(u',') + u' ' + each.name;
    }
    return QStringLiteral("%1 elements; windows: %2")
        .arg(tree.size())
        .arg(lines.join(QStringLiteral("; ")))
        .toStdString();
}

class DesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (qEnvironmentVariable("BREVANTO_RELEASE_PROGRAM").isEmpty())
            GTEST_SKIP() << "BREVANTO_RELEASE_PROGRAM names no program (`make test` sets it)";
        Simulation::installSeedLists(QStringLiteral(BREVANTO_SEEDS));
        temporary = home.makePrivateFolder("tmp");
        environment.insert("HOME", home.path());
        environment.insert("TMPDIR", temporary);
        // The program's own folders follow its home, not the XDG folders the test was given.
        environment.insert("XDG_CONFIG_HOME", home.makeFolder(".config"));
        environment.insert("XDG_CACHE_HOME", home.makeFolder(".cache"));
        environment.insert("XDG_DATA_HOME", home.makeFolder(".local/share"));
        environment.insert("XDG_STATE_HOME", home.makeFolder(".local/state"));
        // Private, as a session's runtime folder is: the program keeps its lock and socket there.
        const QString runtime = home.makeFolder("run");
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        environment.insert("XDG_RUNTIME_DIR", runtime);
        environment.insert("BV_LOGS", home.makeFolder("logs"));
        ASSERT_TRUE(desktop.ready()) << "the desktop did not start: " << desktop.problem().toStdString();
    }

    // Whatever the test did, the program's views logged no QML error (each names its qrc: file),
    // up to and after its quit.
    void TearDown() override {
        if (IsSkipped())
            return;
        const QString all = desktop.end();
        EXPECT_FALSE(all.contains(QStringLiteral("qrc:/"))) << all.toStdString();
    }

    // Fails the test with what the program said.
    std::string said() const { return desktop.output().toStdString(); }

    // The first launch of the simulated world with a link that asks (Shift held as it starts): the
    // picker in front of setup, or nothing when it did not come within a minute.
    std::optional<Window> askAtTheFirstLaunch() {
        desktop.run("xdotool", {"keydown", "shift"});
        std::optional<Window> picker;
        const bool started = desktop.start({"--simulate", "https://github.com/acme/api/pull/482"}, environment);
        EXPECT_TRUE(started) << "the program did not start";
        const bool asked = started
            && eventually(
                               [&] {
                                   picker = desktop.panel();
                                   return picker && picker->frame.width() == PanelGeometry::pickerWidth
                                       && desktop.named("Set Up Brevanto");
                               },
                               60);
        desktop.run("xdotool", {"keyup", "shift"});
        return asked ? picker : std::nullopt;
    }

    // The element with the keyboard once it is there.
    std::optional<Element> focusedSoon(double seconds = 5) const {
        std::optional<Element> now;
        eventually(
            [&] {
                now = desktop.focused();
                return now.has_value();
            },
            seconds);
        return now;
    }

    // Tabs once round the window's controls from the keyboard's place, as a keyboard user does:
    // each control the keyboard reaches lies inside the window (scrolled into sight) and looks
    // different while it has the keyboard: the pixels of its area (and the few around it, where a
    // ring may lie) differ from those once the keyboard moved on. What is wrong, one line each.
    QStringList tabThrough(const QString& title) const {
        QStringList problems;
        const std::optional<Window> window = desktop.named(title);
        if (!window)
            return {title + " is not on screen"};
        desktop.run("xdotool", {"windowactivate", "--sync", QString::number(window->id)});
        const QRect inside = window->frame.adjusted(-1, -1, 1, 1);
        const auto around = [](const Element& element) { return element.box.adjusted(-3, -3, 3, 3); };
        const auto described = [](const Element& element) {
            return QStringLiteral("%1 \"%2\" at (%3, %4) %5 x %6")
                .arg(element.role, element.name)
                .arg(element.box.x())
                .arg(element.box.y())
                .arg(element.box.width())
                .arg(element.box.height());
        };
        // The control the keyboard was on before this Tab, and its area as drawn then.
        std::optional<Element> before;
        QByteArray focusedLook;
        const auto same = [](const Element& one, const Element& other) {
            return one.role == other.role && one.name == other.name && one.box == other.box;
        };
        // Nothing to compare while the keyboard stays on it (a window with one control), nor when
        // the pane scrolled the next control onto its place (a list's next row).
        const auto comparePrevious = [&](const Element& current) {
            if (!before || same(*before, current) || before->box.intersects(current.box))
                return;
            // The screen is drawn a moment after the keyboard moves: its look may take a while.
            QByteArray now;
            eventually(
                [&] {
                    now = desktop.pixels(around(*before));
                    return now.isEmpty() || now != focusedLook;
                },
                2);
            if (focusedLook.isEmpty() || now.isEmpty())
                problems << QStringLiteral("the screen could not be read at ") + described(*before);
            else if (now == focusedLook)
                problems << described(*before) + QStringLiteral(" looks the same with the keyboard as without");
        };
        std::optional<Element> first;
        for (int step = 1; step <= 90; ++step) {
            desktop.keys({"Tab"});
            QThread::msleep(150);
            const std::optional<Element> now = focusedSoon(3);
            if (!now)
                return problems << QStringLiteral("nothing has the keyboard after Tab %1").arg(step);
            comparePrevious(*now);
            if (first && same(*now, *first))
                return problems;
            if (!first)
                first = now;
            if (!inside.contains(now->box))
                problems << described(*now)
                        + QStringLiteral(", the window at (%1, %2) %3 x %4")
                              .arg(window->frame.x())
                              .arg(window->frame.y())
                              .arg(window->frame.width())
                              .arg(window->frame.height());
            // Later steps wait in comparePrevious for the move to be drawn; the first waits here.
            if (!before)
                QThread::msleep(300);
            before = now;
            focusedLook = desktop.pixels(around(*now));
        }
        return problems << QStringLiteral("Tab never came round to \"%1\" again").arg(first ? first->name : QString());
    }

    // Tabs to the button, opens its pop-up with Space and closes it with the keys, as a keyboard
    // user does, and tells whether the button has the keyboard then.
    bool keyboardComesBack(const QString& button, const QStringList& closing, const QString& title) const {
        if (!title.isEmpty()) {
            if (const std::optional<Window> window = desktop.named(title))
                desktop.run("xdotool", {"windowactivate", "--sync", QString::number(window->id)});
        }
        const auto onButton = [&](const std::optional<Element>& element) {
            return element && element->name == button && element->role == QLatin1String("push button");
        };
        bool reached = onButton(desktop.focused());
        for (int step = 0; step < 60 && !reached; ++step) {
            desktop.keys({"Tab"});
            QThread::msleep(150);
            reached = onButton(focusedSoon(3));
        }
        if (!reached) {
            ADD_FAILURE() << "Tab never reached " << button.toStdString();
            return false;
        }
        desktop.keys({"space"});
        const auto menuShows = [&] {
            for (const Element& each : desktop.tree()) {
                if (each.is("showing") && each.role == QLatin1String("menu item"))
                    return true;
            }
            return false;
        };
        if (!eventually(menuShows, 5)) {
            QStringList named;
            for (const Element& each : desktop.tree()) {
                if (each.name == button)
                    named << each.role + u' ' + each.states.join(u',');
            }
            ADD_FAILURE() << button.toStdString()
                          << "'s pop-up did not open; so named: " << named.join(QStringLiteral("; ")).toStdString();
            return false;
        }
        desktop.keys(closing);
        std::optional<Element> now;
        const bool back = eventually(
            [&] {
                now = desktop.focused();
                return now && now->name == button && now->role == QLatin1String("push button");
            },
            5);
        if (!back)
            ADD_FAILURE() << "after " << button.toStdString() << "'s pop-up the keyboard is on "
                          << (now ? (now->role + u' ' + now->name).toStdString() : std::string("nothing"));
        return back;
    }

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
    const std::optional<Window> picker = askAtTheFirstLaunch();
    ASSERT_TRUE(picker) << said();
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
    EXPECT_EQ(after->frame.width(), PanelGeometry::pickerWidth) << "the panel left the picker";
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

// The program as a screen reader reaches it, with the accessibility bus on from its start: the
// picker, every setup page, every settings tab, the tray icon's menu, a toast and the panel show no
// window, scroll bar or control without a name, and what is drawn disabled is reported disabled.
// Esc and Ctrl+W close settings. A search in the panel is heard once, under no heading not drawn.
TEST_F(DesktopTest, AScreenReaderFindsEveryWindowAndControlNamed) {
    environment.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    ASSERT_TRUE(askAtTheFirstLaunch()) << said();

    std::vector<Element> tree;
    {
        SCOPED_TRACE("the picker in front of setup");
        ASSERT_TRUE(eventually([&] {
            tree = desktop.tree();
            return shownElement(tree, "Brevanto") && shownElement(tree, "Set Up Brevanto");
        })) << windows(tree)
            << said();
        EXPECT_EQ(unnamed(tree), QStringList());
        desktop.keys({"Escape"});
        ASSERT_TRUE(eventually([&] { return !desktop.panel(); })) << said();
    }

    // Each page of setup, led by "Next", to the last one's "Open Settings".
    QString step;
    for (int page = 0; page < 12; ++page) {
        QString shown;
        ASSERT_TRUE(eventually([&] {
            tree = desktop.tree();
            for (const Element& each : tree) {
                if (each.is("showing") && each.name.startsWith(QLatin1String("Step ")))
                    shown = each.name;
            }
            return !shown.isEmpty() && shown != step;
        })) << "setup did not move on from "
            << step.toStdString();
        step = shown;
        SCOPED_TRACE(step.toStdString());
        EXPECT_EQ(unnamed(tree), QStringList());
        if (shownElement(tree, "Open Settings")) {
            ASSERT_TRUE(desktop.press("Open Settings"));
            break;
        }
        ASSERT_TRUE(desktop.press("Next"));
    }

    // Every tab of settings; the update button, drawn disabled where no update framework runs,
    // is reported disabled.
    std::optional<Window> settings;
    ASSERT_TRUE(eventually([&] { return (settings = desktop.named("Brevanto Settings")).has_value(); })) << said();
    for (const char* tab : {"General", "Links", "Extension", "Sites", "Privacy"}) {
        SCOPED_TRACE(tab);
        tree = desktop.tree();
        if (!shownElement(tree, tab))
            continue;   // a tab this world offers nothing on
        ASSERT_TRUE(desktop.press(tab));
        ASSERT_TRUE(eventually([&] {
            tree = desktop.tree();
            return shownElement(tree, tab, "heading").has_value();
        }));
        EXPECT_EQ(unnamed(tree), QStringList());
        if (QLatin1String(tab) == QLatin1String("General")) {
            const auto check = shownElement(tree, "Check for Updates…");
            ASSERT_TRUE(check);
            EXPECT_FALSE(check->is("enabled") || check->is("sensitive"));
            const auto order = shownElement(tree, "Profile order");
            ASSERT_TRUE(order);
            EXPECT_TRUE(order->is("enabled"));
        }
    }
    desktop.run("xdotool", {"windowactivate", "--sync", QString::number(settings->id)});
    desktop.keys({"Escape"});
    EXPECT_TRUE(eventually([&] { return !desktop.named("Brevanto Settings"); })) << "Esc left settings open";

    // The tray icon's menu (a right click on the tray host's only icon): its lines are in the
    // tree, the state line disabled as drawn; its "Settings…" opens settings, which Ctrl+W closes.
    bool menuShown = false;
    for (int attempt = 0; attempt < 3 && !menuShown; ++attempt) {
        desktop.run("xdotool", {"mousemove", QString::number(screenWidth - 12), "12", "click", "3"});
        menuShown = eventually(
            [&] {
                tree = desktop.tree();
                return shownElement(tree, "Settings…", "menu item").has_value();
            },
            4);
    }
    ASSERT_TRUE(menuShown) << windows(tree) << said();
    EXPECT_EQ(unnamed(tree), QStringList());
    const auto state = shownElement(tree, "Routing is on: links go to the right profile", "menu item");
    ASSERT_TRUE(state);
    EXPECT_FALSE(state->is("enabled"));
    ASSERT_TRUE(shownElement(tree, "Quit Brevanto", "menu item"));
    ASSERT_TRUE(desktop.press("Settings…"));
    ASSERT_TRUE(eventually([&] { return (settings = desktop.named("Brevanto Settings")).has_value(); })) << said();
    desktop.run("xdotool", {"windowactivate", "--sync", QString::number(settings->id)});
    desktop.keys({"ctrl+w"});
    EXPECT_TRUE(eventually([&] { return !desktop.named("Brevanto Settings"); })) << "Ctrl+W left settings open";

    // A link handed over by a later start goes to a profile, and the toast that says where is a
    // window named by what it says, its controls named.
    ASSERT_TRUE(desktop.handOff({"--simulate", "https://github.com/acme/api/pull/482"}, environment)) << said();
    QString toast;
    ASSERT_TRUE(eventually([&] {
        tree = desktop.tree();
        for (const Element& each : tree) {
            if (each.depth == 1 && each.is("showing") && each.name != QLatin1String("Set Up Brevanto")
                && each.name != QLatin1String("Brevanto"))
                toast = each.name;
        }
        return !toast.isEmpty();
    })) << windows(tree)
        << said();
    SCOPED_TRACE(toast.toStdString());
    EXPECT_TRUE(toast.startsWith(QLatin1String("Opened in "))) << windows(tree);
    EXPECT_EQ(unnamed(tree), QStringList());

    // The panel at home, from a click on the tray icon.
    desktop.run("xdotool", {"mousemove", QString::number(screenWidth - 12), "12", "click", "1"});
    ASSERT_TRUE(eventually([&] { return desktop.panel().has_value(); })) << said();
    ASSERT_TRUE(eventually([&] {
        tree = desktop.tree();
        return shownElement(tree, "Brevanto", "frame").has_value()
            && shownElement(tree, "Type a service or paste a link").has_value();
    })) << windows(tree);
    EXPECT_EQ(unnamed(tree), QStringList());

    // A query typed there: each result is one button to a screen reader, and a heading of
    // visited pages is reported showing only where it is drawn, once at most.
    const std::optional<Window> panel = desktop.panel();
    ASSERT_TRUE(panel);
    QStringList atHome;
    for (const Element& each : inPanel(tree)) {
        if (each.role == QLatin1String("push button"))
            atHome << each.name;
    }
    if (desktop.focus() != panel->id)
        desktop.run("xdotool", {"windowfocus", "--sync", QString::number(panel->id)});
    desktop.run("xdotool", {"type", "--delay", "80", "git"});
    QStringList results;
    const auto walked = [&] {
        tree = desktop.tree();
        results.clear();
        for (const Element& each : inPanel(tree)) {
            if (each.role == QLatin1String("push button") && !atHome.contains(each.name))
                results << each.name;
        }
        return !results.isEmpty();
    };
    ASSERT_TRUE(eventually(walked)) << "no result button for \"git\"; " << windows(tree);
    QThread::msleep(1000);   // the search's later rows
    walked();
    QStringList twice;
    for (const QString& name : results) {
        if (results.count(name) > 1 && !twice.contains(name))
            twice << name;
    }
    EXPECT_EQ(twice, QStringList()) << "results: " << results.join(QStringLiteral("; ")).toStdString();
    int headings = 0;
    for (const Element& each : tree) {
        if (!each.is("showing") || !each.name.startsWith(QLatin1String("Pages you visited")))
            continue;
        ++headings;
        SCOPED_TRACE(QStringLiteral("%1 at (%2, %3) %4 x %5")
                         .arg(each.name)
                         .arg(each.box.x())
                         .arg(each.box.y())
                         .arg(each.box.width())
                         .arg(each.box.height())
                         .toStdString());
        EXPECT_TRUE(panel->frame.contains(each.box));
        EXPECT_FALSE(oneColour(desktop.pixels(each.box))) << "a heading reported showing is not drawn";
    }
    EXPECT_LE(headings, 1);
    EXPECT_TRUE(desktop.running()) << said();
}

// The keyboard as the only way in, with a screen reader listening: the picker opens with its
// highlighted card focused, and highlight and focus move as one, so Return and Space open the
// same card; Tab reaches every control of every setup page and settings tab inside its window,
// each looking different while it has the keyboard;
// Esc closes setup; a pop-up closed with Esc or Return gives the keyboard back to its button;
// PageDown scrolls a tall settings pane.
TEST_F(DesktopTest, TheKeyboardReachesEveryControlInSightAndComesBackFromPopUps) {
    environment.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    ASSERT_TRUE(askAtTheFirstLaunch()) << said();

    {
        SCOPED_TRACE("the picker");
        std::optional<Element> card = focusedSoon(20);
        ASSERT_TRUE(card) << "no card has the keyboard as the picker opens";
        EXPECT_TRUE(card->is("selected")) << card->name.toStdString();
        const QString first = card->name;
        desktop.keys({"Right"});
        ASSERT_TRUE(eventually([&] { return (card = desktop.focused()) && card->name != first; }, 5));
        EXPECT_TRUE(card->is("selected")) << "the highlight and the focus parted after Right";
        desktop.keys({"Tab"});
        QThread::msleep(300);
        card = focusedSoon();
        ASSERT_TRUE(card);
        EXPECT_TRUE(card->is("selected"))
            << "the highlight and the focus parted after Tab: " << card->name.toStdString();
        desktop.keys({"space"});
        ASSERT_TRUE(eventually([&] { return !desktop.panel(); })) << "Space opened nothing";
    }

    // Every page of setup, Tab once round each; the last one closed with Esc.
    QString step;
    for (int page = 0; page < 12; ++page) {
        QString shown;
        std::vector<Element> tree;
        ASSERT_TRUE(eventually([&] {
            tree = desktop.tree();
            for (const Element& each : tree) {
                if (each.is("showing") && each.name.startsWith(QLatin1String("Step ")))
                    shown = each.name;
            }
            return !shown.isEmpty() && shown != step;
        })) << "setup did not move on from "
            << step.toStdString();
        step = shown;
        SCOPED_TRACE(step.toStdString());
        EXPECT_EQ(tabThrough("Set Up Brevanto"), QStringList());
        if (shownElement(tree, "Open Settings"))
            break;
        ASSERT_TRUE(desktop.press("Next"));
    }
    desktop.keys({"Escape"});
    ASSERT_TRUE(eventually([&] { return !desktop.named("Set Up Brevanto"); })) << "Esc left setup open";

    // Setup ended shows the panel: its More menu gives the keyboard back to More.
    ASSERT_TRUE(eventually([&] { return desktop.panel().has_value(); })) << said();
    ASSERT_TRUE(eventually([&] { return shownElement(desktop.tree(), "More").has_value(); }));
    EXPECT_TRUE(keyboardComesBack("More", {"Escape"}, ""));
    ASSERT_TRUE(desktop.press("Settings…, Ctrl+,"));
    ASSERT_TRUE(eventually([&] { return desktop.named("Brevanto Settings").has_value(); })) << said();

    bool scrolled = false;
    for (const char* tab : {"General", "Links", "Extension", "Sites", "Privacy"}) {
        SCOPED_TRACE(tab);
        std::vector<Element> tree = desktop.tree();
        if (!shownElement(tree, tab))
            continue;
        ASSERT_TRUE(desktop.press(tab));
        ASSERT_TRUE(eventually([&] {
            tree = desktop.tree();
            return shownElement(tree, tab, "heading").has_value();
        }));
        // A pane taller than its area shows its scroll bar; PageDown moves its controls up.
        if (shownElement(tree, tab, "scroll bar")) {
            const std::optional<Window> window = desktop.named("Brevanto Settings");
            ASSERT_TRUE(window);
            desktop.run("xdotool", {"windowactivate", "--sync", QString::number(window->id)});
            desktop.keys({"Next"});
            QThread::msleep(300);
            const std::vector<Element> after = desktop.tree();
            for (const Element& each : tree) {
                for (const Element& moved : after) {
                    if (each.depth == moved.depth && each.role == moved.role && each.name == moved.name
                        && needsName(each.role) && each.role != QLatin1String("scroll bar")
                        && moved.box.y() < each.box.y() - 40)
                        scrolled = true;
                }
            }
            desktop.keys({"Home"});
        }
        EXPECT_EQ(tabThrough("Brevanto Settings"), QStringList());
        if (QLatin1String(tab) == QLatin1String("General")) {
            EXPECT_TRUE(keyboardComesBack("Profile order", {"Down", "Return"}, "Brevanto Settings"));
            EXPECT_TRUE(keyboardComesBack("Colours", {"Escape"}, "Brevanto Settings"));
        }
        if (QLatin1String(tab) == QLatin1String("Sites")) {
            std::optional<Element> chooser;
            for (const Element& each : desktop.tree()) {
                if (!chooser && each.is("showing") && each.role == QLatin1String("push button")
                    && each.name == QLatin1String("Profile for the site"))
                    chooser = each;
            }
            QStringList roles;
            for (const Element& each : desktop.tree()) {
                if (each.is("showing") && needsName(each.role))
                    roles << each.role + u' ' + each.name;
            }
            ASSERT_TRUE(chooser) << "no pop-up button in Sites: " << roles.join(QStringLiteral("; ")).toStdString();
            EXPECT_TRUE(keyboardComesBack(chooser->name, {"Escape"}, "Brevanto Settings"));
        }
    }
    EXPECT_TRUE(scrolled) << "PageDown scrolled no tall pane";
    EXPECT_TRUE(desktop.running()) << said();
}
