/*
 * Checks the setup window's small QML blocks and the arithmetic behind the colour band's slide.
 * The pure functions in AuroraMotion are called directly with tables of inputs, while the band,
 * bubbles, buttons and cards are loaded from QML text into a Scene and judged by their properties,
 * sizes or pixels. The band's tests share a clock held in the fixture: a test sets the time, then
 * ticks or toggles the band, and reads the position that results. The order matters, since the
 * band takes its picture from the time in force at that call.
 */
#include "Interface/Controls/Colours.h"
#include "Interface/Controls/Render.h"
#include "Interface/Setup/AuroraMotion.h"
#include "Interface/Setup/SetupGeometry.h"
#include "Platform/Clock.h"
#include "Platform/DisplayOptions.h"
#include "Support/Accessibility.h"
#include "Support/QmlScene.h"

#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The band slides by its own width, the setup window's, every period.
constexpr double slideWidth = SetupGeometry::width;

// Unwraps a QML list into typed colours so that whole lists can be compared with ==. A variant
// that holds no list gives an empty result, which then fails the comparison.
QList<QColor> colours(const QVariant& list) {
    QList<QColor> result;
    for (const QVariant& each : list.toList())
        result << each.value<QColor>();
    return result;
}

// The band's clock, moved by the test; and the display settings put back after it.
class BandTest : public ::testing::Test {
protected:
    // The clock's closure reads the member `time` at each call, so assigning to it moves the clock
    // at once. It captures the fixture, so TearDown has to take it out again before the fixture is
    // destroyed.
    void SetUp() override {
        Clock::setForTesting([this] { return time; });
        DisplayOptions::setForTesting();
    }
    void TearDown() override {
        DisplayOptions::setForTesting();
        Clock::setForTesting();
    }

    // Profiles are set after loading, so the stops have to follow a change of the property. A
    // failed load returns null, which callers that go on to use the band check first.
    QQuickItem* band(Scene& scene, const QVariantList& profiles = {}) {
        scene.window.resize(SetupGeometry::width, 124);
        QQuickItem* made = scene.load("AuroraBand {}");
        if (made)
            made->setProperty("profiles", profiles);
        return made;
    }
    // The picture at a moment.
    double dxAt(QQuickItem* band, double at) {
        // The time is set before the tick, as the tick works out the new position from it.
        time = at;
        QMetaObject::invokeMethod(band, "tick");
        return band->property("dx").toDouble();
    }
    // Leaves the clock alone: a pause or resume happens at whatever `time` holds, so a test that
    // wants a later moment assigns it first.
    static void toggle(QQuickItem* band) { QMetaObject::invokeMethod(band, "toggle"); }

    // A whole number of 18-second periods (100,000,000 of them), so start + 9 is half a period in,
    // whether counted from the start or from zero.
    double time = 1.8e9;
};

}

TEST(SetupBlocks, TheSlideOverEighteenSeconds) {
    // The expected shift is -580 times the part of the period that has passed: 4.5 s gives -580 *
    // 4.5 / 18 = -145, and 27 s wraps to 9 s, so -290. A negative time keeps its sign and gives
    // +290. The 1e300 case compares the function with itself on an already reduced time, so it
    // tests the wrapping alone.
    struct Case {
        double t;
        bool reduceMotion;
        double dx;
    } cases[] = {
        {0, false, 0},      {9, false, -290},
        {18, false, 0},     {27, false, -290},
        {4.5, false, -145}, {-9, false, 290},
        {9, true, 0},       {1e300, false, AuroraMotion::shift(std::fmod(1e300, 18), false)},
    };
    for (const Case& each : cases)
        EXPECT_DOUBLE_EQ(AuroraMotion::shift(each.t, each.reduceMotion), each.dx) << each.t;
    // Neither value has a remainder by the period. The result must be a plain 0, since a NaN would
    // pass into the band's position and compare equal to nothing.
    EXPECT_EQ(AuroraMotion::shift(std::numeric_limits<double>::quiet_NaN(), false), 0);
    EXPECT_EQ(AuroraMotion::shift(std::numeric_limits<double>::infinity(), false), 0);
}

TEST_F(BandTest, SlidesPausesAndResumesWhereItStopped) {
    Scene scene;
    QQuickItem* made = band(scene);
    ASSERT_TRUE(made);
    const double start = time;
    EXPECT_DOUBLE_EQ(dxAt(made, start + 9), -290);
    EXPECT_DOUBLE_EQ(dxAt(made, start + 18), 0);

    // The band counts as moving only in an exposed window, so the window is shown before the pause
    // button is tried.
    scene.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&scene.window));
    EXPECT_TRUE(made->property("moving").toBool());
    EXPECT_TRUE(A11y::press(u"Pause colour animation", &scene.window));
    // Read after the press, so it is the position the pause froze. At start + 40, 22 s later, a
    // tick must still give the same one.
    const double atPause = made->property("dx").toDouble();
    EXPECT_FALSE(made->property("moving").toBool());
    EXPECT_DOUBLE_EQ(dxAt(made, start + 40), atPause);
    EXPECT_EQ(unnamedControls(scene.window), QStringList());

    // Paused at 5 s, resumed a minute later: the 5-s picture, and on from there.
    QQuickItem* again = band(scene);
    // The clock now stands at start + 40, which is 4 s into a period counted from zero. The
    // fractions below therefore hold only if the new band counts from its own beginning.
    const double begun = time;
    EXPECT_DOUBLE_EQ(dxAt(again, begun + 5), -slideWidth * 5 / 18);
    toggle(again);
    EXPECT_EQ(again->findChild<QQuickItem*>("pause")->property("tip"), "Play colour animation");
    // Only the clock moves here, with no tick, so the resume itself has to discount the 60 s spent
    // paused.
    time = begun + 65;
    toggle(again);
    EXPECT_EQ(again->findChild<QQuickItem*>("pause")->property("tip"), "Pause colour animation");
    EXPECT_DOUBLE_EQ(again->property("dx").toDouble(), -slideWidth * 5 / 18);
    // 69 - 65 = 4 s since resuming, added to the 5 s before the pause, makes 9 s: half the slide.
    EXPECT_DOUBLE_EQ(dxAt(again, begun + 69), -slideWidth * 9 / 18);
}

// The colours run on without a seam where the gradient's segments meet, wherever the slide
// stands, light and dark: neighbouring columns of the band's top row differ only by the gradient's
// own small step.
TEST_F(BandTest, TheColoursHaveNoSeams) {
    Scene scene;
    QQuickItem* made = band(scene);
    ASSERT_TRUE(made);
    const double start = time;
    Appearance dark;
    dark.dark = true;
    for (const Appearance& appearance : {Appearance{}, dark}) {
        // At 580 per 18 s these offsets put the slide at about 0, -106, -290 and -441, so the
        // segments' joins fall on different columns each time.
        for (const double at : {0.0, 3.3, 9.0, 13.7}) {
            dxAt(made, start + at);
            const QImage image = Render::grab(scene.window, appearance);
            ASSERT_FALSE(image.isNull());
            int largest = 0;
            int where = 0;
            // Begins at 1 because each column is compared with the one to its left.
            for (int x = 1; x < image.width(); ++x) {
                const QColor left = image.pixelColor(x - 1, 2);
                const QColor right = image.pixelColor(x, 2);
                // The step is the largest difference of the three channels, not their sum: (10,
                // 20, 30) beside (12, 19, 33) counts as 3.
                const int step = std::max({std::abs(left.red() - right.red()), std::abs(left.green() - right.green()),
                                           std::abs(left.blue() - right.blue())});
                if (step > largest) {
                    largest = step;
                    where = x;
                }
            }
            // One check per picture, made on its worst column, so a seam gives a single failure
            // that says where it is and not one for every column.
            EXPECT_LE(largest, 4) << "at x " << where << ", " << at << " s in, dark " << appearance.dark;
        }
    }
}

// Drawing costs a core's share per picture under software rendering: the band moves only while
// the user can see it, and draws at most once per display refresh and once per step.
TEST_F(BandTest, MovesOnlyWhileItsWindowShowsIt) {
    Scene scene;
    QQuickItem* made = band(scene);
    ASSERT_TRUE(made);
    QObject* frames = made->findChild<QObject*>("frames");
    ASSERT_TRUE(frames);
    // True needs both the band's own flag and its running frame source. A false result shows that
    // at least one of them has stopped.
    const auto moving = [&] { return made->property("moving").toBool() && frames->property("running").toBool(); };
    EXPECT_FALSE(moving()) << "its window is not shown";

    scene.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&scene.window));
    EXPECT_TRUE(moving());
    // The expected interval comes from the screen the window is on, so the test does not depend on
    // one refresh rate.
    EXPECT_EQ(frames->property("interval").toInt(), AuroraMotion::frameInterval(scene.window.screen()->refreshRate()));
    scene.window.showMinimized();
    EXPECT_FALSE(moving()) << "minimised";
    scene.window.showNormal();
    EXPECT_TRUE(moving());
    // The window stays shown here, so this proves that being covered stops the band by itself.
    made->setProperty("covered", true);
    EXPECT_FALSE(moving()) << "covered";
    made->setProperty("covered", false);
    EXPECT_TRUE(moving());
    scene.window.hide();
    EXPECT_FALSE(moving()) << "hidden";
}

TEST(SetupBlocks, PicturesNoCloserThanARefreshOrAStep) {
    // Milliseconds the slide takes to advance by one step. At 580 units in 18 s, one unit takes
    // 1000 * 18 / 580, about 31 ms.
    const double stepTime = 1000 * AuroraMotion::period * AuroraMotion::step / AuroraMotion::width;
    // The longer of the refresh time and the step time wins. 60 Hz would allow a picture every
    // 16.7 ms, so the step decides; 10 Hz needs 100 ms, so the refresh does. A rate of zero, below
    // zero or NaN gives no usable refresh time and leaves the step time.
    const struct {
        double refreshRate;
        double interval;
    } cases[] = {
        {60, stepTime}, {144, stepTime}, {10, 100},
        {0, stepTime},  {-5, stepTime},  {std::numeric_limits<double>::quiet_NaN(), stepTime},
    };
    // Rounded up, since cutting off the fraction would make the interval shorter than the limit.
    for (const auto& c : cases)
        EXPECT_EQ(AuroraMotion::frameInterval(c.refreshRate), int(std::ceil(c.interval))) << c.refreshRate;
}

TEST_F(BandTest, ReduceMotionStandsStillWithoutAButton) {
    Scene scene;
    QQuickItem* made = band(scene);
    ASSERT_TRUE(made);
    // Paused at 5 s, so the test can tell later whether the pause outlives the setting.
    dxAt(made, time + 5);
    toggle(made);
    DisplayOptions::Settings less;
    less.reduceMotion = true;
    DisplayOptions::setForTesting(less);
    // `time` is already 5 s past the start, so this tick is at 14 s. The position must be 0,
    // neither the paused one nor the running one.
    EXPECT_DOUBLE_EQ(dxAt(made, time + 9), 0);
    EXPECT_FALSE(made->property("moving").toBool());
    EXPECT_FALSE(made->findChild<QQuickItem*>("pause")->isVisible());
    // Off again: still paused where it stood.
    DisplayOptions::setForTesting();
    // No tick comes between, so the change of setting has to bring back the 5-second picture by
    // itself: -580 * 5 / 18, about -161.
    EXPECT_DOUBLE_EQ(made->property("dx").toDouble(), -slideWidth * 5 / 18);
    EXPECT_TRUE(made->findChild<QQuickItem*>("pause")->isVisible());
}

TEST_F(BandTest, ColourStopsFollowTheProfiles) {
    // The first and last stops are equal, so the colours join up when the slide wraps by a full
    // width.
    const QList<QColor> fixed{QColor(0x2F, 0x7D, 0xE1), QColor(0xE0, 0x66, 0x2F), QColor(0x2F, 0xAE, 0x6B),
                              QColor(0x8A, 0x57, 0xD8), QColor(0x2F, 0x7D, 0xE1)};
    const ProfileValue one = profileNamed("Work", 0x336699);
    const ProfileValue two = profileNamed("Home", 0x993366, "Profile 1");
    Scene none;
    EXPECT_EQ(colours(band(none)->property("stops")), fixed);
    Scene single;
    // One profile has no second colour to blend with, so the fixed colours stay.
    EXPECT_EQ(colours(band(single, {QVariant::fromValue(one)})->property("stops")), fixed);
    Scene pair;
    QQuickItem* both = band(pair, {QVariant::fromValue(one), QVariant::fromValue(two)});
    const QList<QColor> stops = colours(both->property("stops"));
    // Two profiles give three stops, the first colour repeated at the end to close the loop.
    ASSERT_EQ(stops.size(), 3);
    EXPECT_EQ(stops[0], stops[2]);
    EXPECT_NE(stops[0], stops[1]);
    // Two avatars, overlapping by 12.
    QQuickItem* avatars = both->findChild<QQuickItem*>("avatars");
    // The window is never shown in this test, so no frame would run the pending layout. Without
    // this call the width could be read before the avatars are placed.
    avatars->ensurePolished();
    EXPECT_DOUBLE_EQ(avatars->width(), 56 + 56 - 12);
    {
        // With fewer colours the stops turn neutral although both profiles are still set, and
        // again the last equals the first.
        ScopedMode fewer(ColourMode::fewer);
        EXPECT_EQ(
            colours(both->property("stops")),
            QList<QColor>({Colours::raised.resolved(Theme::appearance()), Colours::border.resolved(Theme::appearance()),
                           Colours::raised.resolved(Theme::appearance())}));
    }
}

TEST(SetupBlocks, StepBubbleStates) {
    Scene scene;
    scene.load(R"(Column {
        StepBubble { objectName: "plain"; n: 2 }
        StepBubble { objectName: "active"; n: 3; active: true }
        StepBubble { objectName: "skipped"; n: 4; skipped: true }
        StepBubble { objectName: "skippedActive"; n: 5; skipped: true; active: true }
        StepBubble { objectName: "done"; n: 6; done: true }
        StepBubble { objectName: "doneActive"; n: 7; done: true; skipped: true; active: true }
    })");
    // The states rank done, then skipped, then active. The combined rows prove it: skippedActive
    // shows the minus without the accent fill, and doneActive shows the check although all three
    // flags are set.
    struct Case {
        const char* name;
        QString mark;
        QColor fill;
    } cases[] = {
        {"plain", "number", Colours::raised.resolved(Theme::appearance())},
        {"active", "number", Colours::accent.resolved(Theme::appearance())},
        {"skipped", "minus", Colours::raised.resolved(Theme::appearance())},
        {"skippedActive", "minus", Colours::raised.resolved(Theme::appearance())},
        {"done", "check", Colours::palette(Colours::mode()).ok.resolved(Theme::appearance())},
        {"doneActive", "check", Colours::palette(Colours::mode()).ok.resolved(Theme::appearance())},
    };
    for (const Case& each : cases) {
        QQuickItem* bubble = scene.find(each.name);
        ASSERT_TRUE(bubble);
        EXPECT_EQ(bubble->property("mark"), each.mark) << each.name;
        EXPECT_EQ(bubble->property("color").value<QColor>(), each.fill) << each.name;
        // Equal for every state, so a bubble keeps its width when its mark changes.
        EXPECT_DOUBLE_EQ(bubble->width(), 28);
    }
    QQuickItem* number = scene.find("active")->findChild<QQuickItem*>("number");
    EXPECT_EQ(number->property("text"), "3");
    EXPECT_EQ(number->property("color").value<QColor>(), Colours::onAccent.resolved(Theme::appearance()));
}

TEST(SetupBlocks, ButtonFacesAndCards) {
    Scene scene;
    scene.window.resize(400, 400);
    scene.load(R"(Column {
        ButtonFace { objectName: "primary"; title: "Next"; primary: true }
        ButtonFace { objectName: "wide"; title: "Next"; primary: true; wide: true }
        ButtonFace { objectName: "secondary"; title: "Next" }
        ButtonFace { objectName: "secondaryWide"; title: "Next"; wide: true }
        ButtonFace { objectName: "icon"; title: "Next"; icon: "gear-settings" }
        DoneLine { objectName: "doneLine"; text: "<b>Added</b>" }
        StepCard { objectName: "card"; width: 300; Item { objectName: "inside"; implicitHeight: 40; width: 100 } }
        StepCard { objectName: "activeCard"; width: 300; active: true; Item { implicitHeight: 40; width: 100 } }
    })");
    // The secondary faces have one unit more on each side than the primary ones, 15 against 14 and
    // 21 against 20.
    const std::pair<const char*, double> paddings[] = {
        {"primary", 14}, {"wide", 20}, {"secondary", 15}, {"secondaryWide", 21}};
    // Taking off the primary face's two paddings of 14 leaves the title's own width. The other
    // faces show the same title, so their widths can be worked out from it whatever the font.
    const double titleWidth = scene.find("primary")->implicitWidth() - 28;
    for (const auto& [name, padding] : paddings) {
        EXPECT_DOUBLE_EQ(scene.find(name)->property("horizontalPadding").toDouble(), padding) << name;
        // No icon: the title alone, with no leading gap.
        EXPECT_DOUBLE_EQ(scene.find(name)->implicitWidth(), titleWidth + 2 * padding) << name;
    }
    EXPECT_DOUBLE_EQ(scene.find("primary")->implicitHeight() + 2, scene.find("secondary")->implicitHeight());
    // The icon and its gap add 16 + 6 before the title, and 30 is twice the secondary padding of
    // 15.
    EXPECT_DOUBLE_EQ(scene.find("icon")->implicitWidth(), titleWidth + 16 + 6 + 30);

    QQuickItem* card = scene.find("card");
    QQuickItem* activeCard = scene.find("activeCard");
    // The content's 40 plus 18 above and 18 below.
    EXPECT_DOUBLE_EQ(card->implicitHeight(), 40 + 36);
    EXPECT_DOUBLE_EQ(activeCard->implicitHeight(), card->implicitHeight());
    // Inset and border add up to 2 in both states, 1 + 1 and 0 + 2, so a card that becomes active
    // gets a thicker border without moving its content.
    EXPECT_DOUBLE_EQ(card->property("inset").toDouble(), 1);
    EXPECT_DOUBLE_EQ(card->property("borderWidth").toDouble(), 1);
    EXPECT_DOUBLE_EQ(activeCard->property("inset").toDouble(), 0);
    EXPECT_DOUBLE_EQ(activeCard->property("borderWidth").toDouble(), 2);
    QQuickItem* inside = scene.find("inside");
    EXPECT_EQ(inside->mapToItem(card, QPointF(0, 0)), QPointF(18, 18));
    EXPECT_DOUBLE_EQ(inside->parentItem()->width(), 300 - 36);

    // The text shows as it is, never as markup.
    scene.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&scene.window));
    bool found = false;
    // Text treated as markup would lose its tags, so the name must match with the tags still in
    // it.
    for (const A11y::Item& item : A11y::items(&scene.window))
        found = found || item.name == "<b>Added</b>";
    EXPECT_TRUE(found);
}
