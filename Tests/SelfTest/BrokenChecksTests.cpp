// Each check of the self-test fails when what it checks is broken: a fake or a changed input in
// place of the working thing, and the check's line says FAIL.

#include "BrowserData/Profile.h"
#include "Platform/GlobalKeys.h"
#include "SelfTest/Families.h"
#include "SelfTest/Ideas.h"
#include "SelfTest/Redesign.h"
#include "SelfTest/SelfTest.h"
#include "Shell/EditMenu.h"
#include "Shell/HotKey.h"
#include "Shell/Shortcuts.h"
#include "Support/PrintedChecks.h"
#include "Support/QmlScene.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QImage>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

#include <array>

namespace {

// Whether the only line printed is a passing one for the name, or a failing one.
bool passed(const Printed& printed, const QString& name) {
    // Only the start is compared, so a detail printed after the name does not matter. A second
    // line, such as that of a wait that ran out, makes both this and failed false.
    return printed.lines.size() == 1 && printed.lines[0].startsWith("ok    " + name);
}
bool failed(const Printed& printed, const QString& name) {
    return printed.lines.size() == 1 && printed.lines[0].startsWith("FAIL  " + name);
}

}

TEST(SelfTestWaits, AWaitThatRunsOutSaysWhatItWaitedFor) {
    {
        Printed printed;
        bool ready = false;
        // The timer fires only while events are handled, so the flag turns true only if waitFor
        // keeps the event loop running. A wait that succeeds prints nothing.
        QTimer::singleShot(30, [&] { ready = true; });
        EXPECT_TRUE(SelfTest::waitFor(
            "the view", [&] { return ready; }, 2));
        EXPECT_TRUE(printed.lines.isEmpty());
    }
    {
        Printed printed;
        EXPECT_FALSE(SelfTest::waitFor(
            "the settings window to show", [] { return false; }, 0.05));
        // The failed wait is printed like a check whose detail is empty, hence the colon and space
        // at the end. It counts as one failure and becomes the last check, without the FAIL prefix
        // or the detail.
        EXPECT_EQ(printed.lines, QStringList{"FAIL  waited 0.05 s for the settings window to show: "});
        EXPECT_EQ(SelfTest::failures, 1);
        EXPECT_EQ(SelfTest::lastCheck(), "waited 0.05 s for the settings window to show");
    }
}

// A window that is shown draws a frame asked for after the call; one that is not never does,
// and the line says what was awaited.
TEST(SelfTestWaits, DrawnSeesAFrameOrSaysThatNoneCame) {
    Scene scene;
    ASSERT_TRUE(scene.load("Rectangle { width: 40; height: 40; color: \"blue\" }"));
    {
        Printed printed;
        scene.window.show();
        EXPECT_TRUE(SelfTest::drawn(scene.window, "the scene to be drawn"));
        // Nothing changed since: a second frame is drawn all the same.
        EXPECT_TRUE(SelfTest::drawn(scene.window, "the scene to be drawn again"));
        EXPECT_TRUE(printed.lines.isEmpty()) << printed.lines.join('\n').toStdString();
    }
    {
        Printed printed;
        scene.window.hide();
        // This wait is meant to run out, so it gets a short limit of its own.
        EXPECT_FALSE(SelfTest::drawn(scene.window, "the hidden scene to be drawn", 0.2));
        EXPECT_EQ(printed.lines, QStringList{"FAIL  waited 0.2 s for the hidden scene to be drawn: "});
    }
}

// A picture is taken once what changed it has run its course: a colour that eases over 0.3 s is
// read at its end, not on the way.
TEST(SelfTestWaits, PixelsWaitForTheWindowToKeepStill) {
    Scene scene;
    ASSERT_TRUE(scene.load(R"(Rectangle {
        width: 40; height: 40; color: "red"
        Behavior on color { ColorAnimation { duration: 300 } }
    })"));
    scene.window.show();
    ASSERT_TRUE(SelfTest::drawn(scene.window, "the scene"));
    // The Behavior turns this into a 300 ms animation, so at this point the rectangle is still red
    // and a picture taken at once would show red or a mixture.
    scene.root->setProperty("color", QColor("blue"));
    const QImage picture = QImage::fromData(SelfTest::pixels(scene.window), "PNG");
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.pixelColor(20, 20), QColor("blue"));
}

TEST(SelfTestWindows, AClickFindsItsItemByName) {
    Scene scene;
    scene.load(R"(Item {
        width: 240; height: 160
        property point at: Qt.point(-1, -1)
        MouseArea {
            objectName: "target"; x: 100; y: 50; width: 40; height: 20
            onClicked: (mouse) => parent.at = Qt.point(x + mouse.x, y + mouse.y)
        }
        MouseArea { objectName: "hidden"; visible: false; width: 10; height: 10 }
    })");
    ASSERT_TRUE(scene.root);
    scene.window.show();
    EXPECT_TRUE(SelfTest::click(scene.window, "target"));
    // The click lands in the middle of the item: 100 + 40 / 2 = 120 and 50 + 20 / 2 = 60 in the
    // scene's coordinates.
    EXPECT_EQ(scene.root->property("at").toPointF(), QPointF(120, 60));
    // An item that exists but is not visible is refused just like a name nobody has, so a check
    // cannot pass on something the user could not click.
    EXPECT_FALSE(SelfTest::click(scene.window, "hidden"));
    EXPECT_FALSE(SelfTest::click(scene.window, "missing"));
}

namespace {

// A window whose close drops its view, as the settings window's does.
class DroppingWindow : public QQuickWindow {
public:
    // Turns null by itself once the item is deleted, so a second close does not touch a freed
    // view.
    QPointer<QQuickItem> view;

protected:
    bool event(QEvent* event) override {
        // deleteLater frees the view only when the event loop gets to it, so the check has to let
        // events run after the close before it judges.
        if (event->type() == QEvent::Close && view)
            view->deleteLater();
        return QQuickWindow::event(event);
    }
};

}

TEST(SelfTestBrokenChecks, SettingsClosedFailsWhileItsViewOutlivesTheClose) {
    const QString name = "settings closed frees its views";
    {
        Printed printed;
        DroppingWindow window;
        window.view = new QQuickItem(window.contentItem());
        window.show();
        SelfTest::closedFreesViewsCheck(window, window.view);
        EXPECT_TRUE(passed(printed, name)) << printed.lines.join('\n').toStdString();
    }
    {
        // A close that keeps the view (a timer or an observer holding it).
        Printed printed;
        QQuickWindow window;
        // The item belongs to the window's content item and is freed with the window at the end of
        // the block, too late for the check.
        QPointer<QQuickItem> view = new QQuickItem(window.contentItem());
        window.show();
        SelfTest::closedFreesViewsCheck(window, view);
        EXPECT_TRUE(failed(printed, name)) << printed.lines.join('\n').toStdString();
    }
}

TEST(SelfTestBrokenChecks, OverFullScreenReadsTheWindowsFlags) {
    // takesKeyboard is what the check is told to expect, not something set on the window. Each
    // failing row differs from a passing one by a single flag: the third lacks staying on top, the
    // fourth lacks the refusal of focus.
    const struct {
        Qt::WindowFlags flags;
        bool takesKeyboard;
        bool ok;
    } cases[] = {
        {Qt::Tool | Qt::WindowStaysOnTopHint, true, true},
        {Qt::ToolTip | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus, false, true},
        {Qt::Tool, true, false},                                  // a panel under other windows
        {Qt::ToolTip | Qt::WindowStaysOnTopHint, false, false},   // a toast that takes the keyboard
    };
    for (const auto& c : cases) {
        Printed printed;
        QWindow window;
        window.setFlags(c.flags);
        SelfTest::overFullScreenCheck("toast shows over full-screen apps", window, c.takesKeyboard);
        EXPECT_EQ(c.ok ? passed(printed, "toast shows over full-screen apps")
                       : failed(printed, "toast shows over full-screen apps"),
                  true)
            << printed.lines.join('\n').toStdString();
    }
}

TEST(SelfTestBrokenChecks, TheShortcutsListFailsOnAProfileMissingOrNamedOtherwise) {
    const BrowserPtr browser = Browser::make("Chrome", "com.google.Chrome", "", Family::chromium, "/x");
    browser->setProfiles(
        {{"Default", "Work", "ann@corp.example", {}, {}, {}, {}}, {"Profile 1", "Home", "", {}, {}, {}, {}}});
    const std::vector<ProfilePtr> profiles = browser->profiles();
    std::vector<ProfileEntity> all;
    for (const ProfilePtr& profile : profiles)
        all.emplace_back(*profile);
    // The second entry has the right name and browser but "Home" as its key instead of the
    // profile's own. The count is therefore right, and only a comparison by key finds the fault.
    const std::vector<ProfileEntity> byName{all[0], ProfileEntity("Home", "Home", "Chrome", "")};

    // The first list is what is offered, the second what a lookup by key finds again.
    EXPECT_EQ(SelfTest::shortcutListProblem(all, all, profiles), "");
    // Home is missing from both lists, yet only the offer is reported, followed by the count, 1
    // for 2 profiles. The lookup is named only when the offer is in order, as in the case that
    // offers both and finds one.
    EXPECT_EQ(SelfTest::shortcutListProblem({all[0]}, {all[0]}, profiles),
              "Chrome · Home offered 0 times by its key; 1 offered for 2 profiles");
    EXPECT_EQ(SelfTest::shortcutListProblem(byName, {all[0]}, profiles), "Chrome · Home offered 0 times by its key");
    EXPECT_EQ(SelfTest::shortcutListProblem(all, {all[0]}, profiles), "Chrome · Home not found again by its key");
    EXPECT_EQ(SelfTest::shortcutListProblem({}, {}, {}), "no profiles");
}

TEST(SelfTestBrokenChecks, TheEditKeysMustCutCopyAndPasteInTheField) {
    // The keys work through menu items, so these have to be there before the check presses them.
    EditMenu::install();
    const QString name = "⌘X, ⌘C, ⌘V have menu items";
    for (const bool readOnly : {false, true}) {
        Printed printed;
        Scene scene;
        scene.load(QString(R"(Item {
            width: 240; height: 160
            TextField { objectName: "field"; width: 200; text: "github"; focus: true; readOnly: %1 }
        })")
                       .arg(readOnly ? "true" : "false"));
        ASSERT_TRUE(scene.root);
        scene.window.show();
        scene.window.requestActivate();
        // The keys go to the item that has the focus, and the window must be shown and asked to be
        // active before a field can really hold it.
        scene.find("field")->forceActiveFocus();
        SelfTest::editKeysCheck(scene.window);
        // A field that cannot be changed copies, but cuts and pastes nothing.
        EXPECT_TRUE(readOnly ? failed(printed, name) : passed(printed, name)) << printed.lines.join('\n').toStdString();
    }
    {
        Printed printed;
        Scene scene;
        scene.load("Item { width: 240; height: 160 }");
        scene.window.show();
        SelfTest::editKeysCheck(scene.window);
        // The exact line is compared here, because a missing field must be told apart from keys
        // that do nothing.
        EXPECT_EQ(printed.lines, QStringList{"FAIL  " + name + ": search field not focused"});
    }
    // The clipboard is shared by the whole test process, so what the keys copied is dropped before
    // another test looks at it.
    QGuiApplication::clipboard()->clear();
}

namespace {

// A desktop that lets one combination be held twice, as no real one does.
class AcceptingKeys : public GlobalKeys::System {
public:
    // Answering true means the combination was granted. The check relies on the second request
    // being refused, so this system gives it nothing to flag.
    bool add(quint32, quint32, quint32, quint32) override { return true; }
    void remove(quint32) override {}
    void setPressed(GlobalKeys::Pressed) override {}
};

}

TEST(SelfTestBrokenChecks, AShortcutUsedTwiceFailsWhenTheSecondIsTaken) {
    const QString name = "a shortcut used twice is flagged";
    for (const bool refusing : {true, false}) {
        Printed printed;
        GlobalKeys::setForTesting(refusing ? SelfTest::keyRegistry() : std::make_shared<AcceptingKeys>());
        {
            // The hot keys live in a scope of their own, so they are destroyed while the registry
            // they were made under is still in place.
            std::vector<std::shared_ptr<HotKey>> keep;
            SelfTest::usedTwiceCheck(keep);
        }
        GlobalKeys::setForTesting();
        EXPECT_TRUE(refusing ? passed(printed, name) : failed(printed, name)) << printed.lines.join('\n').toStdString();
    }
}

TEST(SelfTestBrokenChecks, AMenuIsReadOnlyWhileItIsOpen) {
    Scene scene;
    scene.load(R"(Item {
        width: 240; height: 160
        Menu {
            objectName: "menu"
            MenuItem { text: "Refresh Profiles" }
            MenuItem { text: "Quit Brevanto" }
        }
    })");
    ASSERT_TRUE(scene.root);
    scene.window.show();
    QObject* menu = scene.root->findChild<QObject*>("menu");
    ASSERT_TRUE(menu);
    // A closed menu gives no titles although its items exist, so titles that come back prove that
    // the menu is open.
    EXPECT_EQ(SelfTest::openMenuTitles(menu), QStringList());
    QMetaObject::invokeMethod(menu, "open");
    // opened turns true only after an enter transition has finished, so reading straight after the
    // call could be too early.
    SelfTest::waitUntil([&] { return menu->property("opened").toBool(); }, 2);
    EXPECT_EQ(SelfTest::openMenuTitles(menu), QStringList({"Refresh Profiles", "Quit Brevanto"}));
}
