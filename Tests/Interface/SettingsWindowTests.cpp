/*
 * Tests the settings window from its pure rules to real key presses and clicks: which keys step or
 * page, where the window opens, which tabs exist, and how it resizes, closes and moves focus. The
 * fixture replaces the window's measuring and frame setting with hooks that record calls, and
 * holds back queued work until a test drains it. A tab switch therefore runs in steps the test
 * controls: go, measure, frame, finish, drain. Animated frames are recorded but not applied, and
 * their completion waits in finish. Tests that open several windows drop each one and flush
 * deferred deletes before the next.
 */
#include "Interface/Controls/A11y.h"
#include "Interface/Controls/WindowKeys.h"
#include "Interface/Settings/SettingsModel.h"
#include "Interface/Settings/SettingsTabs.h"
#include "Interface/Settings/SettingsWindow.h"
#include "Platform/MainQueue.h"
#include "Ranking/Index.h"
#include "Store/PrefsFixture.h"
#include "Support/Accessibility.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

namespace {

// The profiles are set after the browser is made. Its path is built from the name, so differently
// named browsers do not share one.
BrowserPtr browser(const QString& name, const QString& bundleID, Family family,
                   const std::vector<Browser::ProfileFields>& profiles) {
    BrowserPtr made = Browser::make(name, bundleID, "", family, "/x/" + name);
    made->setProfiles(profiles);
    return made;
}

// The id doubles as the display name and as the end of the path. A container number marks the
// profile as a container, which changes whether the Extension tab is offered.
Browser::ProfileFields profile(const QString& id, std::optional<qint64> container = std::nullopt) {
    return {id, id, "", "", "/x/" + id, std::nullopt, container};
}

// Each profile gets an empty Facts record of its own, so an index can be built without reading any
// browser data.
std::shared_ptr<const Index> indexOf(const std::vector<BrowserPtr>& browsers) {
    PerProfile<FactsPtr> facts;
    for (const BrowserPtr& each : browsers) {
        for (const ProfilePtr& one : each->profiles())
            facts.emplace(one, std::make_shared<Facts>());
    }
    return std::make_shared<const Index>(browsers, facts, 1.8e9, false, false, QList<TakenBack>{});
}

QStringList names(const QList<SettingsTabs::Tab>& tabs) {
    QStringList result;
    for (const SettingsTabs::Tab& tab : tabs)
        result << tab.name;
    return result;
}

// The order matters as well as the names: stepping counts along it, and the tests compare whole
// lists.
const QStringList allFive{"General", "Links", "Extension", "Sites", "Privacy"};
const QStringList withoutExtension{"General", "Links", "Sites", "Privacy"};

}

TEST(SettingsKeys, TabStepTable) {
    const auto ctrl = Qt::ControlModifier;
    const auto shift = Qt::ShiftModifier;
    // With scan code 0 the key value decides. The brackets are also known by position, 34 and 35,
    // so layouts that print other characters there still step. The keypad flag is ignored, but an
    // added Alt or Meta means the key is not a step, and no value is returned for it.
    struct Case {
        const char* what;
        int key;
        Qt::KeyboardModifiers modifiers;
        quint32 scanCode;
        std::optional<int> step;
    } cases[] = {
        {"Ctrl+Tab", Qt::Key_Tab, ctrl, 0, 1},
        {"Ctrl+Tab on the keypad flag", Qt::Key_Tab, ctrl | Qt::KeypadModifier, 0, 1},
        {"Ctrl+Shift+Tab", Qt::Key_Backtab, ctrl | shift, 0, -1},
        {"Ctrl+Shift+Tab as Tab", Qt::Key_Tab, ctrl | shift, 0, -1},
        {"Ctrl+Shift+]", Qt::Key_BraceRight, ctrl | shift, 0, 1},
        {"Ctrl+Shift+[", Qt::Key_BraceLeft, ctrl | shift, 0, -1},
        {"] by position on another layout", Qt::Key_Plus, ctrl | shift, 35, 1},
        {"[ by position on another layout", Qt::Key_Udiaeresis, ctrl | shift, 34, -1},
        {"a bracket at another position", Qt::Key_BracketRight, ctrl | shift, 51, std::nullopt},
        {"Ctrl+Alt+Tab", Qt::Key_Tab, ctrl | Qt::AltModifier, 0, std::nullopt},
        {"Meta+Tab", Qt::Key_Tab, Qt::MetaModifier, 0, std::nullopt},
        {"bare Tab", Qt::Key_Tab, Qt::NoModifier, 0, std::nullopt},
        {"Ctrl+] without Shift", Qt::Key_BracketRight, ctrl, 0, std::nullopt},
        {"Ctrl+Shift+Alt+]", Qt::Key_BraceRight, ctrl | shift | Qt::AltModifier, 0, std::nullopt},
    };
    for (const Case& each : cases)
        EXPECT_EQ(SettingsWindow::tabStep(each.key, each.modifiers, each.scanCode), each.step) << each.what;

    // Caps Lock (X11's lock bit among the native modifiers) changes nothing.
    const QKeyEvent capsLock(QEvent::KeyPress, Qt::Key_Tab, ctrl, 0, 0, 0x2, "\t");
    EXPECT_EQ(SettingsWindow::tabStep(capsLock), 1);
}

TEST(SettingsPlacement, OverThePanelOrUnderThePointer) {
    // The first rectangle is the whole screen, the second the part windows may use, here starting
    // at y 25 and ending at 900.
    const QList<SettingsWindow::Screen> one{{QRect(0, 0, 1440, 900), QRect(0, 25, 1440, 875)}};
    const QSize size(640, 500);
    const QPoint pointer(100, 100);
    // The window takes the panel's corner and is then pushed inside the usable area: 1440 - 640
    // gives x 800, and 900 - 500 gives y 400. Without a panel it is centred, (1440 - 640) / 2 =
    // 400. A window taller than the area is held at the top edge, so what does not fit runs off
    // the bottom and the title stays in reach.
    struct Case {
        const char* what;
        std::optional<QRect> over;
        QSize size;
        QPoint topLeft;
    } cases[] = {
        {"panel at x 600", QRect(600, 100, 640, 480), size, QPoint(600, 100)},
        {"panel at x 1000: pushed back", QRect(1000, 100, 640, 480), size, QPoint(800, 100)},
        {"panel past the left edge", QRect(-200, 100, 300, 480), size, QPoint(0, 100)},
        {"no panel: 22 % down, centred", std::nullopt, size, QPoint(400, 25 + qRound(0.22 * 875))},
        {"panel low on the screen: raised", QRect(600, 700, 640, 100), size, QPoint(600, 400)},
        {"1000 tall: top at the top", QRect(600, 100, 640, 480), QSize(640, 1000), QPoint(600, 25)},
    };
    for (const Case& each : cases)
        EXPECT_EQ(SettingsWindow::placement(each.over, pointer, one, each.size), each.topLeft) << each.what;

    // The panel's screen, not the first one.
    const QList<SettingsWindow::Screen> two{one.front(), {QRect(1440, 0, 1920, 1080), QRect(1440, 0, 1920, 1040)}};
    // The second screen ends at x 3360, so a window 640 wide can start at 2720 at most. The height
    // of 50 fits and is kept.
    EXPECT_EQ(SettingsWindow::placement(QRect(3000, 50, 640, 480), pointer, two, size), QPoint(2720, 50));
    // Without a panel the pointer picks the screen. Centring adds (1920 - 640) / 2 = 640 to that
    // screen's left edge.
    EXPECT_EQ(SettingsWindow::placement(std::nullopt, QPoint(2000, 500), two, size),
              QPoint(1440 + 640, qRound(0.22 * 1040)));
    // With no screen there is nothing to place on, so the caller gets no position and must cope
    // with that.
    EXPECT_EQ(SettingsWindow::placement(std::nullopt, pointer, {}, size), std::nullopt);
}

TEST(SettingsTabs, CapStepsAndVisibleTabs) {
    // 900 gives 796, which is 104 less. The same sum would turn 400 into 296, so the lower bound
    // of 360 applies. A height that is not a number also gets 360, while a missing one has its own
    // default.
    EXPECT_EQ(SettingsTabs::cap(400), 360);
    EXPECT_EQ(SettingsTabs::cap(900), 796);
    EXPECT_EQ(SettingsTabs::cap(std::nullopt), 696);
    EXPECT_EQ(SettingsTabs::cap(std::nan("")), 360);

    // Steps wrap at both ends of the list.
    EXPECT_EQ(SettingsTabs::stepped(allFive, "Privacy", 1), "General");
    EXPECT_EQ(SettingsTabs::stepped(allFive, "General", -1), "Privacy");
    EXPECT_EQ(SettingsTabs::stepped(allFive, "Links", 1), "Extension");
    // The Extension tab vanished while shown: counting starts at the first tab.
    EXPECT_EQ(SettingsTabs::stepped(withoutExtension, "Extension", 1), "Links");

    // Without an index the Extension tab is left out, as it is when no profile qualifies.
    EXPECT_EQ(names(SettingsTabs::tabs(nullptr)), withoutExtension);
    // Both profiles carry a container number, and neither counts as one the extension could go
    // into.
    const BrowserPtr containers =
        browser("Firefox", "org.mozilla.firefox", Family::firefox, {profile("work", 1), profile("home", 2)});
    EXPECT_EQ(names(SettingsTabs::tabs(indexOf({containers}))), withoutExtension);
    EXPECT_TRUE(SettingsTabs::extensionProfiles(indexOf({containers})).empty());
    const BrowserPtr chrome = browser("Chrome", "com.google.Chrome", Family::chromium, {profile("Default")});
    EXPECT_EQ(names(SettingsTabs::tabs(indexOf({containers, chrome}))), allFive);
    // Only Chrome's profile is counted; the two containers beside it add nothing.
    EXPECT_EQ(SettingsTabs::extensionProfiles(indexOf({containers, chrome})).size(), 1u);
    // Safari needs at least two profiles before the tab appears, whereas a single Chrome profile
    // is enough.
    const BrowserPtr safari =
        browser("Safari", "com.apple.Safari", Family::safari, {profile("Personal"), profile("Work")});
    EXPECT_EQ(names(SettingsTabs::tabs(indexOf({safari}))), allFive);
    const BrowserPtr lone = browser("Safari", "com.apple.Safari", Family::safari, {profile("Personal")});
    EXPECT_EQ(names(SettingsTabs::tabs(indexOf({lone}))), withoutExtension);
}

// Keeps one window with its preferences and index, and records what the window asks for. Tests
// that need an index set it before calling open.
class SettingsWindowTest : public PrefsTest {
protected:
    struct Frame {
        QRect frame;
        bool animated;
    };

    void SetUp() override {
        PrefsTest::SetUp();
        prefs = std::make_shared<Prefs>(defaults());
    }
    // The window goes first, then the objects it left for deferred deletion, while the preferences
    // still exist. No event loop is running here, so those deletes have to be sent by hand.
    void TearDown() override {
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        PrefsTest::TearDown();
    }

    void open(const QString& start = "General") {
        // The lambda reads the index member each time it is called, so the model sees whatever the
        // test has put there.
        auto model = std::make_unique<SettingsModel>([this] { return index; }, *prefs);
        window = std::make_unique<SettingsWindow>(std::move(model), start);
        // Stands in for the real frame change. A plain frame is applied and completed at once; an
        // animated one only stores its completion, leaving the window mid-switch until the test
        // calls finish.
        window->setFrameSetterForTesting([this](QRect frame, bool animated, std::function<void()> done) {
            frames.push_back({frame, animated});
            if (animated)
                finish = std::move(done);
            else {
                window->applyFrame(frame);
                if (done)
                    done();
            }
        });
        // Replaces the real measuring with a table, 300 for a tab not listed, and notes each tab
        // asked for.
        window->measure = [this](const QString& tab) {
            measured << tab;
            return heights.value(tab, 300);
        };
        // Work queued while the window was made is run now and its frames forgotten, so a test
        // counts only its own. The list of measured tabs is not cleared.
        queue.drain();
        frames.clear();
    }

    // The height of 300 equals the table's default, so a shown window starts out fitting its tab.
    // A failed ASSERT leaves only this helper, not the test that called it.
    void showWindow() {
        window->applyFrame(QRect(100, 100, 640, 300));
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        queue.drain();
        frames.clear();
    }

    // Holds queued main-thread work until drain is called, which lets a test look at the state
    // before and after it runs.
    MainQueue::ManualQueue queue;
    std::shared_ptr<Prefs> prefs;
    std::shared_ptr<const Index> index;
    // Reset in TearDown and not left to the destructor: its hooks write to the members below,
    // which would be destroyed before it.
    std::unique_ptr<SettingsWindow> window;
    std::vector<Frame> frames;
    // Completion of the latest animated frame, empty until one has been asked for.
    std::function<void()> finish;
    QStringList measured;
    QHash<QString, double> heights;
};

TEST_F(SettingsWindowTest, OpensAtItsStartTabSizedToFit) {
    index = indexOf({browser("Chrome", "com.google.Chrome", Family::chromium, {profile("Default")})});
    auto model = std::make_unique<SettingsModel>([this] { return index; }, *prefs);
    // Made directly and not through open, so the real measuring and frame setting are at work
    // here.
    SettingsWindow made(std::move(model), "Sites");
    EXPECT_EQ(made.current(), "Sites");
    EXPECT_EQ(made.width(), 640);
    EXPECT_EQ(made.title(), "Brevanto Settings");
    // The measuring copy and the visible root agree, and the window fits them.
    ASSERT_TRUE(made.root());
    EXPECT_DOUBLE_EQ(made.measure("Sites"), made.root()->implicitHeight());
    // The window's height is a whole number, so it is rounded up; rounding down would cut off the
    // last part of the content.
    EXPECT_EQ(made.height(), int(std::ceil(made.root()->implicitHeight())));
    EXPECT_GT(made.height(), 32 + 40);
}

TEST_F(SettingsWindowTest, SwitchingTabsResizesOnlyWhenItMust) {
    open();
    showWindow();
    // The selected tab's click does nothing, measures nothing.
    QMetaObject::invokeMethod(window->root(), "go", Q_ARG(QString, "General"));
    EXPECT_TRUE(measured.isEmpty());
    EXPECT_TRUE(frames.empty());

    // Within half a point: no animation, the content height still follows.
    heights["Links"] = 300.4;
    QMetaObject::invokeMethod(window->root(), "go", Q_ARG(QString, "Links"));
    EXPECT_EQ(measured, QStringList{"Links"});
    EXPECT_TRUE(frames.empty());
    EXPECT_FALSE(window->switching());
    EXPECT_DOUBLE_EQ(window->contentHeight(), 300.4);

    // A taller tab animates, the top edge staying put; reports meanwhile wait for its end.
    heights["Sites"] = 480;
    QMetaObject::invokeMethod(window->root(), "go", Q_ARG(QString, "Sites"));
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_TRUE(frames[0].animated);
    // Same corner and width, 480 in place of 300: the window grows downwards only.
    EXPECT_EQ(frames[0].frame, QRect(window->x(), window->y(), 640, 480));
    EXPECT_TRUE(window->switching());
    // Two reports arrive during the animation. Draining the queue does not apply them, because the
    // switch itself holds them back. Once it is finished, one plain frame follows with the later
    // height, 420; the 350 is never used.
    window->fit(QSizeF(640, 350));
    window->fit(QSizeF(640, 420));
    queue.drain();
    EXPECT_EQ(frames.size(), 1u);
    ASSERT_TRUE(finish);
    finish();
    EXPECT_FALSE(window->switching());
    queue.drain();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_FALSE(frames[1].animated);
    EXPECT_EQ(frames[1].frame.height(), 420);
    // The plain frame went through applyFrame, so the real window has followed.
    EXPECT_EQ(window->height(), 420);

    // Reports of no height change nothing.
    window->fit(QSizeF(640, 0));
    queue.drain();
    EXPECT_EQ(frames.size(), 2u);
}

TEST_F(SettingsWindowTest, ANewLookMakesThePaneAnew) {
    open("Links");
    // The class is matched by its beginning, since QML adds a generated suffix to type names. The
    // QPointer turns null when its item is deleted, which is how the test sees the old pane go.
    auto pane = [this] {
        for (QQuickItem* item : window->root()->findChildren<QQuickItem*>()) {
            if (QString(item->metaObject()->className()).startsWith("LinksPane"))
                return QPointer<QQuickItem>(item);
        }
        return QPointer<QQuickItem>();
    };
    const QPointer<QQuickItem> before = pane();
    ASSERT_TRUE(before);
    prefs->setColourMode(ColourMode::fewer);
    // The old pane is deleted later, not at once, and without an event loop this call is what
    // carries it out.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(before);
    EXPECT_TRUE(pane());
}

TEST_F(SettingsWindowTest, AHiddenWindowResizesAtOnce) {
    open();
    heights["Privacy"] = 520;
    // The window was never shown. An animation would have nobody to see it, so the frame comes
    // unanimated and no switch is left pending.
    QMetaObject::invokeMethod(window->root(), "go", Q_ARG(QString, "Privacy"));
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_FALSE(frames[0].animated);
    EXPECT_FALSE(window->switching());
    EXPECT_EQ(window->height(), 520);
    // The content is never shorter than it needs.
    EXPECT_GE(window->root()->height(), 520);
}

TEST_F(SettingsWindowTest, StepKeysMoveAndOtherKeysPass) {
    open("Privacy");
    // From the last tab a step forward wraps to the first, and the next one back wraps again.
    QTest::keyClick(window.get(), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(window->current(), "General");
    QTest::keyClick(window.get(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(window->current(), "Privacy");
    QTest::keyClick(window.get(), Qt::Key_BraceLeft, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(window->current(), "Sites");
    // Neither key is a step: Alt rules out the first, the missing Ctrl the second. Sites has to
    // stay selected.
    QTest::keyClick(window.get(), Qt::Key_Tab, Qt::ControlModifier | Qt::AltModifier);
    QTest::keyClick(window.get(), Qt::Key_Tab);
    EXPECT_EQ(window->current(), "Sites");
}

TEST_F(SettingsWindowTest, ClosingOnceDropsTheView) {
    open();
    showWindow();
    int calls = 0;
    QObject::connect(window.get(), &SettingsWindow::closed, [&] { ++calls; });
    // A QPointer, so that the deletion of the view can be seen after the close.
    const QPointer<QQuickItem> root = window->root();
    ASSERT_TRUE(root);
    window->close();
    window->close();
    // Sent straight to the window, past close(), as a third request. The signal still has to be
    // emitted just once, or listeners would handle the closing again.
    QCloseEvent byTheDesktop;
    QCoreApplication::sendEvent(window.get(), &byTheDesktop);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(window->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(root);
    // Keys after the close reach nothing.
    QTest::keyClick(window.get(), Qt::Key_Tab, Qt::ControlModifier);
}

// Ctrl+W and Esc close the window; Esc first closes a menu that is open, and the window stays.
TEST_F(SettingsWindowTest, CtrlWAndEscCloseItAndEscClosesAnOpenMenuFirst) {
    // Ctrl+W is tried without a menu. Only Esc has the extra step, because only Esc means
    // something to an open menu.
    const std::pair<Qt::Key, Qt::KeyboardModifiers> closers[] = {{Qt::Key_W, Qt::ControlModifier},
                                                                 {Qt::Key_Escape, Qt::NoModifier}};
    for (const auto& [key, modifiers] : closers) {
        SCOPED_TRACE(QKeySequence(key | modifiers).toString().toStdString());
        open("General");
        showWindow();
        int closed = 0;
        QObject::connect(window.get(), &SettingsWindow::closed, [&] { ++closed; });
        auto* menuButton = window->root()->findChild<QQuickItem*>(QStringLiteral("orderMenu"));
        ASSERT_NE(menuButton, nullptr);
        auto* menu = qvariant_cast<QObject*>(menuButton->property("menu"));
        ASSERT_NE(menu, nullptr);
        if (key == Qt::Key_Escape) {
            ASSERT_TRUE(A11y::press(u"Profile order", window.get()));
            // Waits until the menu is fully open, since a key sent during its opening might not
            // reach it. The closing below is likewise awaited until it is no longer visible.
            ASSERT_TRUE(QTest::qWaitFor([&] { return menu->property("opened").toBool(); }));
            QTest::keyClick(window.get(), key, modifiers);
            ASSERT_TRUE(QTest::qWaitFor([&] { return !menu->property("visible").toBool(); }));
            EXPECT_EQ(closed, 0);
            EXPECT_TRUE(window->isVisible());
        }
        // For Esc this is the second press, now with no menu to take it.
        QTest::keyClick(window.get(), key, modifiers);
        EXPECT_EQ(closed, 1);
        EXPECT_FALSE(window->isVisible());
        // The window goes before the counter its connection refers to, and the flush removes its
        // QML items before the next round opens another.
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Every tab as an assistive application reads it: each control named and reported enabled or
// disabled as drawn (the update check, drawn disabled where no update framework runs, reported
// disabled), and the pane's scroll bar, named by the tab, there only while the pane is taller
// than the area under the screen's cap.
TEST_F(SettingsWindowTest, EveryTabNamesItsControlsAndReportsTheirState) {
    // Chrome's profiles are what bring in the Extension tab; without them the loop over all five
    // would ask for a tab that is not there.
    index = indexOf({browser("Chrome", "com.google.Chrome", Family::chromium, {profile("Default"), profile("Work")}),
                     browser("Firefox", "org.mozilla.firefox", Family::firefox, {profile("default-release")})});
    open("General");
    showWindow();
    for (const QString& tab : allFive) {
        SCOPED_TRACE(tab.toStdString());
        QMetaObject::invokeMethod(window->root(), "go", Q_ARG(QString, tab));
        // A completion exists only if the switch was animated. Taking it out of the member first
        // makes sure that a later tab does not run it a second time.
        if (finish)
            std::exchange(finish, nullptr)();
        queue.drain();
        ASSERT_EQ(window->current(), tab);
        EXPECT_EQ(unnamedControls(*window), QStringList());
        EXPECT_EQ(misreportedControls(*window), QStringList());

        // The bar is found by its name, which ties it to the current tab. Its parent is the area
        // that scrolls, so both heights compared below come from the same item.
        QQuickItem* bar = nullptr;
        for (auto* each : window->root()->findChildren<QQuickItem*>()) {
            if (each->inherits("QQuickScrollBar") && each->property("name").toString() == tab)
                bar = each;
        }
        ASSERT_NE(bar, nullptr);
        const QQuickItem* area = bar->parentItem();
        const double pane = area->property("contentHeight").toDouble();
        // Half a point of rounding does not count as overflow.
        EXPECT_EQ(bar->isVisible(), pane > area->height() + 0.5) << "pane " << pane << " in " << area->height();
        if (tab == "General") {
            // Without this flag the check would pass unnoticed if the button were missing from the
            // list altogether.
            bool reported = false;
            for (const A11y::Item& item : A11y::items(window.get())) {
                if (item.name == "Check for Updates…") {
                    reported = true;
                    EXPECT_TRUE(item.object->state().disabled);
                }
            }
            EXPECT_TRUE(reported);
        }
    }
}

// Esc while a shortcut is being recorded ends the recording and leaves the window open; the next
// Esc closes it.
TEST_F(SettingsWindowTest, EscEndsARecordingBeforeItClosesTheWindow) {
    open("General");
    showWindow();
    int closed = 0;
    QObject::connect(window.get(), &SettingsWindow::closed, [&] { ++closed; });
    auto* recorder = window->root()->findChild<QQuickItem*>(QStringLiteral("panelShortcut"));
    ASSERT_NE(recorder, nullptr);
    // Kept for comparison: the recorder listens for keys, so it could end on Esc and still store
    // it.
    const HotKeys::Shortcut before = prefs->shortcut(HotKeys::Kind::panel);
    // Started by a direct call, so the test does not depend on where the recorder lies in the
    // pane.
    QMetaObject::invokeMethod(recorder, "start");
    ASSERT_TRUE(recorder->property("recording").toBool());

    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_FALSE(recorder->property("recording").toBool());
    EXPECT_EQ(closed, 0);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(prefs->shortcut(HotKeys::Kind::panel), before) << "Esc was recorded as the shortcut";

    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(window->isVisible());
}

// Ctrl+Q in settings quits the application: the event loop ends.
TEST_F(SettingsWindowTest, CtrlQQuits) {
    open("General");
    showWindow();
    bool quitByKey = false;
    // Runs once the loop below has started. A quit requested before exec has no loop to end, and
    // exec would then wait until the guard fires.
    QTimer::singleShot(0, window.get(), [&] {
        QTest::keyClick(window.get(), Qt::Key_Q, Qt::ControlModifier);
        quitByKey = true;
    });
    // Ends the loop with a failure should the key not do it.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] {
        ADD_FAILURE() << "Ctrl+Q did not quit";
        // The code 1 sets this end apart from a real quit, which makes exec return 0.
        QCoreApplication::exit(1);
    });
    guard.start(10000);
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_TRUE(quitByKey);
}

TEST_F(SettingsWindowTest, ClicksAcrossTheTabBarSelectEachTab) {
    index = indexOf({browser("Chrome", "com.google.Chrome", Family::chromium, {profile("Default")})});
    // Starts on the last tab, so the first click, on General, is a real change.
    open("Privacy");
    showWindow();
    // Points in the bar 76 apart, with the third at 320, the middle of the window's 640. A change
    // to the tabs' width or number moves these targets.
    const std::pair<int, const char*> tabs[] = {
        {168, "General"}, {244, "Links"}, {320, "Extension"}, {396, "Sites"}, {472, "Privacy"}};
    for (const auto& [x, name] : tabs) {
        QTest::mouseClick(window.get(), Qt::LeftButton, Qt::NoModifier, QPoint(x, 54));
        EXPECT_EQ(window->current(), name) << "at x " << x;
    }

    QStringList spoken;
    // Read on the Privacy tab, where the last click ended. The five tabs are the only items there
    // with a button role, in the order they are drawn.
    for (const A11y::Item& item : A11y::items(window.get())) {
        if (item.role == "AXButton")
            spoken << item.name;
    }
    EXPECT_EQ(spoken, allFive);
    EXPECT_EQ(unnamedControls(*window), QStringList());
}

namespace {

// The item with the keyboard's focus, and where it lies in the window.
QQuickItem* focused(const QQuickWindow& window) {
    return window.activeFocusItem();
}
// Maps the item's own rectangle into window coordinates, so it reflects any scrolling at the time
// of the call.
QRectF inWindow(const QQuickItem& item) {
    return item.mapRectToScene(QRectF(0, 0, item.width(), item.height()));
}
// The area the tab's pane scrolls in: its scroll bar is named by the tab.
QQuickItem* paneArea(const SettingsWindow& window) {
    // Looks for the tab current at the time of the call and returns null if its bar is not found,
    // so callers check the result first.
    for (auto* each : window.root()->findChildren<QQuickItem*>()) {
        if (each->inherits("QQuickScrollBar") && each->property("name").toString() == window.current())
            return each->parentItem();
    }
    return nullptr;
}

}

// A menu closed with Return or Esc gives the keyboard back to the button that opened it, so the
// next Tab goes on from there.
TEST_F(SettingsWindowTest, AClosedMenuGivesTheKeyboardBackToItsButton) {
    // A new colour mode makes the pane anew: Colours is closed with Esc only.
    const std::pair<const char*, Qt::Key> cases[] = {
        {"orderMenu", Qt::Key_Return}, {"orderMenu", Qt::Key_Escape}, {"colourMenu", Qt::Key_Escape}};
    for (const auto& [name, closer] : cases) {
        SCOPED_TRACE(closer == Qt::Key_Return ? "Return" : "Esc");
        {
            SCOPED_TRACE(name);
            open("General");
            showWindow();
            auto* button = window->root()->findChild<QQuickItem*>(QString::fromLatin1(name));
            ASSERT_NE(button, nullptr);
            auto* menu = qvariant_cast<QObject*>(button->property("menu"));
            ASSERT_NE(menu, nullptr);
            // Focus is given first and the menu opened by Space, so the whole path is by keyboard
            // and there is a place for the focus to return to.
            button->forceActiveFocus(Qt::TabFocusReason);
            QTest::keyClick(window.get(), Qt::Key_Space);
            ASSERT_TRUE(QTest::qWaitFor([&] { return menu->property("opened").toBool(); }));
            // The open menu has taken the focus. Without this check, a focus that never moved
            // would pass as one that was given back.
            EXPECT_FALSE(button->hasActiveFocus());
            QTest::keyClick(window.get(), Qt::Key_Down);
            QTest::keyClick(window.get(), closer);
            // Focus is looked at only after the menu has disappeared, as it may still hold it
            // while closing.
            ASSERT_TRUE(QTest::qWaitFor([&] { return !menu->property("visible").toBool(); }));
            EXPECT_EQ(focused(*window), button)
                << (focused(*window) ? focused(*window)->objectName().toStdString() : "none");
            EXPECT_TRUE(window->isVisible());
            window.reset();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
}

// In a window shorter than its pane, every control Tab reaches is scrolled into sight; PageDown,
// PageUp, End and Home scroll the pane; another tab opens at its top.
TEST_F(SettingsWindowTest, TheFocusedControlIsInSightAndPagingKeysScroll) {
    index = indexOf({browser("Chrome", "com.google.Chrome", Family::chromium,
                             {profile("Default"), profile("Work"), profile("Home"), profile("School")}),
                     browser("Firefox", "org.mozilla.firefox", Family::firefox, {profile("default-release")})});
    open("General");
    showWindow();
    QQuickItem* area = paneArea(*window);
    ASSERT_NE(area, nullptr);
    const QRectF seen(0, 0, window->width(), window->height());
    // Makes sure the test means something: the pane has to reach at least 100 past the window's
    // lower edge.
    ASSERT_GT(inWindow(*area).bottom(), seen.bottom() + 100) << "the pane fits: nothing to scroll";

    QSet<QQuickItem*> reached;
    // Ends when Tab comes back to a control already seen. Sixty is only a bound, so a Tab order
    // that never repeats cannot run forever.
    for (int step = 0; step < 60; ++step) {
        QTest::keyClick(window.get(), Qt::Key_Tab);
        QQuickItem* item = focused(*window);
        ASSERT_NE(item, nullptr);
        if (reached.contains(item))
            break;
        reached.insert(item);
        // Measured after the key press, so any scrolling it caused is included.
        const QRectF at = inWindow(*item);
        // The corner check catches controls above or left of the window, the second one those cut
        // off below, with half a point allowed for rounding.
        EXPECT_TRUE(seen.contains(at.topLeft()) && at.bottom() <= seen.bottom() + 0.5)
            << item->objectName().toStdString() << " " << item->property("text").toString().toStdString() << " at "
            << at.y() << ".." << at.bottom();
    }
    EXPECT_GT(area->property("contentY").toDouble(), 0) << "Tab never scrolled the pane";

    const auto contentY = [&] { return area->property("contentY").toDouble(); };
    // Goes to a known offset first, as the Tab presses left the pane somewhere in between.
    QTest::keyClick(window.get(), Qt::Key_Home);
    EXPECT_EQ(contentY(), 0);
    QTest::keyClick(window.get(), Qt::Key_PageDown);
    const double page = contentY();
    EXPECT_GT(page, 100);
    // End has to go further than one page did, which shows that the two keys differ.
    QTest::keyClick(window.get(), Qt::Key_End);
    EXPECT_GT(contentY(), page);
    QTest::keyClick(window.get(), Qt::Key_PageUp);
    EXPECT_LT(contentY(), area->property("contentHeight").toDouble());
    QTest::keyClick(window.get(), Qt::Key_End);
    // The offset has to be above zero before the switch, or the zero expected afterwards would
    // prove nothing.
    EXPECT_GT(contentY(), 0);

    QMetaObject::invokeMethod(window->root(), "go", Q_ARG(QString, "Privacy"));
    if (finish)
        std::exchange(finish, nullptr)();
    queue.drain();
    // Read from the area found on the General tab: the same scroll area serves the next tab, so
    // its old offset would carry over unless reset.
    EXPECT_EQ(contentY(), 0) << "the tab opened at the last tab's offset";
}

TEST(SettingsKeys, PagingTable) {
    // The sign is the direction, 1 stands for a page and 2 for the whole way. The keypad flag is
    // allowed, but Ctrl or Shift leaves the key to others. Arrow keys are not paging keys and give
    // no value.
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        std::optional<int> by;
    } cases[] = {
        {Qt::Key_PageUp, Qt::NoModifier, -1},
        {Qt::Key_PageDown, Qt::NoModifier, 1},
        {Qt::Key_Home, Qt::NoModifier, -2},
        {Qt::Key_End, Qt::KeypadModifier, 2},
        {Qt::Key_End, Qt::ControlModifier, std::nullopt},
        {Qt::Key_PageDown, Qt::ShiftModifier, std::nullopt},
        {Qt::Key_Down, Qt::NoModifier, std::nullopt},
    };
    for (const auto& each : cases) {
        const QKeyEvent event(QEvent::KeyPress, each.key, each.modifiers);
        EXPECT_EQ(WindowKeys::paging(event), each.by) << QKeySequence(each.key).toString().toStdString();
    }
}
