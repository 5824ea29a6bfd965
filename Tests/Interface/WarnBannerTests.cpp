/*
 * Shows the panel's content view in a real window and checks the banner that reports the store's
 * problem: which parts appear for which flags, what its buttons do, and how its message is laid
 * out. Each test hands a Problem to showing(), which puts it in the store and draws a frame, then
 * looks at items by name or presses buttons by their accessible label.
 */
#include "Interface/PanelFixture.h"

namespace {

class WarnBannerTest : public PanelTest {
protected:
    void SetUp() override {
        PanelTest::SetUp();
        build();
        // The callbacks only count their calls, so a test can tell which way a button went without
        // anything else happening.
        view = ContentView::make(
            engine, store, prefs, [this] { ++dismissed; }, [this] { ++settingsShown; },
            ContentView::Hooks{[this] { ++helperAsked; }, {}});
        // An item is drawn only once it has a parent in the window's scene, so this comes before
        // the window is shown and the first frame.
        view->setParentItem(window.contentItem());
        window.show();
        frame();
    }
    // The problem shown; the banner's visible parts from the top, by name.
    QStringList showing(const Problem& problem) {
        store->setProblem(problem);
        // The view has to take up the new problem before its parts are looked at.
        frame();
        QStringList parts;
        // The result follows the order of this list, not positions on the screen, so expected
        // lists must keep to it.
        for (const char* name : {"message", "tryAgain", "unavailable", "saveHelper", "dismiss"}) {
            if (shows(name))
                parts << QString::fromUtf8(name);
        }
        return parts;
    }
    // A problem with no flags set, to which each case adds its own. The text starts with a space
    // because it follows the bold part directly.
    static Problem message() {
        Problem problem;
        problem.bold = QStringLiteral("Brevanto couldn't open Work.");
        problem.text = QStringLiteral(" Chrome did not start.");
        return problem;
    }
    int helperAsked = 0;
};

}

TEST_F(WarnBannerTest, FixesFollowTheProblem) {
    const Choice again = Choice::of(world->p[0], QStringLiteral("https://github.com/"), QStringLiteral("signed in"));
    Problem plain = message();
    Problem retry = message();
    // Privacy alone shows "unavailable"; with a retry set as well, Try Again takes the place of
    // both that note and Dismiss.
    retry.privacy = true;
    retry.retry = again;
    Problem privacy = message();
    privacy.privacy = true;
    Problem many = message();
    many.automation = QStringLiteral("com.google.Chrome");
    many.helper = true;
    many.accessibility = true;
    Problem retryHelper = retry;
    retryHelper.helper = true;
    const struct {
        const char* what;
        Problem problem;
        QStringList parts;
    } cases[] = {
        {"no flags", plain, {"message", "dismiss"}},
        {"privacy and retry", retry, {"message", "tryAgain"}},
        {"privacy", privacy, {"message", "unavailable", "dismiss"}},
        {"automation, helper, accessibility", many, {"message", "unavailable", "saveHelper", "dismiss"}},
        {"retry and helper", retryHelper, {"message", "tryAgain", "saveHelper"}},
    };
    // All cases run on the same view, so each one also checks that parts of the problem before it
    // have gone.
    for (const auto& c : cases)
        EXPECT_EQ(showing(c.problem), c.parts) << c.what;
    EXPECT_EQ(item("unavailable")->property("text").toString(), "Not available on Linux.");
    // The panel keeps its height with a banner showing; the banner takes its room from inside.
    EXPECT_EQ(view->implicitHeight(), 560);
}

TEST_F(WarnBannerTest, ButtonsActThroughTheStoreAndTheApplication) {
    Problem problem = message();
    // A helper without a retry shows both Save Helper and Dismiss, the two buttons pressed here.
    problem.helper = true;
    showing(problem);
    EXPECT_TRUE(unnamedControls(window).isEmpty()) << unnamedControls(window).join("\n").toStdString();
    EXPECT_TRUE(A11y::press(u"Save Helper…", &window));
    EXPECT_EQ(helperAsked, 1);
    EXPECT_TRUE(store->problem()) << "the banner stays until the helper is saved";
    EXPECT_TRUE(A11y::press(u"Dismiss", &window));
    EXPECT_FALSE(store->problem());

    // Try Again opens the choice as the panel does, and closes the panel.
    problem = message();
    problem.retry = Choice::of(world->p[1], QStringLiteral("https://github.com/"), QStringLiteral("signed in"));
    showing(problem);
    EXPECT_TRUE(A11y::press(u"Try Again", &window));
    // Stops the test if nothing was opened, since the next line reads the first entry.
    ASSERT_EQ(world->openings.size(), 1u);
    EXPECT_EQ(world->openings[0].profile, world->p[1]);
    // A count of exactly 1 also shows that the earlier Dismiss cleared the banner without closing
    // the panel.
    EXPECT_EQ(dismissed, 1);
}

TEST_F(WarnBannerTest, TheMessageIsTextAndWraps) {
    Problem problem;
    problem.bold = QStringLiteral("<b>Work</b>");
    problem.text = QStringLiteral(" could not be read.");
    showing(problem);
    QQuickItem* label = item("message");
    // Only the outer bold tag is markup; the tags within the value are escaped and appear as
    // typed.
    EXPECT_TRUE(label->property("text").toString().startsWith("<b>&lt;b&gt;Work&lt;/b&gt;</b>"));
    EXPECT_EQ(label->property("lineCount").toInt(), 1);

    problem.text = QStringLiteral(" ") + QStringLiteral("Several browsers could not be read this time. ").repeated(6);
    showing(problem);
    EXPECT_GT(label->property("lineCount").toInt(), 2);
    EXPECT_EQ(view->implicitHeight(), 560);
    const QQuickItem* banner = item("WarnBanner");
    EXPECT_GT(banner->height(), label->height());
    // Both y values are relative to the parent item, so the comparison needs the two to share an
    // origin.
    EXPECT_GE(item("searchField")->y(), banner->y() + banner->height()) << "the field stays below it";
}
