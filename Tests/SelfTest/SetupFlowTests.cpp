/*
 * Tests how the self test walks through setup: the pages it expects for a set of browsers, how it
 * reads the page on show, what pressing a button prints, and how it waits for setup to end. Pages
 * are read from the texts of a shown window, so the scenes are drawn before anything is read or
 * pressed. Failures are counted in the same process-wide counter that plain checks use.
 */
#include "SelfTest/SetupFlow.h"

#include "Interface/SetupFixture.h"
#include "Platform/MainQueue.h"
#include "SelfTest/SelfTest.h"
#include "Support/PrintedChecks.h"
#include "Support/QmlScene.h"

#include <QQuickWindow>

#include <gtest/gtest.h>

namespace Flow = SelfTest::SetupFlow;

// Four pages are expected whatever the browsers, even with a null index, and the extension page
// makes five. No case expects a page for Safari.
TEST(SetupFlowExpected, CountsTheExtensionPagesTheBrowsersCallFor) {
    const BrowserPtr containers = setupBrowser("Chrome", "com.google.Chrome", Family::chromium, {"A", "B"}, 3);
    const struct {
        const char* what;
        std::shared_ptr<const Index> index;
        bool extension;
        bool safari;
        int count;
    } cases[] = {
        {"no index", nullptr, false, false, 4},
        {"one Safari profile", setupIndex({safariWith({"Default"})}), false, false, 4},
        {"Chrome", setupIndex({chromeWith({"Default"})}), true, false, 5},
        {"Chrome's containers only", setupIndex({containers}), false, false, 4},
        // Safari's extension cannot be told on here: no page for it.
        {"Chrome and two Safari profiles", setupIndex({chromeWith({"Default"}), safariWith({"Default", "Work"})}), true,
         false, 5},
    };
    for (const auto& c : cases) {
        const Flow::Expected expected = Flow::expected(c.index);
        EXPECT_EQ(expected.extension, c.extension) << c.what;
        EXPECT_EQ(expected.safari, c.safari) << c.what;
        EXPECT_EQ(expected.count, c.count) << c.what;
    }
}

// The first case puts a text before the progress line and a second progress line after the title;
// both must be ignored. The last has the title ahead of the progress line and nothing after it, so
// neither part is taken and both read "?".
TEST(SetupFlowReading, APageIsItsProgressLineAndTheTitleAfterIt) {
    const struct {
        const char* qml;
        Flow::Page page;
    } cases[] = {
        {R"(Column {
            PlainLabel { text: "Brevanto" }
            PlainLabel { text: "Step 2 of 7" }
            PlainLabel { text: "Your browsers"; Accessible.role: Accessible.Heading }
            PlainLabel { text: "Step 9 of 9" }
        })",
         {"Step 2 of 7", "Your browsers"}},
        {R"(Column { PlainLabel { text: "Your browsers" } })", {"?", "?"}},
        {R"(Column { PlainLabel { text: "Your browsers" } PlainLabel { text: "Step 2 of 7" } })", {"?", "?"}},
    };
    for (const auto& c : cases) {
        Scene scene;
        ASSERT_TRUE(scene.load(QString::fromUtf8(c.qml)));
        scene.window.show();
        ASSERT_TRUE(SelfTest::drawn(scene.window, "the scene"));
        EXPECT_EQ(Flow::page(&scene.window), c.page) << c.qml;
    }
    // Apostrophes and double quotes get a backslash, and a backslash is doubled.
    EXPECT_EQ(Flow::describe(Flow::Page{"Step 1 of 5", "Don't \"wait\" \\ now"}),
              R"(("Step 1 of 5", "Don\'t \"wait\" \\ now"))");
    // Whether setup finished has three states: unset prints as nil, a value as Optional(…).
    EXPECT_EQ(Flow::describe(Flow::Ended{}), "ended 0 times with nil");
    EXPECT_EQ(Flow::describe(Flow::Ended{true, 2}), "ended 2 times with Optional(true)");
}

TEST(SetupFlowPress, PrintsOnlyAMissingButtonAndASwitchWithoutItsKnob) {
    Scene scene;
    ASSERT_TRUE(scene.load(R"(Column {
        property int pressed: 0
        PlainLabel { text: "Step 5 of 7" }
        PlainLabel { text: "Search the pages you visited?" }
        ActionButton { text: "Next"; onClicked: parent.pressed++ }
        SettingSwitch { label: "drawn" }
        SwitchButton {
            text: "drawn without its knob"
            indicator: Rectangle { implicitWidth: 26; implicitHeight: 15; color: "gray" }
        }
    })"));
    scene.window.show();
    ASSERT_TRUE(SelfTest::drawn(scene.window, "the scene"));

    Printed printed;
    Flow::press("Next", scene.window);
    EXPECT_EQ(scene.root->property("pressed").toInt(), 1);
    // The page's title becomes part of the check's name, and the press itself prints nothing when
    // the button is found.
    EXPECT_EQ(
        printed.lines,
        QStringList{"FAIL  setup › Search the pages you visited?: every switch draws its knob: 1 of 2 without one"});

    // Clears the lines but not the failure count, which runs on: one from the first press and two
    // from this one make the 3 below.
    printed.lines.clear();
    Flow::press("Back", scene.window);
    EXPECT_EQ(printed.lines.value(0),
              R"(FAIL  setup has a “Back” button: ["Next", "drawn", "drawn without its knob"])");
    EXPECT_EQ(SelfTest::failures, 3);
}

// A setup ended by a footer button is looked at once a second report, sent a turn of the main
// queue later as a closing window sends it, would have arrived: "ends setup once" sees it.
TEST(SetupFlowEnded, WaitsForTheEndAndATurnOfTheQueue) {
    Printed printed;
    QQuickWindow window;
    // Already ended once when the wait begins, so a wait that looked just for an end would return
    // with 1.
    Flow::Ended ended{false, 1};
    // Queued and not run here: the count reaches 2 only if endedOnce lets the queue turn before it
    // returns.
    MainQueue::post([&] { ++ended.times; });
    Flow::endedOnce(ended, window);
    EXPECT_EQ(ended.times, 2);
    // Two ends are wrong for a setup, yet endedOnce prints nothing about it: judging the count is
    // left to its caller.
    EXPECT_TRUE(printed.lines.isEmpty()) << printed.lines.join('\n').toStdString();
}
