/*
 * Checks the status menu both as a list of items and as a filled QMenu, then its palette, the Edit
 * menu and the accessibility of an open menu. Both forms of the status menu are turned into the
 * same lines of text, so one expected list serves for both. The routing state lives in Prefs:
 * make() reads it, the menu's switch changes it through the target, and the next make() shows the
 * result.
 */
#include "Platform/DisplayOptions.h"
#include "Platform/UserDefaults.h"
#include "Shell/EditMenu.h"
#include "Shell/MenuAccessibility.h"
#include "Shell/StatusMenu.h"
#include "Store/Prefs.h"
#include "Support/TestHome.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// "title | key | enabled" for each line, "-" for a separator.
QStringList lines(const QList<StatusMenu::Item>& items) {
    QStringList out;
    for (const auto& item : items)
        out << (item.title.isEmpty()
                    ? QStringLiteral("-")
                    : item.title + " | " + item.key.toString() + " | " + (item.enabled ? "on" : "off"));
    return out;
}

// Writes a real menu in the same form as the item list above, taking separators from the action
// itself rather than from an empty title. Shortcuts are written in Qt's portable form, so the
// expected texts say Ctrl on every platform.
QStringList lines(const QMenu& menu) {
    QStringList out;
    for (const QAction* action : menu.actions())
        out << (action->isSeparator() ? QStringLiteral("-")
                                      : action->text() + " | " + action->shortcut().toString() + " | "
                        + (action->isEnabled() ? "on" : "off"));
    return out;
}

// Stands in for the application behind the menu. The routing switch really changes the
// preferences, so a test can build the next menu from them; the two open commands only leave their
// names in calls, in the order they came.
class Delegate : public StatusMenu::Target {
public:
    explicit Delegate(Prefs& prefs) : prefs_(prefs) {}
    void menuToggleRouting() override { prefs_.setRoutingOff(!prefs_.routingOff()); }
    void menuOpenPanel() override { calls << "panel"; }
    void menuOpenSettings() override { calls << "settings"; }
    QStringList calls;

private:
    // Held by reference, so the preferences must outlive the delegate.
    Prefs& prefs_;
};

class StatusMenuTest : public ::testing::Test {
protected:
    void SetUp() override { DisplayOptions::setForTesting(); }
    void TearDown() override { DisplayOptions::setForTesting(); }

    // Must stay declared before prefs, whose initializer uses its path; members are built in the
    // order of declaration.
    TestHome home;
    Prefs prefs{std::make_shared<UserDefaults>("com.quorvel.brevanto.menu", home.path())};
};

const QStringList routingOn = {
    "Routing is on: links go to the right profile |  | off",
    "Turn Routing Off |  | on",
    "-",
    "Open Panel |  | on",
    "Settings… | Ctrl+, | on",
    "-",
    "Quit Brevanto | Ctrl+Q | on",
};

}

TEST_F(StatusMenuTest, ShowsTheRoutingSwitchAsItIsNow) {
    prefs.setRoutingOff(false);
    EXPECT_EQ(lines(StatusMenu::make(prefs)), routingOn);

    prefs.setRoutingOff(true);
    // Only the status line and the switch may differ between the two states; the other five lines
    // are taken over unchanged.
    QStringList off = routingOn;
    off[0] = "Routing is off: links open in your browser as they are |  | off";
    off[1] = "Turn Routing On |  | on";
    EXPECT_EQ(lines(StatusMenu::make(prefs)), off);
}

TEST_F(StatusMenuTest, FillsAMenuWhoseLinesReachTheTarget) {
    // Starts with routing off, so triggering the switch must turn it on, which also gives the
    // second menu its expected texts.
    prefs.setRoutingOff(true);
    Delegate delegate(prefs);
    QMenu menu;
    StatusMenu::fill(menu, StatusMenu::make(prefs), delegate);
    // Fatal on purpose, because the next lines index into the list.
    ASSERT_EQ(menu.actions().size(), 7);
    menu.actions()[1]->trigger();
    menu.actions()[3]->trigger();
    menu.actions()[4]->trigger();
    EXPECT_FALSE(prefs.routingOff());
    EXPECT_EQ(delegate.calls, QStringList({"panel", "settings"}));

    // The next pop-up is a new menu with the routing-on texts.
    QMenu next;
    StatusMenu::fill(next, StatusMenu::make(prefs), delegate);
    EXPECT_EQ(lines(next), routingOn);
}

// The menu takes the colours of the appearance the windows follow.
TEST(StatusMenuPalette, FollowsTheAppearanceTheWindowsFollow) {
    for (const bool dark : {false, true}) {
        const QPalette palette = StatusMenu::palette(dark);
        // For dark, the background must lie below 0.5 and the text above it; for light, both
        // comparisons must come out false.
        EXPECT_EQ(palette.color(QPalette::Window).lightnessF() < 0.5, dark) << dark;
        EXPECT_EQ(palette.color(QPalette::WindowText).lightnessF() > 0.5, dark) << dark;
    }
}

// Whatever stood before (the delegate's tests install the menu earlier when the whole program runs
// in one process), install leaves the Edit menu alone, and a second install changes nothing.
TEST(EditMenu, InstallsAMainMenuOfTheEditMenuAlone) {
    EditMenu::install();
    const QList<EditMenu::Menu> menus = EditMenu::mainMenu();
    ASSERT_EQ(menus.size(), 1);
    EXPECT_EQ(menus[0].title, "Edit");
    QStringList items;
    for (const auto& item : menus[0].items)
        items << (item.title.isEmpty() ? QStringLiteral("-") : item.title + " | " + item.key.toString());
    EXPECT_EQ(items,
              QStringList({"Undo | Ctrl+Z", "Redo | Ctrl+Shift+Z", "-", "Cut | Ctrl+X", "Copy | Ctrl+C",
                           "Paste | Ctrl+V", "Select All | Ctrl+A"}));
    EditMenu::install();
    // Compares with the list read before the second install, so a doubled menu or item would show
    // up.
    EXPECT_EQ(EditMenu::mainMenu(), menus);
}

// A menu that no window holds (the tray icon's) is among the application's children for assistive
// applications while it shows, with its lines, and gone once it closes.
TEST(MenuAccessibility, AnOpenMenuIsAChildOfTheApplication) {
    MenuAccessibility::install();
    QAccessibleInterface* application = QAccessible::queryAccessibleInterface(qApp);
    ASSERT_NE(application, nullptr);
    // Earlier tests may have left windows behind, so the count is taken first and the rest is
    // relative to it.
    const int windows = application->childCount();
    QMenu menu;
    menu.setAccessibleName(QStringLiteral("Brevanto"));
    menu.addAction(QStringLiteral("Settings…"));
    menu.popup(QPoint(10, 10));
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu.isVisible(); }));
    ASSERT_EQ(application->childCount(), windows + 1);
    // The menu comes after the existing children, so its index equals the old count and theirs do
    // not move.
    QAccessibleInterface* shown = application->child(windows);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->object(), &menu);
    // indexOfChild() has to be the inverse of child() for the added menu as well.
    EXPECT_EQ(application->indexOfChild(shown), windows);
    EXPECT_EQ(shown->text(QAccessible::Name), "Brevanto");
    ASSERT_EQ(shown->childCount(), 1);
    EXPECT_EQ(shown->child(0)->text(QAccessible::Name), "Settings…");
    menu.hide();
    EXPECT_EQ(application->childCount(), windows);
}
