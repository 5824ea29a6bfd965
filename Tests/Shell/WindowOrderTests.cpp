/*
 * Drives the application delegate through losing and regaining activation and through arriving
 * links, using fake windows, a fake screen order and a clock moved by hand. A test usually calls
 * start(), lists the windows on screen with screen(), lets resign() have their order noted, and
 * then calls becomeActive() or open(). The outcome shows in the fake window's done list ("out" for
 * hidden, "front" for shown), in the order's moves, and in the "order: " lines of the timing log.
 * Because the delays are short and compared exactly, it matters whether a step moves the clock
 * alone or the queue with it.
 */
#include "Diagnostics/Timing.h"
#include "Platform/Activation.h"
#include "Platform/AppNotices.h"
#include "Shell/AppDelegate.h"
#include "Shell/DelegateFixture.h"
#include "Shell/Panel.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// The delegate with its settings window on screen behind another application's window, ten
// seconds after start, with the timing log on.
class OrderTest : public DelegateTest {
protected:
    // screen() takes this number and the next for our own windows and gives every other number to
    // the editor.
    static constexpr qint64 settingsNumber = 4194305;
    static constexpr qint64 setupNumber = 4194400;
    static constexpr qint64 cover = 2097154;         // the editor's window over ours
    static constexpr qint64 editorFront = 3000001;   // another window of the editor
    // A process id. It ties the editor's windows in screen() to the application that tests set as
    // frontmost, so that a window of the previous application can be found.
    static constexpr qint64 editor = 900;

    void SetUp() override {
        DelegateTest::SetUp();
        Timing::setForTesting(true);
        // Our own last activation is process-wide: an earlier test's lies long before this one.
        time = now - 1000;
        Activation::noteOwnActivation();
        // Back to the present, which leaves our own activation 1000 seconds in the past, far
        // outside the one second in which it holds back a move.
        time = now;
    }
    void TearDown() override {
        // Called without arguments to drop the application a test may have put in front, since
        // that setting is not part of the fixture and would outlast it.
        Activation::setFrontmostForTesting();
        DelegateTest::TearDown();
    }

    // Launches with the settings window shown, and with the setup window too when asked.
    void start(bool withSetup = false) {
        set(PrefsKeys::firstRunDone, !withSetup);
        // Launching in the background lets the first becomeActive() of a test be a real change.
        active = false;
        AppDelegate::Options options;
        // The delegate owns the window it gets; the fixture keeps a plain pointer to look into it.
        // That pointer is valid only as long as the delegate keeps the window, so it must not be
        // used after delegate.reset() until start() has run again.
        options.windows.settings = [this](Store&, Prefs&, std::function<void()>, const QString&,
                                          std::function<void(AppDelegate::Window*)>) {
            auto window = std::make_unique<FakeWindow>();
            window->id = settingsNumber;
            settings = window.get();
            return window;
        };
        options.windows.setup = [this](Store&, Prefs&, std::function<void()>, std::function<void(bool)>) {
            auto window = std::make_unique<FakeWindow>();
            window->id = setupNumber;
            setup = window.get();
            return window;
        };
        launch(std::move(options));
        delegate->showSettings(std::nullopt);
        ASSERT_TRUE(settings);
        // Showing the window above may have left entries. Clearing them lets tests compare the
        // whole list with what they caused themselves.
        settings->done.clear();
        // Ten seconds get past the first three after start, in which nothing is moved.
        pass(10);
        // Removed last, so that lines() returns nothing from the launch or the ten seconds after
        // it.
        QFile::remove(Timing::log());
    }
    // Moves the clock and the main queue's clock together.
    void pass(double seconds) {
        // The clock goes first, so work that the queue runs while advancing already reads the
        // later time. Tests that change only time leave delayed work waiting, for instance the
        // showing again of a hidden window.
        time += seconds;
        queue.advance(seconds);
    }
    // Lists the windows from front to back: {cover, settingsNumber} puts the editor's window over
    // our settings window.
    void screen(std::initializer_list<qint64> numbers) {
        order->screen.clear();
        for (const qint64 number : numbers) {
            const bool ours = number == settingsNumber || number == setupNumber;
            order->screen.push_back({number, ours ? QCoreApplication::applicationPid() : editor});
        }
    }
    // In the background for half a second: the order is noted.
    void resign() {
        // The order is noted half a second after the call, and only if we are still inactive then,
        // so the flag must be down before the queue advances.
        active = false;
        delegate->applicationDidResignActive();
        pass(0.5);
    }
    void becomeActive() {
        // The flag is set before both callbacks, which come in the order will, then did.
        active = true;
        delegate->applicationWillBecomeActive();
        delegate->applicationDidBecomeActive();
    }
    // The window-order lines of the timing log, without their times.
    QStringList lines() const {
        // A log that can't be opened gives an empty list, the same as a log without such lines.
        QFile log(Timing::log());
        QStringList found;
        if (!log.open(QIODevice::ReadOnly))
            return found;
        for (const QString& line : QString::fromUtf8(log.readAll()).split(u'\n')) {
            // Cutting from "order: " on drops whatever stands before it in the line, so the rest
            // can be compared as fixed text.
            const qsizetype at = line.indexOf(QStringLiteral("order: "));
            if (at >= 0)
                found << line.mid(at);
        }
        return found;
    }

    FakeWindow* settings = nullptr;
    FakeWindow* setup = nullptr;
};

}

TEST_F(OrderTest, NotedOnlyForAWindowWithAnotherApplicationsWindowInFront) {
    start(true);
    // Each row gives a screen from front to back and the text expected in the log. The last row
    // shows that the noted windows don't follow the screen order: the setup window is in front of
    // the settings window, yet 4194305 is listed first. Both are noted under 2097154, the editor's
    // window, and not under each other.
    const struct {
        std::initializer_list<qint64> screen;
        QString noted;
    } cases[] = {
        {{cover, settingsNumber}, R"(["4194305 under 2097154"])"},
        {{settingsNumber, cover}, "[]"},                // frontmost
        {{setupNumber, settingsNumber, cover}, "[]"},   // only our own in front
        {{}, "[]"},
        {{cover, setupNumber, settingsNumber}, R"(["4194305 under 2097154", "4194400 under 2097154"])"},
    };
    for (const auto& c : cases) {
        // The comparison below is with the complete list of lines, so those of the row before must
        // be gone.
        QFile::remove(Timing::log());
        screen(c.screen);
        resign();
        QStringList numbers;
        for (const qint64 number : c.screen)
            numbers << QString::number(number);
        EXPECT_EQ(lines(),
                  QStringList({"order: we went to the back",
                               "order: noted " + c.noted + ", on screen [" + numbers.join(", ") + "]"}));
        // Counting " under " gives the number of noted windows: 1, 0, 0, 0 and 2 for the five
        // rows. The drop from 1 to 0 also shows that each noting replaces the one before.
        EXPECT_EQ(delegate->behind().size(), std::size_t(c.noted.count(" under ")));
    }

    // Active again by then: nothing is noted, and what was noted stays.
    screen({settingsNumber, cover});
    QFile::remove(Timing::log());
    delegate->applicationDidResignActive();
    active = true;
    pass(0.5);
    EXPECT_EQ(lines(), QStringList({"order: we went to the back"}));
    // These two are from the last row of the table. Had the present screen been noted, with our
    // window in front, the list would be empty.
    EXPECT_EQ(delegate->behind().size(), 2u);

    // Another application coming to the front is the previous one, and the order is noted.
    active = false;
    screen({cover, settingsNumber});
    // applicationDidResignActive() is not called here: the change of the frontmost application is
    // enough to get the order noted.
    Activation::setFrontmostForTesting(Activation::App{std::nullopt, "Editor", std::nullopt, editor}, true);
    pass(0.5);
    EXPECT_EQ(delegate->previousApp(), std::optional<qint64>(editor));
    EXPECT_TRUE(lines().contains("order: Editor came to the front"));
    // One entry instead of two, so this noting has replaced the older one.
    ASSERT_EQ(delegate->behind().size(), 1u);
    EXPECT_EQ(delegate->behind()[0].window, settings);
    EXPECT_EQ(delegate->behind()[0].under, cover);
}

TEST_F(OrderTest, NothingMovesEarlyAfterOurOwnActivationOrWithAButtonDown) {
    // The first three seconds: neither an activation nor a link moves anything.
    start();
    // start() has let ten seconds pass; taking them off the clock alone returns to the moment of
    // the start. resign() then adds 0.5 s and the next step 1.5 s, which makes two seconds, and
    // the link comes at 2.3 s, still inside the first three.
    time -= 10;
    queue.advance(0);
    screen({cover, settingsNumber});
    resign();
    time += 1.5;   // two seconds after start, and over a second after the settings came forward
    becomeActive();
    time += 0.3;
    delegate->open({"https://example.com/a"}, std::nullopt);
    EXPECT_TRUE(delegate->tucked().empty());

    // Within a second of our own activation.
    time += 10;
    // The clock is now well past the first three seconds, and the link is over ten seconds old, so
    // only our own activation half a second earlier can hold the window in place.
    active = false;
    Activation::noteOwnActivation();
    time += 0.5;
    becomeActive();
    EXPECT_TRUE(delegate->tucked().empty());

    // A click into our window or on the icon.
    active = false;
    time += 5;
    // By now 5.5 s have passed since our own activation, which leaves the pressed button as the
    // only reason not to move.
    pressed = true;
    becomeActive();
    EXPECT_TRUE(delegate->tucked().empty());
    // Lets delayed work come due, so that a late move would be caught as well.
    pass(2);
    EXPECT_TRUE(order->moves.isEmpty());
    EXPECT_TRUE(settings->done.isEmpty());
    EXPECT_TRUE(settings->visible);
}

TEST_F(OrderTest, KeyboardActivationTucksTheCoveredWindowAndShowsItASecondLater) {
    start();
    screen({cover, settingsNumber});
    resign();
    becomeActive();
    // The window is hidden within the activation itself, before the queue advances.
    EXPECT_EQ(settings->done, QStringList({"out"}));
    EXPECT_FALSE(settings->visible);
    ASSERT_EQ(delegate->tucked().size(), 1u);
    pass(0.9);
    EXPECT_EQ(settings->done, QStringList({"out"}));
    // Completes the full second: at 0.9 s the window must still be hidden, at 1.0 s it is shown.
    pass(0.1);
    EXPECT_EQ(settings->done, QStringList({"out", "front"}));
    EXPECT_TRUE(delegate->tucked().empty());
    // Without a link the window simply comes to the front; it is not placed relative to another
    // window.
    EXPECT_TRUE(order->moves.isEmpty());
    const QStringList timing = lines();
    EXPECT_TRUE(timing.contains("order: tucked [4194305]")) << timing.join('\n').toStdString();
    EXPECT_TRUE(timing.contains("order: no link, showing [4194305] again")) << timing.join('\n').toStdString();

    // A window no longer covered is not tucked.
    active = false;
    screen({settingsNumber});
    resign();
    // The window was uncovered when the order was noted, so nothing was noted under another window
    // and there is nothing to hide.
    screen({settingsNumber, cover});
    becomeActive();
    EXPECT_TRUE(delegate->tucked().empty());
}

// Here the panel takes the keyboard by activating our application: showing it (a click on the
// tray icon after a cancelled picker, say) moves none of our windows.
TEST_F(OrderTest, ShowingThePanelMovesNoWindowOfOurs) {
    start(true);
    screen({cover, setupNumber});
    resign();
    // The panel is shown before the activation, as the activation is its consequence. With the two
    // calls swapped this would be a plain activation, which hides a covered window.
    delegate->toggle(std::nullopt);
    becomeActive();
    EXPECT_TRUE(delegate->tucked().empty());
    pass(2);
    // start() empties only the settings window's list, so this one covers the setup window's whole
    // life since launch.
    EXPECT_TRUE(setup->done.isEmpty());
    EXPECT_TRUE(setup->visible);
    EXPECT_TRUE(delegate->panel()->isVisible());
}

TEST_F(OrderTest, ALinkNearAnActivationPutsTheWindowBackBelowTheNotedWindow) {
    // A link and an activation 0.3 s apart must end the same way in either order; only the log
    // line that tells the gap differs.
    for (const bool linkFirst : {false, true}) {
        start();
        screen({cover, settingsNumber});
        resign();
        if (linkFirst) {
            delegate->open({"https://example.com/a"}, std::nullopt);
            time += 0.3;
            becomeActive();
        } else {
            becomeActive();
            time += 0.3;
            delegate->open({"https://example.com/a"}, std::nullopt);
        }
        EXPECT_EQ(order->moves, QStringList({"4194305 below 2097154"}));
        // Shown again where it was hidden, then below the covering window.
        EXPECT_EQ(settings->done, QStringList({"out", "front"}));
        EXPECT_TRUE(delegate->tucked().empty());
        // Passes the moment at which the window would have been shown for lack of a link. The list
        // must not grow, so the link has called that off. The second also lets the log line due
        // after 0.5 s be written.
        pass(1);
        EXPECT_EQ(settings->done, QStringList({"out", "front"}));
        const QStringList timing = lines();
        EXPECT_TRUE(timing.contains(linkFirst ? "order: we came to the front, 0.30 s after the last link"
                                              : "order: a link arrived, 0.30 s after we came to the front"))
            << timing.join('\n').toStdString();
        // The "-" stands for no window: no application was set as frontmost here, so there is no
        // front window of a previous one to fall back on.
        EXPECT_TRUE(timing.contains("order: put 4194305 back under 2097154 (noted), else - (front of the app before), "
                                    "on screen [2097154, 4194305]"))
            << timing.join('\n').toStdString();
        EXPECT_TRUE(timing.contains("order: 0.5 s later, on screen [2097154, 4194305], active true"))
            << timing.join('\n').toStdString();
        EXPECT_FALSE(timing.join('\n').contains("no link")) << timing.join('\n').toStdString();
        // Ends this round's delegate before start() launches the next. The recorded moves are kept
        // in the fixture and have to be cleared by hand.
        delegate.reset();
        order->moves.clear();
    }
}

TEST_F(OrderTest, BeforeTheFirstLinkOrActivationTheLogSaysThereWasNone) {
    for (const bool linkFirst : {false, true}) {
        start();
        if (linkFirst)
            delegate->open({"https://example.com/a"}, std::nullopt);
        else
            becomeActive();
        const QStringList timing = lines();
        EXPECT_TRUE(timing.contains(linkFirst ? "order: a link arrived before we first came to the front"
                                              : "order: we came to the front before the first link"))
            << timing.join('\n').toStdString();
        // No time counted from the first day of year 1.
        EXPECT_FALSE(timing.join('\n').contains(QRegularExpression("\\d{6,}\\.\\d\\d s")))
            << timing.join('\n').toStdString();
        delegate.reset();
    }
}

TEST_F(OrderTest, ALinkLongAfterTheActivationMovesNothing) {
    start();
    screen({cover, settingsNumber});
    resign();
    becomeActive();
    // After one second the hidden window was shown again, which left "out" and "front" in its
    // list; these are cleared so that only the link's effect is checked.
    pass(5);
    settings->done.clear();
    delegate->open({"https://example.com/a"}, std::nullopt);
    EXPECT_TRUE(order->moves.isEmpty());
    EXPECT_TRUE(settings->done.isEmpty());
    EXPECT_TRUE(lines().contains("order: a link arrived, 5.00 s after we came to the front"));
}

TEST_F(OrderTest, WithoutTheCoveringWindowBelowThePreviousApplicationsFrontElseShownAgain) {
    for (const bool editorHasAWindow : {true, false}) {
        start(true);
        // start() checks only the settings window, and the setup window is read through its
        // pointer below.
        ASSERT_TRUE(setup);
        screen({setupNumber, cover, settingsNumber});
        Activation::setFrontmostForTesting(Activation::App{std::nullopt, "Editor", std::nullopt, editor}, true);
        pass(0.5);
        becomeActive();
        // The setup window lay in front of the editor's window, so it is not hidden; only the
        // settings window was covered.
        EXPECT_EQ(settings->done, QStringList({"out"})) << lines().join('\n').toStdString();
        // The covering window closed meanwhile.
        if (editorHasAWindow)
            screen({setupNumber, editorFront, settingsNumber});
        else
            screen({setupNumber});
        time += 0.3;
        delegate->open({"https://example.com/a"}, std::nullopt);
        EXPECT_EQ(settings->done, QStringList({"out", "front"}));
        EXPECT_TRUE(setup->done.isEmpty());
        if (editorHasAWindow) {
            // Both of our windows go below the editor's remaining window, including the setup
            // window, which was in front of it and had not been hidden.
            EXPECT_EQ(order->moves, QStringList({"4194400 below 3000001", "4194305 below 3000001"}));
            EXPECT_TRUE(lines().contains("order: put 4194305 back under - (noted), else 3000001 (front of the app "
                                         "before), on screen [4194400, 3000001, 4194305]"));
        } else {
            // With no editor window left there is nothing to go below, so showing the window again
            // is all that happens.
            EXPECT_TRUE(order->moves.isEmpty());
        }
        delegate.reset();
        order->moves.clear();
    }
}

TEST_F(OrderTest, BecomingActiveIsPostedForWhatShowsTheHelpersState) {
    start();
    int posted = 0;
    QObject::connect(&AppNotices::center(), &AppNotices::Center::becameActive, delegate.get(), [&] { ++posted; });
    becomeActive();
    // becomeActive() makes two calls to the delegate, and the notice must come once for the pair.
    EXPECT_EQ(posted, 1);
}
