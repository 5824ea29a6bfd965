/*
 * Loads small QML scenes and checks the controls in them from three sides: the accessibility tree,
 * the keyboard and the rendered picture. Most fixture tests share one column of controls whose
 * handlers append a word to the root's log, so a test acts by name or by key and then compares the
 * log, which also proves the order and that nothing ran twice. The later tests build scenes of
 * their own, for depth, scrolling, disabled state and drawing. Each scene is rendered once before
 * it is examined, and a snapshot of the tree has to be taken again after a property changes.
 */
#include "Interface/Controls/A11y.h"
#include "Interface/Controls/AccessibleItems.h"
#include "Interface/Controls/Render.h"
#include "Support/Accessibility.h"
#include "Support/QmlScene.h"

#include <QAccessible>
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace {

// Every control of the library once; each action writes its name into `log`.
const char* everyControl = R"(Column {
    id: root
    property string log
    ActionButton { objectName: "button"; text: "Save"; onClicked: root.log += "button;" }
    FooterLink { objectName: "link"; title: "Learn more"; onClicked: root.log += "link;" }
    IconButton { objectName: "icon"; iconName: "gear"; tip: "Settings"; onClicked: root.log += "icon;" }
    CheckButton { objectName: "check"; text: "Show colours"; onToggled: root.log += "check;" }
    SwitchButton { objectName: "switch"; text: "Routing"; onToggled: root.log += "switch;" }
    MenuButton {
        objectName: "menu"; text: "More"
        MenuEntry { text: "Quit"; onTriggered: root.log += "quit;" }
    }
    InputField { objectName: "field"; placeholder: "Search profiles"; width: 160 }
    Clickable {
        objectName: "row"
        selected: true
        onClicked: root.log += "row;"
        contentItem: Row {
            spacing: 4
            Avatar { size: 20; font: 10 }
            PlainLabel { text: "Work" }
            Badge { status: "open now" }
        }
    }
    Heading { objectName: "heading"; text: "Profiles"; dotSize: 6; dot: "red" }
})";

const Appearance light{};

// A fresh scene for each test: the log starts empty, and a control toggled, disabled or deselected
// in one test is back to its first state in the next.
class ControlsTest : public ::testing::Test {
protected:
    // A failed assertion here is fatal, so the test body is skipped instead of running on a scene
    // that did not load. The picture is only checked for being there.
    void SetUp() override {
        scene.window.resize(240, 400);
        ASSERT_TRUE(scene.load(QString::fromUtf8(everyControl)));
        ASSERT_FALSE(Render::grab(scene.window, light).isNull());
    }

    QString log() const { return scene.root->property("log").toString(); }

    // Gives the first item of exactly this name, or null when there is none. The pointer goes into
    // the caller's vector, so that vector has to outlive it; a temporary one lasts only to the end
    // of its statement.
    const A11y::Item* named(const std::vector<A11y::Item>& items, const QString& name) {
        for (const A11y::Item& item : items)
            if (item.name == name)
                return &item;
        return nullptr;
    }

    Scene scene;
};

}

TEST_F(ControlsTest, EveryControlHasItsRoleAndName) {
    const std::vector<A11y::Item> items = A11y::items(&scene.window);
    const struct {
        const char* name;
        const char* role;
        const char* subrole;
    } cases[] = {
        {"Save", "AXButton", ""},
        {"Learn more", "AXButton", ""},
        {"Settings", "AXButton", ""},
        {"Show colours", "AXCheckBox", ""},
        {"Routing", "AXCheckBox", "AXSwitch"},
        {"More", "AXMenuButton", ""},
        {"Search profiles", "AXTextField", ""},
        {"Profiles", "AXHeading", ""},
    };
    for (const auto& c : cases) {
        const A11y::Item* item = named(items, QString::fromUtf8(c.name));
        ASSERT_TRUE(item) << c.name;
        EXPECT_EQ(item->role, c.role) << c.name;
        EXPECT_EQ(item->subrole, c.subrole) << c.name;
        // A path starts with a slash, so section 0 is empty and section 1 is the outermost
        // ancestor: "/AXWindow/AXGroup" gives "AXWindow".
        EXPECT_EQ(item->path.section(u'/', 1, 1), "AXWindow") << c.name;
    }
    EXPECT_EQ(unnamedControls(scene.window), QStringList());

    // A heading of a dot and a text is one element: its text is not read again.
    int profiles = 0;
    // The comparison adds 0 or 1, so this counts the elements of that name, where a lookup by name
    // would stop at the first and hide a second.
    for (const A11y::Item& item : items)
        profiles += item.name == "Profiles";
    EXPECT_EQ(profiles, 1);
}

TEST_F(ControlsTest, AClickableRowIsOneSelectedButtonOfItsPartsNames) {
    const std::vector<A11y::Item> items = A11y::items(&scene.window);
    // The row sets no name itself: its label's "Work" and its badge's "open now" are joined with a
    // comma, and the avatar adds nothing.
    const A11y::Item* row = named(items, "Work, open now");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->role, "AXButton");
    EXPECT_TRUE(row->object->state().selected);
    EXPECT_TRUE(row->object->state().selectable);
    EXPECT_EQ(named(items, "Work"), nullptr) << "its parts are not elements of their own";
    // A path holds an element's ancestors but not its own role, so the buttons themselves pass and
    // only something nested inside a button would fail.
    for (const A11y::Item& item : items)
        EXPECT_FALSE(item.path.contains(u"/AXButton")) << item.name.toStdString();

    EXPECT_TRUE(A11y::press(u"Work, open now", &scene.window));
    EXPECT_EQ(log(), "row;");
    scene.find("row")->setProperty("selected", false);
    EXPECT_FALSE(named(A11y::items(&scene.window), "Work, open now")->object->state().selected);
}

TEST_F(ControlsTest, PressingByNameRunsEachControlsAction) {
    for (const char* name : {"Save", "Learn more", "Settings", "Show colours", "Routing"})
        EXPECT_TRUE(A11y::press(QString::fromUtf8(name), &scene.window)) << name;
    // One entry for each press, in the order of the names above; a control that acted twice would
    // show here as a repeated word.
    EXPECT_EQ(log(), "button;link;icon;check;switch;");
    EXPECT_TRUE(scene.find("check")->property("checked").toBool());
    EXPECT_TRUE(scene.find("switch")->property("checked").toBool());

    QObject* menu = scene.find("menu")->property("menu").value<QObject*>();
    ASSERT_TRUE(menu);
    EXPECT_FALSE(menu->property("visible").toBool());
    EXPECT_TRUE(A11y::press(u"More", &scene.window));
    // Only the menu is opened. Its entry is not triggered, so "quit;" stays out of the log
    // compared below.
    EXPECT_TRUE(menu->property("visible").toBool()) << "pressing the menu button opens its menu";
    QMetaObject::invokeMethod(menu, "close");

    // Names match exactly; a name nobody has presses nothing.
    EXPECT_FALSE(A11y::press(u"save", &scene.window));
    EXPECT_FALSE(A11y::press(u"Profiles", &scene.window)) << "a heading is not a control";
    scene.find("button")->setProperty("enabled", false);
    // True means that a control of this name was found, not that it acted; the unchanged log below
    // is what shows the press had no effect.
    EXPECT_TRUE(A11y::press(u"Save", &scene.window));
    EXPECT_EQ(log(), "button;link;icon;check;switch;") << "a disabled button does nothing";
}

TEST_F(ControlsTest, TabReachesEveryControlAndSpaceOrReturnPressesIt) {
    scene.window.requestActivate();
    QStringList reached;
    // Ten presses for eight stops: the extra two show that focus reaches nothing new afterwards,
    // as names already seen are not added again.
    for (int i = 0; i < 10; ++i) {
        QTest::keyClick(&scene.window, Qt::Key_Tab);
        // Focus may rest on an inner item without an object name, so the walk climbs to the
        // nearest named ancestor and counts that as the control reached.
        for (QQuickItem* item = scene.window.activeFocusItem(); item; item = item->parentItem()) {
            if (!item->objectName().isEmpty()) {
                if (!reached.contains(item->objectName()))
                    reached.append(item->objectName());
                break;
            }
        }
    }
    // The order is that of the column. The heading is missing because it takes no keyboard focus.
    EXPECT_EQ(reached, QStringList({"button", "link", "icon", "check", "switch", "menu", "field", "row"}));

    scene.find("button")->forceActiveFocus();
    QTest::keyClick(&scene.window, Qt::Key_Space);
    QTest::keyClick(&scene.window, Qt::Key_Return);
    scene.find("row")->forceActiveFocus();
    QTest::keyClick(&scene.window, Qt::Key_Return);
    QTest::keyClick(&scene.window, Qt::Key_Space);
    scene.find("check")->forceActiveFocus();
    QTest::keyClick(&scene.window, Qt::Key_Return);
    // Each key press adds exactly one entry: two for the button, two for the row with the keys in
    // the other order, and one for the check box.
    EXPECT_EQ(log(), "button;button;row;row;check;");
}

TEST(Controls, TheCheckFindsANamelessButton) {
    Scene scene;
    scene.load(R"(Item {
        ActionButton { text: "Done" }
        ActionButton { x: 12; y: 40 }
    })");
    ASSERT_FALSE(Render::grab(scene.window, light).isNull());
    // The named button is not reported. The other one is identified by role and position, which
    // here are the x and y it was given.
    EXPECT_EQ(unnamedControls(scene.window), QStringList({"unnamed AXButton at (12, 40)"}));
}

TEST(Controls, TheWalkListsEachElementOnceAndStopsSixtyLevelsDown) {
    // Nested items, 70 deep, with a named button at the bottom.
    QString qml = QStringLiteral("ActionButton { text: \"Deep\" }");
    // Each pass wraps the text so far in one more Item, so the button ends up below 70 groups. The
    // grouping role makes each Item an element; without it the plain Items would add no levels to
    // the walk.
    for (int i = 0; i < 70; ++i)
        qml = QStringLiteral("Item { width: 10; height: 10; Accessible.role: Accessible.Grouping; %1 }").arg(qml);
    Scene scene;
    scene.load(qml);
    ASSERT_FALSE(Render::grab(scene.window, light).isNull());
    const std::vector<A11y::Item> items = A11y::items(&scene.window);
    EXPECT_EQ(items.front().role, "AXWindow");
    EXPECT_EQ(items.front().path, "");
    // The window is level 1 and the groups fill levels 2 to 60. The 11 innermost groups and the
    // button, at level 72, are left out.
    EXPECT_EQ(items.size(), 60u) << "the window and 59 levels below it";
    EXPECT_EQ(items[1].path, "/AXWindow");
    EXPECT_EQ(items[2].path, "/AXWindow/AXGroup");
    // The button has a name and is enabled, but lies deeper than the search goes, so pressing by
    // name does not find it.
    EXPECT_FALSE(A11y::press(u"Deep", &scene.window));
}

// A scrolling area's scroll bar is drawn, and there for assistive applications under its name,
// only while the content is taller than the view: the views of each scrolling pane (the settings
// pane up to its cap, General's profiles, the extension overview, setup's extension list, the
// learned picks) with content below, at and beyond them.
TEST(Controls, AnAreasScrollBarShowsOnlyWhenItsContentIsTaller) {
    // The cases sit close to the limit: 696.4 in a view of 696 shows no bar, so a fraction of a
    // pixel does not count as overflow, while 321 in 320, one whole pixel more, does.
    const struct {
        const char* pane;
        double view;
        double content;
        bool shown;
    } cases[] = {
        {"settings pane", 696, 480, false},          {"settings pane", 696, 696, false},
        {"settings pane", 696, 696.4, false},        {"settings pane", 696, 1100, true},
        {"General's profiles", 190, 88, false},      {"General's profiles", 190, 264, true},
        {"extension overview", 320, 320, false},     {"extension overview", 320, 321, true},
        {"setup's extension list", 300, 120, false}, {"setup's extension list", 300, 420, true},
        {"learned picks", 372, 372, false},          {"learned picks", 372, 744, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(
            QStringLiteral("%1: %2 in %3").arg(QLatin1String(c.pane)).arg(c.content).arg(c.view).toStdString());
        Scene scene;
        // Tall enough for the largest view, 696, to fit in the window whole.
        scene.window.resize(240, 800);
        ASSERT_TRUE(scene.load(QStringLiteral(R"(Flickable {
            width: 240; height: %1; contentWidth: width; contentHeight: %2; clip: true
            ScrollBar.vertical: AreaScrollBar { objectName: "bar"; name: "%3" }
            Item { width: 240; height: %2 }
        })")
                                   .arg(c.view)
                                   .arg(c.content)
                                   .arg(QLatin1String(c.pane))));
        ASSERT_FALSE(Render::grab(scene.window, light).isNull());
        auto* bar = scene.root->findChild<QQuickItem*>(QStringLiteral("bar"));
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->isVisible(), c.shown);
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(bar);
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(element->text(QAccessible::Name), QLatin1String(c.pane));
        // The element exists and keeps its name even while the bar is hidden; what changes for
        // assistive applications is its invisible state.
        EXPECT_EQ(element->state().invisible, !c.shown);
    }
}

// What is drawn disabled is reported disabled to assistive applications, a control inside a
// disabled row too, and enabled again with it.
TEST(Controls, ADisabledControlIsReportedDisabled) {
    AccessibleItems::install();
    Scene scene;
    ASSERT_TRUE(scene.load(R"(Column {
        ActionButton { objectName: "save"; text: "Save"; enabled: false }
        Row {
            objectName: "row"
            enabled: false
            CheckButton { objectName: "check"; text: "Show colours" }
        }
        ActionButton { objectName: "done"; text: "Done" }
    })"));
    ASSERT_FALSE(Render::grab(scene.window, light).isNull());
    // Gives no value when the item or its element is missing. That equals neither true nor false,
    // so a missing control fails the comparison instead of passing as enabled.
    const auto state = [&](const char* name) {
        auto* item = scene.root->findChild<QQuickItem*>(QLatin1String(name));
        QAccessibleInterface* element = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
        return element ? std::optional<bool>(element->state().disabled) : std::nullopt;
    };
    EXPECT_EQ(state("save"), true);
    // The check box sets nothing itself; it takes the disabled state from its row, and enabling
    // the row alone brings it back below.
    EXPECT_EQ(state("check"), true);
    EXPECT_EQ(state("done"), false);
    scene.root->findChild<QQuickItem*>(QStringLiteral("save"))->setEnabled(true);
    scene.root->findChild<QQuickItem*>(QStringLiteral("row"))->setEnabled(true);
    EXPECT_EQ(state("save"), false);
    EXPECT_EQ(state("check"), false);
}

// A pop-up button (the profile order, the colours, a rule's profile or app) draws a chevron at its
// right end in its text's colour, light and dark, so it does not pass for a push button.
TEST(Controls, APopUpButtonDrawsItsChevron) {
    for (const bool isDark : {false, true}) {
        SCOPED_TRACE(isDark ? "dark" : "light");
        Appearance appearance;
        appearance.dark = isDark;
        Scene scene;
        ASSERT_TRUE(scene.load(R"(MenuButton { objectName: "menu"; text: "A"; width: 140 })"));
        const QImage image = Render::grab(scene.window, appearance);
        ASSERT_FALSE(image.isNull());
        // Picture pixels for each unit of the scene, as the picture may be denser: 280 pixels over
        // a width of 140 give 2, and the point (70, 14) is then read at (140, 28).
        const double scale = double(image.width()) / scene.root->width();
        const auto at = [&](double x, double y) { return image.pixelColor(int(x * scale), int(y * scale)); };
        // The face's own colour, away from the text, the edge and the chevron.
        const QColor face = at(70, 14);
        int strokes = 0;
        // Samples a 12 by 12 square near the right end in half steps, 576 points in all. At scale
        // 2 each point is a pixel of its own; at scale 1 four points fall on the same pixel, which
        // is then counted four times.
        for (double y = 8; y < 20; y += 0.5) {
            for (double x = 140 - 20; x < 140 - 8; x += 0.5) {
                const QColor pixel = at(x, y);
                // The largest difference on any one channel, taken without its sign, so a light
                // chevron on a dark face counts the same as a dark one on a light face.
                const int fromFace =
                    std::max({std::abs(pixel.red() - face.red()), std::abs(pixel.green() - face.green()),
                              std::abs(pixel.blue() - face.blue())});
                if (fromFace > 60)
                    ++strokes;
            }
        }
        EXPECT_GT(strokes, 8) << "no chevron drawn at the right end; face " << face.name().toStdString();
    }
}
