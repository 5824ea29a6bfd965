/*
 * Loads small pieces of QML into a scene and checks the building blocks of the settings pages: row
 * and group heights, accessible names, Tab order, controls locked by managed preferences, and the
 * switch's report that its knob is drawn. Heights can be read as soon as the QML is loaded. Names,
 * focus and drawing are checked after the window is shown and exposed. Items are found by
 * objectName, so the names in the QML and in the checks must match.
 */
#include "Interface/Settings/SettingsModel.h"
#include "Store/PrefsFixture.h"
#include "Support/Accessibility.h"
#include "Support/QmlScene.h"

#include <QTest>

#include <gtest/gtest.h>

TEST(SettingsBlocks, RowHeightsFollowTheirContent) {
    Scene scene;
    scene.window.resize(400, 400);
    scene.load(R"(Item {
        SettingsRow { objectName: "plain"; width: 400; label: "Show the toast"
            SettingSwitch { objectName: "toast"; label: "Show the toast" } }
        SettingsRow { objectName: "button"; width: 400; label: "Rules file"
            SysButton { objectName: "sys"; text: "Export…"; property int presses: 0; onClicked: presses++ } }
        SettingsRow { objectName: "long"; width: 400; label: "Clean links"
            desc: "Removes tracking parameters from every link before it opens, so that sites see less of where you came from and what you clicked."
            SettingSwitch { objectName: "clean"; label: "Clean links" } }
        SettingsRow { objectName: "missing"; width: 400; label: "Hide from screen sharing"; unavailable: true
            desc: "Hidden while shared."
            SettingSwitch { objectName: "hide"; label: "Hide from screen sharing" } }
    })");
    EXPECT_DOUBLE_EQ(scene.find("plain")->height(), 44);
    EXPECT_DOUBLE_EQ(scene.find("sys")->height(), 29.5);
    // A row is at least 44 tall and otherwise leaves 16 around its control: 29.5 + 16 is 45.5.
    EXPECT_DOUBLE_EQ(scene.find("button")->height(), 45.5);
    // The wrapped description's height depends on the font, so only growth past the minimum is
    // checked.
    EXPECT_GT(scene.find("long")->height(), 44);
    // The unavailable notice takes the place of the row's own description, not a line below it.
    EXPECT_EQ(scene.find("missing")->property("shownDesc").toString(), "Not available on Linux.");

    // Every control reachable by name: the switches by their hidden labels, the button by its title.
    scene.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&scene.window));
    QStringList named;
    for (const A11y::Item& item : A11y::items(&scene.window)) {
        if (A11y::actionable().contains(item.role))
            named << item.name;
    }
    EXPECT_EQ(named, QStringList({"Show the toast", "Export…", "Clean links", "Hide from screen sharing"}));
    // The list above would miss a control without a name only if its empty entry went unnoticed;
    // this helper reports such controls directly.
    EXPECT_EQ(unnamedControls(scene.window), QStringList());

    // Tab reaches each control; a press by name runs the button's action.
    scene.window.requestActivate();
    QStringList reached;
    // One Tab for each of the four controls. A Tab that lands nowhere adds no entry, so the
    // comparison below fails instead of crashing.
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(&scene.window, Qt::Key_Tab);
        if (QQuickItem* item = scene.window.activeFocusItem())
            reached << item->objectName();
    }
    // The switch in the unavailable row still takes its turn: the row's flag alone does not remove
    // it from the Tab order.
    EXPECT_EQ(reached, QStringList({"toast", "sys", "clean", "hide"}));
    EXPECT_TRUE(A11y::press(u"Export…", &scene.window));
    EXPECT_EQ(scene.find("sys")->property("presses").toInt(), 1);
}

TEST(SettingsBlocks, AGroupStacksTitleCardAndNote) {
    Scene scene;
    scene.load(R"(Column {
        SettingsGroup { objectName: "bare"; width: 400
            SettingsRow { label: "One"; SettingSwitch { label: "One" } }
            SettingsRow { label: "Two"; divider: true; SettingSwitch { label: "Two" } } }
        SettingsGroup { objectName: "full"; width: 400; title: "Links"; note: "Applies to every browser."
            SettingsRow { label: "One"; SettingSwitch { label: "One" } } }
        OkLine { objectName: "ok"; text: "Brevanto is the default browser" }
    })");
    // Two rows of 44: the divider on the second adds no height.
    EXPECT_DOUBLE_EQ(scene.find("bare")->implicitHeight(), 88);
    // The title's 18 and 6 above, the note's 15.125 and 6 below.
    EXPECT_DOUBLE_EQ(scene.find("full")->implicitHeight(), 18 + 6 + 44 + 6 + 15.125);
    EXPECT_DOUBLE_EQ(scene.find("ok")->implicitHeight(), 19.5);
}

// Adds nothing to the preferences fixture but a suite name of its own.
class ManagedTest : public PrefsTest {};

TEST_F(ManagedTest, AForcedKeyDisablesAndDimsItsControl) {
    // The managed value is written before Prefs is made, so it is in place from the start.
    writeManaged({{"cleanLinks", true}});
    Prefs prefs(defaults());
    SettingsModel model([] { return std::shared_ptr<const Index>(); }, prefs);
    // Declared after prefs and the model, so it is destroyed first and its QML never outlives the
    // model it points at.
    Scene scene;
    scene.window.resize(400, 200);
    // Three cases side by side: a key that is forced, one that is not, and one that is not forced
    // but whose switch is already disabled.
    scene.load(R"(Column {
        id: page
        property SettingsModel settings
        SettingsRow { width: 400; label: "Clean links"
            SettingSwitch { id: forced; objectName: "forced"; label: "Clean links"; checked: true }
            Managed { control: forced; settings: page.settings; key: "cleanLinks" } }
        SettingsRow { width: 400; label: "Show the toast"
            SettingSwitch { id: free; objectName: "free"; label: "Show the toast" }
            Managed { control: free; settings: page.settings; key: "showToast" } }
        SettingsRow { width: 400; label: "Hold to ask"
            SettingSwitch { id: off; objectName: "off"; label: "Hold to ask"; enabled: false }
            Managed { control: off; settings: page.settings; key: "holdToAsk" } }
    })");
    // Until this line the page's settings are null. The Managed items are created without a model
    // and must follow the change when it arrives.
    scene.root->setProperty("settings", QVariant::fromValue(&model));
    QQuickItem* forced = scene.find("forced");
    EXPECT_FALSE(forced->isEnabled());
    EXPECT_DOUBLE_EQ(forced->opacity(), 0.6);
    EXPECT_EQ(forced->property("tip").toString(), "Set by your organization");
    EXPECT_TRUE(forced->property("checked").toBool());
    // Calling press directly goes past mouse and keyboard, so the switch itself has to refuse
    // while disabled.
    QMetaObject::invokeMethod(forced, "press");
    EXPECT_TRUE(forced->property("checked").toBool());

    QQuickItem* free = scene.find("free");
    EXPECT_TRUE(free->isEnabled());
    EXPECT_DOUBLE_EQ(free->opacity(), 1);
    EXPECT_EQ(free->property("tip").toString(), "");
    // Managed must not enable a control that was disabled for another reason, even though its own
    // key is free.
    EXPECT_FALSE(scene.find("off")->isEnabled());
}

TEST(SettingsBlocks, ASettingSwitchReportsItsKnobDrawn) {
    Scene scene;
    scene.load(R"(SettingSwitch { objectName: "switch"; label: "Spotlight" })");
    QQuickItem* control = scene.root;
    ASSERT_TRUE(control);
    // Nothing has been rendered before the window is shown, so the flag has to start false.
    EXPECT_FALSE(control->property("knobDrawn").toBool());
    scene.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&scene.window));
    EXPECT_TRUE(QTest::qWaitFor([&] { return control->property("knobDrawn").toBool(); }, 5000));
    QMetaObject::invokeMethod(control, "press");
    // The press clears the flag before it returns. Otherwise a caller waiting for the new position
    // could take the previous drawing for it.
    EXPECT_FALSE(control->property("knobDrawn").toBool());
    EXPECT_TRUE(QTest::qWaitFor([&] { return control->property("knobDrawn").toBool(); }, 5000));
}
