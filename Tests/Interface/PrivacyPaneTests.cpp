/*
 * Puts the privacy pane in a real window and checks that both its boxes stay disabled and unticked
 * here, whatever the preferences hold. SetUp makes the preferences and a settings model over them;
 * a test that needs a managed value writes it and calls remake, and only then load, which shows
 * the pane and hands it the model. Presses go through the accessibility layer, and the tests then
 * compare what the boxes show with what the preferences still say.
 */
#include "Interface/Controls/A11y.h"
#include "Interface/Settings/SettingsModel.h"
#include "Store/PrefsFixture.h"
#include "Support/Accessibility.h"
#include "Support/QmlScene.h"

#include <QAccessibleInterface>
#include <QTest>

#include <gtest/gtest.h>

class PrivacyPaneTest : public PrefsTest {
protected:
    void SetUp() override {
        PrefsTest::SetUp();
        prefs = std::make_shared<Prefs>(defaults());
        // The index callback returns a null pointer, so the model runs here with no index at all.
        settings = std::make_unique<SettingsModel>([] { return std::shared_ptr<const Index>(); }, *prefs);
    }
    // Preferences read afresh, as after the administrator's file changed.
    void remake() {
        // The model was given *prefs and not a share in it, so it goes before the old Prefs is
        // replaced.
        settings.reset();
        prefs = std::make_shared<Prefs>(defaults());
        settings = std::make_unique<SettingsModel>([] { return std::shared_ptr<const Index>(); }, *prefs);
    }
    void TearDown() override {
        delete scene.root;   // the pane before the settings it reads
        scene.root = nullptr;
        PrefsTest::TearDown();
    }

    // The pane gets a bare pointer to the model, so a remake after this would leave it without
    // one. A failed ASSERT in here ends only load, not the test that called it.
    void load() {
        scene.window.resize(592, 1000);
        scene.load(R"(PrivacyPane { objectName: "pane"; width: 592 })");
        scene.root->setProperty("settings", QVariant::fromValue(settings.get()));
        scene.window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&scene.window));
    }
    QQuickItem* box(const char* card) const { return scene.find(card)->property("box").value<QQuickItem*>(); }
    bool press(const QString& label) { return A11y::press(label, &scene.window); }

    std::shared_ptr<Prefs> prefs;
    std::unique_ptr<SettingsModel> settings;
    Scene scene;
};

TEST_F(PrivacyPaneTest, NeitherBoxWorksHereAndTheStoredValuesStay) {
    // Both stored on: neither facility exists here, so both show off and cannot be ticked.
    ASSERT_TRUE(prefs->hideFromSharing());
    ASSERT_TRUE(prefs->spotlight());
    load();
    for (const char* card : {"sharing", "spotlight"}) {
        QQuickItem* each = box(card);
        EXPECT_FALSE(each->property("checked").toBool()) << card;
        EXPECT_FALSE(each->isEnabled()) << card;
    }
    press("Show your sites in Spotlight");
    press("Hide the panel while screen sharing");
    EXPECT_TRUE(prefs->spotlight());
    EXPECT_TRUE(prefs->hideFromSharing());
    // An empty optional means the key is absent: the presses did not even write back the value it
    // already had.
    EXPECT_EQ(prefs->d().value("spotlight"), std::nullopt) << "nothing written";
    // A change made elsewhere shows nothing either.
    prefs->setSpotlight(false);
    prefs->setSpotlight(true);
    EXPECT_FALSE(box("spotlight")->property("checked").toBool());
}

TEST_F(PrivacyPaneTest, AForcedKeyLeavesItsBoxDisabledAtItsForcedValue) {
    // False is the opposite of what the test above reads with nothing managed, so the checks below
    // can tell that the forced value won.
    writeManaged({{"hideFromSharing", false}});
    remake();
    load();
    QQuickItem* sharing = box("sharing");
    EXPECT_FALSE(sharing->isEnabled());
    EXPECT_DOUBLE_EQ(sharing->opacity(), 0.6);
    EXPECT_FALSE(sharing->property("checked").toBool());
    EXPECT_EQ(sharing->property("tip"), "Set by your organization");
    press("Hide the panel while screen sharing");
    EXPECT_FALSE(prefs->hideFromSharing());
    EXPECT_FALSE(sharing->property("checked").toBool());
    // Unavailable, not forced: disabled, but not drawn as an administrator's.
    QQuickItem* spotlight = box("spotlight");
    EXPECT_FALSE(spotlight->isEnabled());
    EXPECT_DOUBLE_EQ(spotlight->opacity(), 1);
}

TEST_F(PrivacyPaneTest, TheListsTheNoteAndTheWalk) {
    load();
    scene.window.requestActivate();
    QStringList texts;
    QStringList named;
    QStringList helps;
    // Names and help texts are gathered in step, so each entry of helps belongs to the entry of
    // named at the same place.
    for (const A11y::Item& each : A11y::items(&scene.window)) {
        if (each.role == "AXStaticText")
            texts << each.name;
        if (A11y::actionable().contains(each.role)) {
            named << each.name;
            helps << each.help;
            // Announced as unavailable, and off.
            EXPECT_FALSE(each.enabled) << each.name.toStdString();
            EXPECT_FALSE(each.checked) << each.name.toStdString();
        }
    }
    EXPECT_EQ(named, QStringList({"Hide the panel while screen sharing", "Show your sites in Spotlight"}));
    EXPECT_EQ(unnamedControls(scene.window), QStringList());
    // Neither exists here: the note is each box's second line.
    EXPECT_EQ(helps, QStringList({"Not available on Linux.", "Not available on Linux."}));
    for (const char* title : {"History", "Bookmarks", "Site engagement", "Cookie names and dates",
                              "Saved-password site names", "Passwords", "Cookie values", "Page content"})
        EXPECT_TRUE(texts.contains(title)) << title;
    EXPECT_TRUE(texts.contains("The browser’s own score for sites you use."));

    // Space on the box does nothing either.
    box("spotlight")->forceActiveFocus();
    QTest::keyClick(&scene.window, Qt::Key_Space);
    EXPECT_TRUE(prefs->spotlight());
}
