/*
 * Tests the setup's choices page: which rows it shows, what they say, and how its switches act on
 * the preferences and the login item. Each test first arranges the fixture's browsers, preferences
 * or fake login item, then opens the page and reads its rows or presses its controls by their
 * accessible names. Several tests change the arrangement after opening, to prove that the page
 * follows it without being opened again. Managed values are the exception: they are written before
 * the page is opened.
 */
#include "Interface/SetupPageFixture.h"
#include "Support/Accessibility.h"

namespace {

BrowserPtr edgeWith(const QStringList& profiles) {
    return setupBrowser("Edge", "com.microsoft.edgemac", Family::chromium, profiles);
}

using Labels = std::vector<std::pair<QString, bool>>;

}

// Reduces each row to its label and divider, so one comparison checks which rows there are, their
// order, and that the first of a group has no line above it.
class SetupChoicesTest : public SetupPageTest {
protected:
    // The labels of a group's rows with whether each has a divider above it.
    Labels labels(const QString& group) const {
        Labels result;
        for (const Row& each : rows(group))
            result.push_back({each.label, each.divider});
        return result;
    }
};

TEST_F(SetupChoicesTest, TheLinkGroupHasTheTabRowOnlyWithAChromiumBrowser) {
    // Safari alone gives no row for switching to an open tab, since only a Chromium browser brings
    // it.
    install({safariWith({"Personal"})});
    open("choices");
    EXPECT_EQ(
        labels("everyday"),
        Labels({{"Open the panel", false}, {"Profile order", true}, {"Colours", true}, {"Launch at login", true}}));
    EXPECT_EQ(labels("links"),
              Labels({{"Remove tracking from links", false},
                      {"Expand short links", true},
                      {"Show your sites in Spotlight", true}}));
    const std::vector<Row> links = rows("links");
    EXPECT_EQ(links[1].desc, "Finds where bit.ly and t.co links go, to pick the profile for that site.");
    // No search index here: the switch stays, the note is its description.
    EXPECT_EQ(links[2].desc, "Not available on Linux.");

    // The page is already open, so the new row has to appear in place. It goes in third, which
    // moves the Spotlight row from index 2 to 3.
    install({safariWith({"Personal"}), chromeWith({"Default"})});
    EXPECT_EQ(labels("links"),
              Labels({{"Remove tracking from links", false},
                      {"Expand short links", true},
                      {"Switch to an open tab", true},
                      {"Show your sites in Spotlight", true}}));
    EXPECT_EQ(unnamedControls(*window), QStringList());
}

TEST_F(SetupChoicesTest, LaunchAtLoginShowsWhatTheSystemReports) {
    // The fake login item now holds a registration back for approval, so a press cannot turn it on
    // by itself.
    login->approval = true;
    open("choices");
    QQuickItem* toggle = item("loginSwitch");
    EXPECT_FALSE(toggle->property("checked").toBool());
    EXPECT_EQ(read("launchAtLogin", "desc"), "Starts in the tray, so links always have somewhere to go.");

    // Awaiting approval: asked once, the settings opened, the switch back off.
    ASSERT_TRUE(press("Launch at login"));
    EXPECT_FALSE(toggle->property("checked").toBool());
    EXPECT_EQ(read("launchAtLogin", "desc"),
              "macOS wants your OK: turn on Brevanto in System Settings › General › Login Items.");
    // One press makes one request and opens the settings once; a second count would mean the page
    // had retried on its own.
    EXPECT_EQ(login->registrations, 1);
    EXPECT_EQ(login->settingsOpened, 1);
    // The re-check does not read it again.
    login->registered = true;
    // The fake reports the item as registered by now, so a switch that is still off proves that
    // the tick did not ask.
    tick();
    EXPECT_FALSE(toggle->property("checked").toBool());
    // Put back so that the next press starts from an item that is off, as the switch shows.
    login->registered = false;

    // Refused: the system's reason; then a change that works clears it.
    login->approval = false;
    // The refusal's text is shown after a fixed opening, so the user reads the system's own
    // reason.
    login->refusal = "not allowed";
    ASSERT_TRUE(press("Launch at login"));
    EXPECT_FALSE(toggle->property("checked").toBool());
    EXPECT_EQ(read("launchAtLogin", "desc"), "It couldn't change: not allowed");
    // With neither approval nor refusal in the way, the same press succeeds, and the usual
    // description replaces the error.
    login->refusal.reset();
    ASSERT_TRUE(press("Launch at login"));
    EXPECT_TRUE(toggle->property("checked").toBool());
    EXPECT_TRUE(login->registered);
    EXPECT_EQ(read("launchAtLogin", "desc"), "Starts in the tray, so links always have somewhere to go.");
}

TEST_F(SetupChoicesTest, SwitchesOfWhatThisSystemLacksShowOffAndDisabled) {
    install({chromeWith({"Default"}), edgeWith({"Default"})});
    // Both browsers are running, so there would be someone to ask. That gives the empty list of
    // requests at the end its meaning.
    system.running = {"com.google.Chrome", "com.microsoft.edgemac"};
    // Both preferences are on, so a switch that merely copied its preference would show as
    // checked.
    prefs->setReuseTabs(true);
    prefs->setSpotlight(true);
    open("choices");
    // Collects the switches that were found. Without the comparison after the loop, a page lacking
    // both of them would pass, as no check inside would run.
    QStringList seen;
    for (const A11y::Item& each : A11y::items(window.get())) {
        if (each.role != "AXCheckBox"
            || (each.name != "Switch to an open tab" && each.name != "Show your sites in Spotlight"))
            continue;
        seen << each.name;
        EXPECT_FALSE(each.enabled) << each.name.toStdString();
        EXPECT_FALSE(each.checked) << each.name.toStdString();
        EXPECT_EQ(each.help, "Not available on Linux.") << each.name.toStdString();
    }
    EXPECT_EQ(seen, QStringList({"Switch to an open tab", "Show your sites in Spotlight"}));
    for (const Row& row : rows("links")) {
        if (row.label == "Switch to an open tab" || row.label == "Show your sites in Spotlight") {
            EXPECT_EQ(row.desc, "Not available on Linux.") << row.label.toStdString();
        }
    }
    // A press changes nothing and asks no browser.
    press("Switch to an open tab");
    press("Show your sites in Spotlight");
    EXPECT_TRUE(prefs->reuseTabs());
    EXPECT_TRUE(prefs->spotlight());
    EXPECT_TRUE(system.askedToScript.empty());
    EXPECT_FALSE(read("reuseTabs", "checked").toBool());
}

TEST_F(SetupChoicesTest, TheRowsFollowThePreferences) {
    const QString taken = "macOS uses this to switch input sources, so it does nothing here.";
    // Objects to a single pair of code and modifiers. The page shows the objection at once, so
    // that pair is the shortcut in force when it opens.
    problem = [&](quint32 code, quint32 mods) -> std::optional<QString> {
        if (code == 49 && mods == 6144)
            return taken;
        return std::nullopt;
    };
    open("choices");
    EXPECT_EQ(read("openPanel", "desc"), taken);
    EXPECT_EQ(read("colours", "desc"), "Full colour: this computer's desktop has no setting for fewer colours.");
    prefs->setColourMode(ColourMode::colourBlind);
    EXPECT_EQ(read("colours", "desc"), "No red against green: blue, orange and yellow, each with an icon.");
    EXPECT_EQ(read("colourMenu", "text"), "Colour-Blind Friendly");
    // A change made elsewhere shows at once.
    prefs->setCleanLinks(false);
    EXPECT_FALSE(read("cleanLinks", "checked").toBool());
    // The other direction: a press on the page has to reach the stored preference.
    ASSERT_TRUE(press("Expand short links"));
    EXPECT_TRUE(prefs->expandShortLinks());

    // A shortcut that works: the usual description.
    ASSERT_TRUE(prefs->setShortcut(HotKeys::Kind::panel, {40, 6144, "⌃⌥K"}));
    EXPECT_EQ(read("openPanel", "desc"), "Works from any app, even when the tray is hidden.");
}

TEST_F(SetupChoicesTest, AForcedSwitchStaysAtItsForcedValue) {
    // Written before the page opens, so the switch is built with the forced value already in
    // place.
    writeManaged({{"cleanLinks", false}});
    open("choices");
    QQuickItem* clean = item("cleanLinks");
    EXPECT_FALSE(clean->isEnabled());
    EXPECT_DOUBLE_EQ(clean->opacity(), 0.6);
    EXPECT_EQ(clean->property("tip"), "Set by your organization");
    // The forced value is off, so a press that got through would turn it on in both the preference
    // and the switch.
    press("Remove tracking from links");
    EXPECT_FALSE(prefs->cleanLinks());
    EXPECT_FALSE(clean->property("checked").toBool());
    // Forcing one preference locks its own switch and leaves its neighbour usable.
    EXPECT_TRUE(item("expandShortLinks")->isEnabled());
}
