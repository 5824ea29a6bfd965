/*
 * Drives a real Panel through showing, losing the keyboard, resizing and hiding, and checks its
 * visibility, level, size, place and closed signals. The fixture provides the QML engine, a root
 * item of a chosen size and a second window that can take the keyboard. Focus moves arrive as
 * queued events, so a step that changes focus has to be followed by settle() before its outcome is
 * checked. These tests need a platform that really activates windows.
 */
#include "Interface/QmlModule.h"
#include "Shell/Panel.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class PanelTest : public ::testing::Test {
protected:
    void SetUp() override { QmlModule::prepare(engine); }

    // A root view of the given implicit size.
    QQuickItem* content(int width, int height) {
        QQmlComponent component(&engine);
        // The source is given inline, so there is no file to load and the URL stays empty.
        component.setData(QStringLiteral("import QtQuick\nItem { implicitWidth: %1; implicitHeight: %2 }")
                              .arg(width)
                              .arg(height)
                              .toUtf8(),
                          QUrl());
        // create() hands the new item to the caller, and the tests pass it on to a Panel. If the
        // source fails to compile the result is null, and the check below reports why.
        auto* item = qobject_cast<QQuickItem*>(component.create());
        EXPECT_TRUE(item) << component.errorString().toStdString();
        return item;
    }

    // Delivers what the window system queued: activation and focus changes.
    static void settle() {
        // Handling one event can queue others, such as a panel asking for the keyboard back, so
        // several passes are made.
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
    }

    // The panel, shown and holding the keyboard.
    void showKey(Panel& panel, std::optional<QRect> below = std::nullopt) {
        panel.show(below);
        settle();
        // A failed ASSERT in a helper ends only the helper; the calling test goes on.
        ASSERT_TRUE(panel.isVisible());
        ASSERT_EQ(QGuiApplication::focusWindow(), &panel);
    }

    // Another window of the application takes the keyboard.
    void focusElsewhere() {
        other.setGeometry(0, 0, 50, 50);
        other.show();
        other.requestActivate();
        settle();
        ASSERT_EQ(QGuiApplication::focusWindow(), &other);
    }

    // Panels are locals of the test bodies, so they are gone before the engine they were built
    // with.
    QQmlEngine engine;
    QWindow other;
    // Counts only in tests that connect the panel's closed signal to it.
    int closed = 0;
};

}

// Hiding is harmless at any time, but the signal must match a real change: none before the first
// show, one for the hide, and none for hiding again.
TEST_F(PanelTest, SaysClosedOnlyWhenAVisiblePanelIsHidden) {
    Panel panel(engine, content(0, 0));
    QObject::connect(&panel, &Panel::closed, [this] { ++closed; });
    panel.orderOut();
    EXPECT_EQ(closed, 0);

    showKey(panel);
    panel.orderOut();
    settle();
    EXPECT_FALSE(panel.isVisible());
    EXPECT_EQ(closed, 1);
    panel.orderOut();
    EXPECT_EQ(closed, 1);
}

TEST_F(PanelTest, EscapeHidesThePanel) {
    Panel panel(engine, content(0, 0));
    QObject::connect(&panel, &Panel::closed, [this] { ++closed; });
    showKey(panel);
    QTest::keyClick(&panel, Qt::Key_Escape);
    settle();
    EXPECT_FALSE(panel.isVisible());
    EXPECT_EQ(closed, 1);
}

// Plain means neither sticky nor asking about a link; the next two tests cover those exceptions.
TEST_F(PanelTest, LosingTheKeyboardHidesAPlainPanel) {
    Panel panel(engine, content(0, 0));
    QObject::connect(&panel, &Panel::closed, [this] { ++closed; });
    showKey(panel);
    focusElsewhere();
    EXPECT_FALSE(panel.isVisible());
    EXPECT_EQ(closed, 1);
}

TEST_F(PanelTest, AStickyPanelDropsToTheNormalLevelAndComesBack) {
    Panel panel(engine, content(0, 0));
    QObject::connect(&panel, &Panel::closed, [this] { ++closed; });
    // Set before the panel is shown, so the first loss of focus already finds it sticky.
    panel.sticky = true;
    showKey(panel);
    EXPECT_EQ(panel.traits().level, WindowTraits::floatingLevel);

    focusElsewhere();
    EXPECT_TRUE(panel.isVisible());
    EXPECT_EQ(panel.traits().level, WindowTraits::normalLevel);
    // The recorded level and the window flag have to move together, here down and below up again.
    EXPECT_FALSE(panel.flags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(closed, 0);

    panel.requestActivate();
    settle();
    EXPECT_EQ(panel.traits().level, WindowTraits::floatingLevel);
    EXPECT_TRUE(panel.flags().testFlag(Qt::WindowStaysOnTopHint));
}

TEST_F(PanelTest, APanelAskingAboutALinkKeepsItUntilTheUserAnswers) {
    bool asking = true;
    // Captured by reference: the test changes the answer later, and the panel must ask again
    // rather than keep what it heard first.
    Panel panel(engine, content(0, 0), {.asking = [&] { return asking; }});
    QObject::connect(&panel, &Panel::closed, [this] { ++closed; });
    showKey(panel);

    // A window of ours takes the keyboard (setup appearing at the first launch): the picker takes
    // it back and stays in front.
    other.setGeometry(0, 0, 50, 50);
    // focusElsewhere() will not do here, since it asserts that the other window keeps the
    // keyboard, while here the panel must win it back.
    other.show();
    other.requestActivate();
    settle();
    EXPECT_TRUE(panel.isVisible());
    EXPECT_EQ(QGuiApplication::focusWindow(), &panel);
    EXPECT_EQ(panel.traits().level, WindowTraits::floatingLevel);

    // Another application takes it: the picker stays, in front, without the keyboard.
    QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    // Sent straight to the panel, so it sees a loss of focus with no other window of this
    // application gaining it.
    QCoreApplication::sendEvent(&panel, &out);
    settle();
    EXPECT_TRUE(panel.isVisible());
    EXPECT_EQ(panel.traits().level, WindowTraits::floatingLevel);
    EXPECT_EQ(closed, 0);

    // Answered, it is a plain panel again.
    asking = false;
    // Losing the keyboard is what hides a plain panel, so it is made active first and then loses
    // it.
    panel.requestActivate();
    settle();
    focusElsewhere();
    EXPECT_FALSE(panel.isVisible());
    EXPECT_EQ(closed, 1);
}

TEST_F(PanelTest, ItsOwnShortcutPressedInsideHidesIt) {
    // Compares the modifiers for equality, so a press with one missing or one extra is not the
    // shortcut.
    const auto isHotKey = [](const QKeyEvent& event) {
        return event.key() == Qt::Key_Space && event.modifiers() == (Qt::ControlModifier | Qt::AltModifier);
    };
    Panel panel(engine, content(0, 0), {.isHotKey = isHotKey});
    QObject::connect(&panel, &Panel::closed, [this] { ++closed; });
    showKey(panel);
    // A near miss comes first: Space with Ctrl alone must leave the panel open.
    QTest::keyClick(&panel, Qt::Key_Space, Qt::ControlModifier);
    EXPECT_TRUE(panel.isVisible());
    QTest::keyClick(&panel, Qt::Key_Space, Qt::ControlModifier | Qt::AltModifier);
    settle();
    EXPECT_FALSE(panel.isVisible());
    EXPECT_EQ(closed, 1);
}

TEST_F(PanelTest, TakesTheContentsSizeUnlessItsWidthIsZero) {
    // A width of zero makes the panel ignore the height of 300 as well and use 640 by 480.
    Panel empty(engine, content(0, 300));
    showKey(empty);
    EXPECT_EQ(empty.size(), QSize(640, 480));
    empty.orderOut();

    Panel sized(engine, content(420, 300));
    showKey(sized);
    EXPECT_EQ(sized.size(), QSize(420, 300));
    // The root item is stretched to the window, not just the window to the item.
    EXPECT_EQ(sized.content()->size(), QSizeF(420, 300));
}

TEST_F(PanelTest, FollowsTheContentsSizeWhileItShows) {
    QQuickItem* view = content(640, 480);
    Panel panel(engine, view);
    showKey(panel);
    const QPoint place = panel.position();
    // The panel grows by 80 from its bottom edge; its top left must not move, so it is not placed
    // afresh.
    view->setImplicitHeight(560);   // a banner
    settle();
    EXPECT_EQ(panel.size(), QSize(640, 560));
    EXPECT_EQ(panel.position(), place);
    EXPECT_EQ(view->size(), QSizeF(640, 560));

    // Hidden, it waits for the next show.
    panel.orderOut();
    // No signal of the change reaches the window's size yet: it stays 560 high until the next show
    // brings it to 480.
    view->setImplicitHeight(480);
    EXPECT_EQ(panel.size(), QSize(640, 560));
    showKey(panel);
    EXPECT_EQ(panel.size(), QSize(640, 480));
}

TEST_F(PanelTest, ShowingAVisiblePanelPlacesItAgain) {
    Panel panel(engine, content(200, 100));
    QObject::connect(&panel, &Panel::closed, [this] { ++closed; });
    showKey(panel, QRect(300, 0, 24, 22));
    // The button's centre is at 300 + 12 = 312, less half the panel's width of 100 gives 212. Its
    // lower edge at 22 plus a gap of 6 gives 28.
    EXPECT_EQ(panel.position(), QPoint(212, 28));

    showKey(panel, QRect(500, 10, 24, 22));
    EXPECT_EQ(panel.position(), QPoint(412, 38));
    // Moving an open panel must not pass through hiding it, or listeners would be told it had
    // closed.
    EXPECT_EQ(closed, 0);

    // Without a button: near the top of the screen under the pointer.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // Puts the pointer on the primary screen, so that the area read above is the one the panel
    // will use.
    QCursor::setPos(area.center());
    showKey(panel);
    // The 100 is half the panel's width, and its height plays no part. An area of 800 by 600 at
    // the origin would give 300, 132.
    EXPECT_EQ(panel.position(),
              QPoint(qRound(area.x() + area.width() / 2.0 - 100), qRound(area.top() + 0.22 * area.height())));
}

TEST_F(PanelTest, RecordsItsWindowTraits) {
    Panel panel(engine, content(0, 0));
    // The panel is never shown in this test, so the traits must be in place from construction.
    EXPECT_EQ(panel.traits(), (WindowTraits{3, 265, WindowTraits::SharingType::readOnly, true, false}));
    panel.setSharingType(WindowTraits::SharingType::none);
    EXPECT_EQ(panel.traits().sharingType, WindowTraits::SharingType::none);
    EXPECT_TRUE(panel.flags().testFlag(Qt::FramelessWindowHint));
}

// The panel's window is never titled on screen, but assistive applications name it by its title.
TEST_F(PanelTest, IsNamedForAssistiveApplications) {
    Panel panel(engine, content(0, 0));
    EXPECT_EQ(panel.title(), "Brevanto");
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(&panel);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->text(QAccessible::Name), "Brevanto");
}
