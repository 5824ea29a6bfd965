/*
 * Opens the real setup window over the fake system and checks what its permissions and browsers
 * pages show, reading item properties by object name. The tests set fields of the fake `system`
 * before open(), whose first re-check brings them to the page; a field changed while the window
 * shows is seen after tick(). Button presses land in a second fake, `login`, which counts them
 * without changing what `system` reports. A test that opens twice resets the window in between,
 * because open() makes the preferences again.
 */
#include "Interface/SetupPageFixture.h"
#include "Support/Accessibility.h"

class SetupPermissionsTest : public SetupPageTest {};

TEST_F(SetupPermissionsTest, TheCurrentCardFollowsWhatIsGranted) {
    // The four rows cover both answers to both questions. The disk card is active while disk
    // access is missing, and the default card takes over once disk access is there and the default
    // is not: with disk true and default false the expectations are false, true. The button is
    // primary exactly when disk access is granted, so the user is led to one step at a time.
    struct Case {
        bool diskAccess;
        bool isDefault;
        bool diskActive;
        bool defaultActive;
        bool buttonPrimary;
    } cases[] = {
        {false, false, true, false, false},
        {true, false, false, true, true},
        {false, true, true, false, false},
        {true, true, false, false, true},
    };
    for (const Case& each : cases) {
        const std::string what =
            "disk " + std::to_string(each.diskAccess) + ", default " + std::to_string(each.isDefault);
        system.diskAccess = each.diskAccess;
        system.isDefault = each.isDefault;
        open("permissions");
        EXPECT_EQ(read("diskCard", "active").toBool(), each.diskActive) << what;
        EXPECT_EQ(read("defaultCard", "active").toBool(), each.defaultActive) << what;
        EXPECT_EQ(read("diskStep", "done").toBool(), each.diskAccess) << what;
        EXPECT_EQ(read("defaultStep", "done").toBool(), each.isDefault) << what;
        EXPECT_EQ(read("defaultStep", "active").toBool(), each.defaultActive) << what;
        // No page grants folder access here: the note stands in place of the button.
        EXPECT_EQ(read("noDiskSettings", "visible").toBool(), !each.diskAccess) << what;
        EXPECT_EQ(read("makeDefault", "visible").toBool(), !each.isDefault) << what;
        // A hidden button's look does not matter, so buttonPrimary is compared in the first two
        // rows and goes unread in the two where isDefault is true.
        if (!each.isDefault) {
            EXPECT_EQ(read("makeDefault", "primary").toBool(), each.buttonPrimary) << what;
        }
        EXPECT_EQ(unnamedControls(*window), QStringList()) << what;
        // open() replaces the preferences before it replaces the window, so the old window has to
        // go first or its model would outlive the preferences it reads.
        window.reset();
    }
}

TEST_F(SetupPermissionsTest, ALongDoneLineWrapsInsideItsCard) {
    system.diskAccess = true;
    open("permissions");
    QQuickItem* step = item("diskStep");
    ASSERT_TRUE(step);
    // find() returns the first match in the tree, so the search starts at the disk step to keep a
    // label of the same name elsewhere on the page from being taken.
    QQuickItem* label = find(step, "doneLabel");
    ASSERT_TRUE(label);
    EXPECT_EQ(label->property("text"), "Your browsers' history can be read. Picks now use your history and sign-ins.");
    // The text runs to a second line rather than past the card's edge.
    EXPECT_GT(label->property("lineCount").toInt(), 1);
    // Two bounds are needed: the label's right edge, mapped into the step's coordinates, must lie
    // inside the step, and the drawn text must be no wider than the label. A label of the right
    // width could still have text running out of it.
    EXPECT_LE(label->mapToItem(step, QPointF(label->width(), 0)).x(), step->width());
    EXPECT_LE(label->property("contentWidth").toReal(), label->width());
}

TEST_F(SetupPermissionsTest, TheDefaultBrowserButtonAsksAndTheReCheckShowsIt) {
    open("permissions");
    EXPECT_EQ(
        read("defaultStep", "desc"),
        "Make Brevanto your default browser so links from Slack, Thunderbird and everywhere else open in the right "
        "profile.");
    ASSERT_TRUE(press("Set as default browser"));
    EXPECT_EQ(login->madeDefault, 1);
    EXPECT_FALSE(read("defaultStep", "done").toBool());   // only the re-check tells
    // The press was counted by `login`, while the page's state comes from `system`. Setting this
    // by hand plays the part of the user agreeing in the system's own dialog.
    system.isDefault = true;
    tick();
    EXPECT_TRUE(read("defaultStep", "done").toBool());
}

TEST_F(SetupPermissionsTest, TheBrowserRowsFollowTheIndexAndTheRunningBrowsers) {
    // The page shows only on a system that offers what it asks for.
    system.offers = {true, true, true};
    const QString first = "Brings a profile's open window forward when you pick it, instead of opening another.";
    // No index: only Accessibility, without a divider, in its first form.
    open("browsers");
    EXPECT_FALSE(read("controlChrome", "visible").toBool());
    EXPECT_FALSE(read("accessibility", "divider").toBool());
    EXPECT_EQ(read("accessibility", "desc"), first);
    window.reset();

    const BrowserPtr edge = setupBrowser("Edge", "com.microsoft.edgemac", Family::chromium, {"Default"});
    // The index must be in place before open() builds the page. Two Chromium browsers give the
    // control row something to ask about, and two Safari profiles go with the longer Accessibility
    // text.
    install({chromeWith({"Default"}), edge, safariWith({"Personal", "Work"})});
    open("browsers");
    EXPECT_TRUE(read("controlChrome", "visible").toBool());
    EXPECT_TRUE(read("accessibility", "divider").toBool());
    EXPECT_EQ(read("controlChrome", "desc"),
              "Open Chrome (or another Chromium browser) first: macOS can only ask about a browser that's running.");
    EXPECT_EQ(read("accessibility", "desc"),
              "Brings a profile's open window forward when you pick it, instead of opening another, and opens links "
              "in the right Safari profile (File › New Window).");
    // Started: the other description at the next re-check; allowed by both running: "Allowed".
    system.running = {"com.google.Chrome"};
    tick();
    EXPECT_TRUE(read("controlChrome", "desc").toString().startsWith("Brings the window with the link forward"));
    // Both Chromium browsers now run but only Chrome allows control, so mayScript() stays false:
    // one running browser that has not agreed is enough to hold it back. Clicking is granted in
    // the same step, which leaves scripting as the one thing still open.
    system.running.insert("com.microsoft.edgemac");
    system.allowed = {"com.google.Chrome"};
    system.mayClick = true;
    tick();
    EXPECT_FALSE(window->model().mayScript());
    system.allowed.insert("com.microsoft.edgemac");
    tick();
    EXPECT_TRUE(window->model().mayScript());
    // The two names expected are the control row's and the Accessibility row's. They are counted
    // through the accessibility tree, so the check also shows that the state is announced and not
    // just drawn.
    QStringList oks;
    for (const A11y::Item& each : A11y::items(window.get()))
        oks << each.name;
    EXPECT_EQ(oks.count("Allowed"), 2);
}

// "Set as default browser" pressed from the keyboard goes once the step is done; the keyboard
// moves on to the next control rather than staying with a button no longer drawn.
TEST_F(SetupPermissionsTest, TheKeyboardMovesOnWhenThePressedButtonGoes) {
    system.diskAccess = true;
    open("permissions");
    QQuickItem* button = item("makeDefault");
    ASSERT_TRUE(button);
    // Space goes to the item with focus, so the button is focused first, with the reason a Tab
    // press would give.
    button->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(window.get(), Qt::Key_Space);
    EXPECT_EQ(login->madeDefault, 1);
    system.isDefault = true;
    tick();
    // The rest of the test means nothing while the button still shows, hence the assertion. Focus
    // has to land on another visible item, here the footer's first button.
    ASSERT_FALSE(button->isVisible());
    QQuickItem* focused = window->activeFocusItem();
    ASSERT_TRUE(focused);
    EXPECT_NE(focused, button);
    EXPECT_TRUE(focused->isVisible());
    EXPECT_EQ(focused->property("text"), "Skip setup");
}
