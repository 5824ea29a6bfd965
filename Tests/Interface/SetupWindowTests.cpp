/*
 * Drives the setup window as a user or the desktop would, through clicks, keys and close events,
 * and checks how setup ends, which page stays saved and how the window sizes itself. The fixture
 * records each `ended` signal and each frame the window asks for. Work that the window puts off
 * waits in `queue`, so the state before and after drain() can be told apart. Start, Open Settings,
 * Skip setup and a close by the desktop forget the saved page; Esc, Ctrl+W and destroying the
 * window without closing it keep it.
 */
#include "Interface/Controls/A11y.h"
#include "Interface/Controls/Theme.h"
#include "Interface/Setup/ChoicesModel.h"
#include "Interface/Setup/SetupGeometry.h"
#include "Interface/Setup/SetupWindow.h"
#include "Interface/SetupFixture.h"
#include "Store/PrefsKeys.h"
#include "Support/Accessibility.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Adds to SetupTest a window whose endings and frame requests are recorded. open() builds it
// hidden and show() puts it on screen, since sizing behaves differently in the two states.
class SetupWindowTest : public SetupTest {
protected:
    struct Frame {
        QRect frame;
        bool animated;
    };

    void TearDown() override {
        // The window goes before the base fixture takes down what its model reads. Objects given
        // to deleteLater() would wait for an event loop, which a test does not run, so their
        // deletion is carried out here.
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SetupTest::TearDown();
    }

    // A window on the page "setupPage" names, when one is given.
    void open(std::optional<QString> saved = std::nullopt) {
        if (saved) {
            ASSERT_TRUE(defaults()->set(PrefsKeys::setupPage, *saved));
            prefs = std::make_shared<Prefs>(defaults());
        }
        window = std::make_unique<SetupWindow>(makeModel());
        QObject::connect(window.get(), &SetupWindow::ended,
                         [this](bool settingsNext) { endings.push_back(settingsNext); });
        // Stands in for the window's own way of setting a frame. It has to apply the frame as well
        // as record it, or the window would keep its old height and the later size checks would
        // fail.
        window->setFrameSetterForTesting([this](QRect frame, bool animated) {
            frames.push_back({frame, animated});
            window->applyFrame(frame);
        });
        // Opening queues a first sizing. It is run and then erased from the record, so a test
        // counts only the frames it causes itself; show() does the same.
        queue.drain();
        frames.clear();
    }
    void show() {
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->requestActivate();
        QCoreApplication::processEvents();
        queue.drain();
        frames.clear();
    }
    QString page() const { return window->model().page(); }
    bool press(const QString& name) { return A11y::press(name, window.get()); }
    // The buttons an assistive application finds, by name.
    QStringList buttons() const {
        QStringList names;
        for (const A11y::Item& item : A11y::items(window.get())) {
            if (item.role == "AXButton")
                names << item.name;
        }
        return names;
    }
    // Both places are checked because the preferences object and the stored values could disagree:
    // a page cleared only in memory would return at the next launch.
    void expectPageForgotten() {
        EXPECT_EQ(prefs->setupPage(), std::nullopt);
        EXPECT_EQ(defaults()->value(PrefsKeys::setupPage), std::nullopt);
    }

    // Members are destroyed from last to first, so the two records below would go before the
    // window whose callbacks write to them. TearDown() resets the window earlier for that reason.
    std::unique_ptr<SetupWindow> window;
    std::vector<bool> endings;
    std::vector<Frame> frames;
};

}

TEST_F(SetupWindowTest, OpensOnTheSavedPageSizedToFit) {
    open("pageSearch");
    EXPECT_EQ(window->title(), "Set Up Brevanto");
    EXPECT_EQ(page(), "pageSearch");
    EXPECT_EQ(window->width(), SetupGeometry::width);
    ASSERT_TRUE(window->root());
    EXPECT_GT(window->root()->implicitHeight(), 124 + 33);
    // A window's height is a whole number, so the content's height is rounded up: 500.2 would give
    // 501, where rounding down would cut off the last line of pixels. contentHeight() keeps the
    // fraction.
    EXPECT_EQ(window->height(), int(std::ceil(window->root()->implicitHeight())));
    EXPECT_DOUBLE_EQ(window->contentHeight(), window->root()->implicitHeight());
}

TEST_F(SetupWindowTest, FooterButtonsEndSetupOnce) {
    struct Case {
        const char* button;
        const char* saved;
        bool settingsNext;
    } cases[] = {{"Start", "done", false}, {"Open Settings", "done", true}, {"Skip setup", "choices", false}};
    for (const Case& each : cases) {
        endings.clear();
        open(QString(each.saved));
        show();
        // A footer button reports its ending at once, before the queue is drained, unlike a close
        // by the desktop. The drain further down shows that no second report was waiting.
        ASSERT_TRUE(press(each.button)) << each.button;
        EXPECT_EQ(endings, std::vector<bool>{each.settingsNext}) << each.button;
        EXPECT_TRUE(window->isClosed());
        EXPECT_FALSE(window->isVisible());
        expectPageForgotten();
        queue.drain();
        EXPECT_EQ(endings.size(), 1u) << each.button;
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(SetupWindowTest, TheCloseButtonEndsSetupATurnLaterAndOnce) {
    open();
    show();
    // Moving to the second page saves its name, which gives the close something to forget.
    window->model().go(1);
    ASSERT_EQ(prefs->setupPage(), "pageSearch");
    // A QPointer turns null when its object is destroyed, which lets the last check see that the
    // content is gone although the window object is still held.
    const QPointer<QQuickItem> root = window->root();
    QCloseEvent byTheDesktop;
    // sendEvent() delivers the event before it returns. The saved page is therefore already
    // forgotten on the next lines, while the ending still waits in the queue.
    QCoreApplication::sendEvent(window.get(), &byTheDesktop);
    EXPECT_TRUE(endings.empty());
    expectPageForgotten();
    queue.drain();
    EXPECT_EQ(endings, std::vector<bool>{false});
    // A second close, by the maker or the desktop, reports nothing more.
    window->close();
    QCloseEvent again;
    QCoreApplication::sendEvent(window.get(), &again);
    queue.drain();
    EXPECT_EQ(endings.size(), 1u);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(root);
}

TEST_F(SetupWindowTest, AShortcutRecordedOnAPageReachesTheShellThroughTheWindow) {
    open();
    int changes = 0;
    QObject::connect(window.get(), &SetupWindow::hotKeyChanged, [&] { ++changes; });
    ChoicesModel choices;
    // Had this first call been reported as well, the count would be 2 at the end.
    choices.shortcutRecorded();   // before it knows the setup: nothing to tell
    choices.setSetup(&window->model());
    choices.shortcutRecorded();
    EXPECT_EQ(changes, 1);
}

TEST_F(SetupWindowTest, ReturnActsAsNextThenAsStart) {
    open();
    show();
    EXPECT_EQ(buttons(), QStringList({"Pause colour animation", "Set as default browser", "Skip setup", "Next"}));
    // No index is installed, so there are four pages and three presses reach the last. The fourth
    // press then meets Start in place of Next and ends setup.
    const QStringList walk{"pageSearch", "choices", "done"};
    for (const QString& expected : walk) {
        QTest::keyClick(window.get(), Qt::Key_Return);
        EXPECT_EQ(page(), expected);
    }
    EXPECT_EQ(buttons(), QStringList({"Pause colour animation", "Open Settings", "Back", "Start"}));
    EXPECT_EQ(window->root()->findChild<QQuickItem*>("title")->property("text"), "All set");
    EXPECT_TRUE(endings.empty());
    QTest::keyClick(window.get(), Qt::Key_Return);
    EXPECT_EQ(endings, std::vector<bool>{false});
    EXPECT_TRUE(window->isClosed());
}

TEST_F(SetupWindowTest, EveryControlIsNamedAndReachedByTab) {
    open("done");
    show();
    EXPECT_EQ(unnamedControls(*window), QStringList());
    QStringList reached;
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(window.get(), Qt::Key_Tab);
        QQuickItem* focused = window->activeFocusItem();
        ASSERT_TRUE(focused);
        const QString text = focused->property("text").toString();
        // The animation button has no text of its own, so its tip stands in for the name.
        reached << (text.isEmpty() ? focused->property("tip").toString() : text);
    }
    EXPECT_EQ(reached, QStringList({"Pause colour animation", "Open Settings", "Back", "Start"}));
    // Return on a focused button presses that button.
    QTest::keyClick(window.get(), Qt::Key_Tab);
    QTest::keyClick(window.get(), Qt::Key_Tab);
    QTest::keyClick(window.get(), Qt::Key_Tab);
    ASSERT_EQ(window->activeFocusItem()->property("text"), "Back");
    QTest::keyClick(window.get(), Qt::Key_Return);
    EXPECT_EQ(page(), "choices");
}

TEST_F(SetupWindowTest, ProgressForTheSecondOfFivePages) {
    install({chromeWith({"Default"})});
    open("addExtension");
    QStringList widths;
    int accent = 0;
    for (QQuickItem* dot : window->root()->findChild<QQuickItem*>("dots")->childItems()) {
        // The row's children can include items that draw no dot, such as a Repeater, so they are
        // passed over by class name.
        if (!QString(dot->metaObject()->className()).contains("Rectangle"))
            continue;
        widths << QString::number(dot->width());
        accent += dot->property("color").value<QColor>() == Colours::accent.resolved(Theme::appearance()) ? 1 : 0;
        EXPECT_EQ(dot->height(), 6);
    }
    // The wide dot marks the current page, second of five. Two dots carry the accent colour on
    // this page, so progress shows in colour as well as in width.
    EXPECT_EQ(widths, QStringList({"6", "18", "6", "6", "6"}));
    EXPECT_EQ(accent, 2);
    EXPECT_EQ(window->root()->findChild<QQuickItem*>("step")->property("text"), "Step 2 of 5");
    EXPECT_EQ(window->root()->findChild<QQuickItem*>("title")->property("text"), "The extension for Chrome");
}

TEST_F(SetupWindowTest, ThirdPageSurvivesARelaunch) {
    open();
    window->model().go(1);
    window->model().go(1);
    window.reset();   // quit without closing: no close runs, the page stays saved
    // Read afresh from the stored values, so the page found below cannot come from the old
    // object's memory. open() is called without a page for the same reason: giving one would write
    // it.
    prefs = std::make_shared<Prefs>(defaults());
    open();
    EXPECT_EQ(page(), "choices");
    show();
    ASSERT_TRUE(press("Back"));
    EXPECT_EQ(page(), "pageSearch");
}

TEST_F(SetupWindowTest, HeightFollowsTheView) {
    open();
    // Taken before the resize, so the frame below can be checked to grow downwards from a fixed
    // top edge.
    const int top = window->y();
    // Hidden: at once, the top edge staying put.
    window->fit(QSizeF(SetupGeometry::width, 700));
    EXPECT_TRUE(frames.empty());   // a turn of the main queue later
    queue.drain();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_FALSE(frames[0].animated);
    EXPECT_EQ(frames[0].frame, QRect(window->x(), top, SetupGeometry::width, 700));
    EXPECT_EQ(window->height(), 700);
    // Half a point or less: untouched; none at all: nothing.
    window->fit(QSizeF(SetupGeometry::width, 700.4));
    window->fit(QSizeF(SetupGeometry::width, 0));
    queue.drain();
    EXPECT_EQ(frames.size(), 1u);
    EXPECT_DOUBLE_EQ(window->contentHeight(), 700.4);
    // The content is never laid out shorter than it needs.
    EXPECT_GE(window->root()->height(), 700.4);

    show();
    // The window is visible now, so the change is animated. The frame is expected to keep the
    // fixed setup width whatever width is reported, and the count starts again at one because
    // show() emptied the record.
    window->fit(QSizeF(640, 520));
    queue.drain();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_TRUE(frames[0].animated);
    EXPECT_EQ(frames[0].frame.width(), SetupGeometry::width);
    EXPECT_EQ(frames[0].frame.height(), 520);
    EXPECT_EQ(frames[0].frame.top(), window->y());
}

TEST_F(SetupWindowTest, AReportAfterTheCloseDoesNothing) {
    open();
    // The sizing is only queued here and the close comes before its turn, so by the time the queue
    // runs there is nothing left to size.
    window->fit(QSizeF(SetupGeometry::width, 640));
    window->close();
    queue.drain();
    EXPECT_TRUE(frames.empty());
    // A finish after the close reports nothing either.
    window->model().finish(true);
    queue.drain();
    EXPECT_EQ(endings, std::vector<bool>{false});
}

// Esc and Ctrl+W close setup as they close settings: setup ends once, with false, and its page
// stays saved for the next time setup runs. Esc closes an open menu first, and setup stays.
TEST_F(SetupWindowTest, EscAndCtrlWCloseItKeepingThePage) {
    const std::pair<Qt::Key, Qt::KeyboardModifiers> closers[] = {{Qt::Key_W, Qt::ControlModifier},
                                                                 {Qt::Key_Escape, Qt::NoModifier}};
    for (const auto& [key, modifiers] : closers) {
        // Both shortcuts run through the same checks, so a failure message needs the key's name to
        // tell them apart.
        SCOPED_TRACE(QKeySequence(key | modifiers).toString().toStdString());
        endings.clear();
        open("choices");
        show();
        ASSERT_EQ(prefs->setupPage(), "choices");
        if (key == Qt::Key_Escape) {
            QObject* menu = nullptr;
            // Takes the first visible item that has a menu attached and opens it by calling its
            // clicked signal, so the test depends on no particular control of the page.
            for (auto* each : window->root()->findChildren<QQuickItem*>()) {
                if (each->property("menu").value<QObject*>() && each->isVisible()) {
                    menu = each->property("menu").value<QObject*>();
                    QMetaObject::invokeMethod(each, "clicked");
                    break;
                }
            }
            ASSERT_NE(menu, nullptr);
            // The menu opens and closes over time. Esc is sent once it is fully open, and its
            // disappearance is awaited before the window is checked; otherwise the second Esc
            // could still go to the menu.
            ASSERT_TRUE(QTest::qWaitFor([&] { return menu->property("opened").toBool(); }));
            QTest::keyClick(window.get(), key, modifiers);
            ASSERT_TRUE(QTest::qWaitFor([&] { return !menu->property("visible").toBool(); }));
            EXPECT_FALSE(window->isClosed());
            EXPECT_TRUE(window->isVisible());
        }
        QTest::keyClick(window.get(), key, modifiers);
        EXPECT_TRUE(window->isClosed());
        EXPECT_FALSE(window->isVisible());
        queue.drain();
        EXPECT_EQ(endings, std::vector<bool>{false});
        // This is where the keys differ from the desktop's close: both report a single false, but
        // here the page is still in the preferences and in the stored values.
        EXPECT_EQ(prefs->setupPage(), "choices");
        EXPECT_EQ(defaults()->value(PrefsKeys::setupPage), std::optional<QVariant>(QStringLiteral("choices")));
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
