/*
 * Tries out the tools a self-test run is made of: the printed check lines and their summary, the
 * run around its groups, the helpers that park, click and read windows, and the accessibility
 * audit. Tests that need something to look at load a small QML scene, show its window and compare
 * what a helper finds with what the scene holds. Counters and findings (failures,
 * failuresInTheDark, a11y) are shared by the whole process, as are the replaced screen query,
 * groups and front application, so a test sets these before the call that reads them.
 */
#include "SelfTest/SelfTest.h"

#include "Base/Paths.h"
#include "BrowserData/SimulationSwitch.h"
#include "Interface/Controls/A11y.h"
#include "Platform/Activation.h"
#include "Platform/UserDefaults.h"
#include "SelfTest/Families.h"
#include "Shell/Panel.h"
#include "Support/PrintedChecks.h"
#include "Support/QmlScene.h"
#include "Support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <gtest/gtest.h>

#include <vector>

TEST(SelfTestCheck, PrintsOneLinePerCheckAndCountsFailures) {
    const struct {
        bool ok;
        // The answer of the replaced screen query. The second case has the screen off under a
        // passing check, which must change nothing.
        bool screenOff;
        const char* detail;   // nullptr: the check gives none
        const char* line;
        // Failures expected to count as met with the screen off: 1 takes both a failing check and
        // a screen that is off.
        int dark;
    } cases[] = {
        {true, false, "never asked", "ok    simulated profiles", 0},
        {true, true, "never asked", "ok    simulated profiles", 0},
        {false, false, nullptr, "FAIL  simulated profiles: ", 0},
        {false, false, "[\"Personal\"]", "FAIL  simulated profiles: [\"Personal\"]", 0},
        {false, true, "", "FAIL  simulated profiles:   [screen locked or asleep]", 1},
    };
    for (const auto& c : cases) {
        // Three failing cases run in a row and each still expects a count of 1, so the counters
        // have to start from zero with each new Printed.
        Printed printed;
        int detailAsked = 0;
        int screenAsked = 0;
        SelfTest::setScreenOffForTesting([&] {
            ++screenAsked;
            return c.screenOff;
        });
        // Stays empty when the case has no detail: check() must cope with a function that holds
        // nothing, and the line then ends after the colon and its space.
        std::function<QString()> detail;
        if (c.detail)
            detail = [&] {
                ++detailAsked;
                return QString::fromUtf8(c.detail);
            };
        SelfTest::check("simulated profiles", c.ok, detail);
        // The list is compared whole, so a second line would fail as well. In the last case the
        // empty detail leaves three spaces in a row, one after the colon and two before the
        // bracket.
        EXPECT_EQ(printed.lines, QStringList{c.line}) << c.line;
        EXPECT_EQ(SelfTest::failures, c.ok ? 0 : 1) << c.line;
        EXPECT_EQ(SelfTest::failuresInTheDark, c.dark) << c.line;
        // A passing check asks for neither its detail nor the screen.
        EXPECT_EQ(detailAsked, !c.ok && c.detail ? 1 : 0) << c.line;
        EXPECT_EQ(screenAsked, c.ok ? 0 : 1) << c.line;
    }
}

TEST(SelfTestCheck, SummaryCountsFailuresAndThoseWithTheScreenOff) {
    {
        Printed printed;
        SelfTest::check("a", true);
        EXPECT_EQ(SelfTest::summary(), 0);
        EXPECT_EQ(printed.lines, QStringList({"ok    a", "All checks passed."}));
    }
    {
        Printed printed;
        SelfTest::check("a", false);
        SelfTest::check("b", false);
        // The result is a status, not a count: two failures still give 1, and the number stands in
        // the printed line.
        EXPECT_EQ(SelfTest::summary(), 1);
        EXPECT_EQ(printed.lines.last(), "2 check(s) failed.");
    }
    {
        Printed printed;
        // Captured by reference, so the screen can come back on between the checks. A failure
        // keeps the state it met: "a" is still reported as failed in the dark after "b" has passed
        // with the screen on.
        bool off = true;
        SelfTest::setScreenOffForTesting([&] { return off; });
        SelfTest::check("a", false);
        off = false;
        SelfTest::check("b", true);
        EXPECT_EQ(SelfTest::summary(), 1);
        EXPECT_EQ(printed.lines,
                  QStringList({"FAIL  a:   [screen locked or asleep]", "ok    b", "1 check(s) failed.",
                               "1 of them failed while the screen was locked or asleep: run the test "
                               "again with the screen on."}));
    }
}

// The run in a world of empty browsers, with a group standing in for the scenario families.
TEST(SelfTestRun, StartsWithAnEmptySuiteAndRemovesItAfterTheSummary) {
    TestHome home;
    Simulation::setRoot(home.makeFolder("world"));
    const QString suiteFile = UserDefaults(SelfTest::suite, Paths::preferences()).path();
    // A key left over as if by an earlier run. It has to reach the disk, or finding the file gone
    // at the end would prove nothing.
    UserDefaults(SelfTest::suite, Paths::preferences()).set("firstRunDone", true);
    ASSERT_TRUE(QFile::exists(suiteFile));

    Printed printed;
    // Both flags start at the value that fails the test, so a run that skips the group cannot
    // pass.
    bool sawOldKeys = true;
    bool suiteWritten = false;
    SelfTest::setGroupsForTesting([&] {
        // Opened inside the group, so that it reads the suite as the run has left it by then.
        UserDefaults defaults(SelfTest::suite, Paths::preferences());
        sawOldKeys = defaults.value("firstRunDone").has_value();
        suiteWritten = defaults.set("showToast", false) && QFile::exists(suiteFile);
        SelfTest::check("fake", false);
    });
    const int status = SelfTest::run();
    // The root is set for the whole process, so it is cleared before home goes out of scope.
    Simulation::setRoot(std::nullopt);

    EXPECT_EQ(status, 1);
    EXPECT_EQ(printed.lines, QStringList({"FAIL  fake: ", "1 check(s) failed."}));
    EXPECT_FALSE(sawOldKeys);
    EXPECT_TRUE(suiteWritten);
    // The file was there while the group ran, as suiteWritten records, so its absence now means
    // the run removed it.
    EXPECT_FALSE(QFile::exists(suiteFile));
    EXPECT_FALSE(QFile::exists(suiteFile + ".lock"));
}

TEST(SelfTestWindows, ParkingShowsAWindowOutOfSight) {
    QQuickWindow window;
    // The window has to be really shown, because Qt Quick does not render a hidden one. Its
    // far-off place, near-zero opacity and transparency to input keep it out of the way.
    SelfTest::park(window);
    EXPECT_TRUE(window.isVisible());
    EXPECT_NEAR(window.opacity(), 0.001, 1e-6);
    EXPECT_TRUE(window.flags().testFlag(Qt::WindowTransparentForInput));
    EXPECT_EQ(window.framePosition(), QPoint(-20000, -20000));
}

// A click by name lands where the item is now, in a list scrolled or not, and returns at once:
// what it starts is the caller's to wait for.
TEST(SelfTestWindows, ClickLandsOnItsItemWhereverItIsDrawnAndLeavesTheWaitToItsCaller) {
    A11y::enable();   // as the run does first, so that controls wire their names as they are made
    Scene scene;
    // The list is scrolled by 150, so the row at y 200 is drawn at y 50 of the window. Its middle
    // is (20 + 50, 200 + 15) = (70, 215) in the content and (70, 65) in the window; a click at the
    // unscrolled place would miss the window, which is 160 high. The point stays (-1, -1) if no
    // click arrives.
    scene.load(R"(Flickable {
        id: list
        width: 240; height: 160
        contentHeight: 400; contentY: 150
        property point at: Qt.point(-1, -1)
        property bool later: false
        MouseArea {
            objectName: "row"; x: 20; y: 200; width: 100; height: 30
            onClicked: (mouse) => { list.at = Qt.point(x + mouse.x, y + mouse.y); laterTimer.start() }
        }
        Timer { id: laterTimer; interval: 50; onTriggered: list.later = true }
    })");
    ASSERT_TRUE(scene.root);
    scene.window.show();
    ASSERT_TRUE(SelfTest::drawn(scene.window, "the scene"));
    ASSERT_TRUE(SelfTest::click(scene.window, "row"));
    EXPECT_EQ(scene.root->property("at").toPointF(), QPointF(70, 215));
    // Still false 50 ms before the timer is due: a click that waited for its effects would find it
    // true.
    EXPECT_FALSE(scene.root->property("later").toBool());
    EXPECT_TRUE(SelfTest::waitUntil([&] { return scene.root->property("later").toBool(); }, 2));
}

namespace {

// Buttons without a name, nested in groups so that the last one lies depth levels below the
// window.
QString nested(int depth) {
    // The outer Item has no role and so adds no accessible level. With depth 3 the loop writes two
    // groups, and the button is the third level.
    QString qml = "Item {\n";
    for (int level = 1; level < depth; ++level)
        qml += "Item { Accessible.role: Accessible.Grouping; Accessible.name: \"g\"; width: 1; height: 1\n";
    qml += "Button { width: 1; height: 1 }\n";
    for (int level = 1; level < depth; ++level)
        qml += "}\n";
    return qml + "}";
}

}

TEST(A11yProblems, NameUnnamedControlsByRoleHelpAndPlace) {
    A11y::enable();   // as the run does first, so that controls wire their names as they are made
    Scene scene;
    // The first button has just a description, which is reported as help and does not count as a
    // name; the switch has nothing at all. Text and placeholders do serve as names, so the other
    // three controls are not reported.
    scene.load(R"(Item {
        width: 240; height: 160
        Button { x: 12; y: 40; width: 20; height: 20; Accessible.description: "Close" }
        ActionButton { x: 100; y: 8; text: "Done" }
        InputField { x: 0; y: 100; width: 100; placeholder: "Search profiles" }
        TextField { x: 120; y: 100; width: 100; placeholderText: "Find a site" }
        Switch { x: 200; y: 8 }
    })");
    ASSERT_TRUE(scene.root);
    // Moved off the screen's corner so that places in the window and on the screen differ: the
    // button must be reported at (12, 40), not (312, 240).
    scene.window.setPosition(300, 200);
    scene.window.show();
    EXPECT_EQ(A11y::problems(scene.window),
              QStringList({"unnamed AXButton “Close” at (12, 40)", "unnamed AXCheckBox AXSwitch at (200, 8)"}));
}

TEST(A11yProblems, StopSixtyLevelsDown) {
    // One depth on either side of sixty; sixty itself is not tried.
    for (const auto& [depth, reported] : {std::pair{59, true}, std::pair{61, false}}) {
        A11y::enable();
        Scene scene;
        scene.load(nested(depth));
        ASSERT_TRUE(scene.root);
        scene.window.show();
        // The groups have names, so the button is the one thing to report, and 0 means the walk
        // did not get down to it.
        EXPECT_EQ(A11y::problems(scene.window).size(), reported ? 1 : 0) << depth;
    }
}

TEST(A11yProblems, AnAuditCountsAProblemOncePerLabel) {
    Printed printed;
    A11y::enable();   // as the run does first, so that controls wire their names as they are made
    Scene scene;
    scene.load(R"(Item { width: 240; height: 160; Button { x: 12; y: 40 } })");
    ASSERT_TRUE(scene.root);
    scene.window.show();
    SelfTest::audit(scene.window, "picker");
    // Entries are label, colon and problem, kept in a set: the same label adds nothing the second
    // time, while "search" below makes a new entry of the same button.
    SelfTest::audit(scene.window, "picker");
    EXPECT_EQ(SelfTest::a11y, QSet<QString>{"picker: unnamed AXButton at (12, 40)"});
    SelfTest::audit(scene.window, "search");
    EXPECT_EQ(SelfTest::a11y.size(), 2);
}

namespace {

[[noreturn]] void panelWentAway() {
    throw std::runtime_error("the panel went away");
}

}

// As when an exception leaves a step the main loop runs: nothing catches it.
TEST(SelfTestRunDeathTest, AnExceptionNothingCaughtEndsTheRunWithItsTypeAndMessage) {
    // The threadsafe style starts the test program afresh for the dying child instead of going on
    // from a bare fork, which matters once the parent has threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child's lines are sent to stderr because that is the stream EXPECT_DEATH matches its
    // pattern against.
    EXPECT_DEATH(
        {
            TestHome home;
            Simulation::setRoot(home.makeFolder("world"));
            SelfTest::setOutputForTesting([](const QString& line) { std::fprintf(stderr, "%s\n", qPrintable(line)); });
            // The process ends without unwinding: its home goes first.
            SelfTest::setGroupsForTesting([&home]() noexcept {
                QDir(home.path()).removeRecursively();
                // The exception cannot leave the noexcept lambda, so std::terminate is called
                // while it is still current and its type and message can be read.
                panelWentAway();
            });
            SelfTest::run();
        },
        "CRASH  std::runtime_error: the panel went away");
}

TEST(SelfTestFamilies, SizesReadAsFloatingPointPairs) {
    EXPECT_EQ(SelfTest::describe(QSizeF(640, 480)), "(640.0, 480.0)");
    EXPECT_EQ(SelfTest::describe(QSizeF(340.75, 0.5)), "(340.75, 0.5)");
}

namespace {

// A panel around an empty view, and the application in front as a test sets it.
struct FrontFixture {
    FrontFixture() {
        // If the QML failed to compile, create() would return null and the panel would be built
        // around a null item.
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nItem { implicitWidth: 640; implicitHeight: 480 }", QUrl());
        panel = std::make_unique<Panel>(engine, qobject_cast<QQuickItem*>(component.create()));
    }
    ~FrontFixture() { Activation::setFrontmostForTesting(); }
    // Declared before the panel, so that it is destroyed after the panel built on it.
    QQmlEngine engine;
    std::unique_ptr<Panel> panel;
};

const Activation::App mail{QStringLiteral("com.apple.mail"), QStringLiteral("Mail"), std::nullopt, 4242};

}

TEST(SelfTestFamilies, ShowingThePanelMustLeaveTheAppInFrontWhereItWas) {
    {
        Printed printed;
        FrontFixture fixture;
        Activation::setFrontmostForTesting(mail);
        SelfTest::frontAppCheck(*fixture.panel);
        EXPECT_EQ(printed.lines, QStringList{"ok    showing the panel keeps your app in front"});
        EXPECT_EQ(fixture.panel->framePosition(), QPoint(-20000, -20000));
    }
    {
        // A panel that brings the application forward puts another one in front.
        Printed printed;
        FrontFixture fixture;
        Activation::setFrontmostForTesting(mail);
        // Runs in the middle of the check, as the panel becomes visible: Mail is in front before
        // and Brevanto after.
        QObject::connect(fixture.panel.get(), &QWindow::visibleChanged, [] {
            Activation::setFrontmostForTesting(Activation::App{std::nullopt, QStringLiteral("Brevanto"), {}, 1});
        });
        SelfTest::frontAppCheck(*fixture.panel);
        EXPECT_EQ(printed.lines, QStringList{"FAIL  showing the panel keeps your app in front: front Brevanto"});
    }
    {
        // Nothing says which app is in front: the keyboard alone is checked, and the line says so.
        Printed printed;
        FrontFixture fixture;
        Activation::setFrontmostForTesting();
        SelfTest::frontAppCheck(*fixture.panel);
        EXPECT_EQ(printed.lines,
                  QStringList{"ok    showing the panel keeps your app in front (the panel took the "
                              "keyboard; no desktop here says which app is in front)"});
    }
}

TEST(SelfTestReading, TextsButtonsAndHasReadTheTreeAsAScreenReaderDoes) {
    A11y::enable();
    Scene scene;
    scene.load(R"(Item {
        width: 240; height: 160
        component Label: Text { Accessible.role: Accessible.StaticText; Accessible.name: text }
        Label { text: "Copy a link and press" }
        Label { y: 20; text: "Work (Acme) · top sites" }
        Label { y: 40; text: "hidden tip"; visible: false }
        ActionButton { y: 60; text: "Choose…" }
        ActionButton { y: 100; text: "Choose..." }
    })");
    ASSERT_TRUE(scene.root);
    scene.window.show();
    ASSERT_TRUE(SelfTest::drawn(scene.window, "the scene"));   // laid out, as the run's views are when it reads them
    EXPECT_EQ(SelfTest::texts(&scene.window), QStringList({"Copy a link and press", "Work (Acme) · top sites"}));
    EXPECT_EQ(SelfTest::buttons(&scene.window), QSet<QString>({"Choose…", "Choose..."}));
    // A set has no order, so it is sorted before printing; the full stop (U+002E) comes before the
    // ellipsis (U+2026).
    EXPECT_EQ(SelfTest::sorted(SelfTest::buttons(&scene.window)), R"(["Choose...", "Choose…"])");
    EXPECT_TRUE(SelfTest::has(&scene.window, "top sites"));
    EXPECT_FALSE(SelfTest::has(&scene.window, "Top sites"));   // case counts
    EXPECT_FALSE(SelfTest::has(&scene.window, "hidden tip"));
}

TEST(SelfTestReading, HexIsTheColoursLightFormCutTowardZero) {
    EXPECT_EQ(SelfTest::hex(QColor(0x34, 0xc7, 0x59)), "34c759");
    // 0.999 × 255 = 254.7 gives fe and 0.5 × 255 = 127.5 gives 7f; rounding would give ff8000.
    EXPECT_EQ(SelfTest::hex(QColor::fromRgbF(0.999f, 0.5f, 0.0f)), "fe7f00");
    EXPECT_EQ(SelfTest::hex(QColor()), "");
}

// The knob is read from the window's picture: a switch whose knob is missing, or drawn at the end
// its state does not put it, is knobless whatever it says of itself.
TEST(SelfTestKnobs, CountOnlySwitchesInSightAndThoseDrawnWithoutTheirKnobAsKnobless) {
    Scene scene;
    // The Flickable shows content from y 200 to 240, so its switch at 210 is in sight and the one
    // at 0 is not. With the first switch and the two SwitchButtons that makes four. The checked
    // one draws its knob from x 1 to 14 of 26, the off end, and counts as knobless along with the
    // one that has none.
    scene.load(R"(Item {
        width: 240; height: 160
        SettingSwitch { label: "drawn" }
        Item { visible: false; SettingSwitch { label: "under a hidden parent" } }
        Flickable {
            y: 40; width: 240; height: 40; clip: true
            contentHeight: 400; contentY: 200
            SettingSwitch { label: "scrolled out of sight" }
            SettingSwitch { y: 210; label: "scrolled into sight" }
        }
        SwitchButton {
            y: 100; checked: true; text: "knob at the off end"
            indicator: Rectangle {
                implicitWidth: 26; implicitHeight: 15; color: "gray"
                Rectangle { x: 1; y: 1; width: 13; height: 13; radius: 6.5; color: "white" }
            }
        }
        SwitchButton {
            x: 120; y: 100; text: "no knob"
            indicator: Rectangle { implicitWidth: 26; implicitHeight: 15; color: "gray" }
        }
    })");
    ASSERT_TRUE(scene.root);
    scene.window.show();
    ASSERT_TRUE(SelfTest::drawn(scene.window, "the scene"));
    const SelfTest::Knobs knobs = SelfTest::switchKnobs(scene.window);
    EXPECT_EQ(knobs.switches, 4);
    EXPECT_EQ(knobs.knobless, 2);
}
