/*
 * Tests the setup pages for the browser extension, Safari's extension and page search, then walks
 * the whole setup from its first page to its last. The answers come from the fixture's fake
 * system: a test changes one of its fields, and the open page shows the change after a tick. What
 * the setup asks for, such as links to open or browsers to script, is recorded in the same fake
 * and compared afterwards. What the system offers has to be set before a page is opened, because
 * it is copied when the model's facilities are made.
 */
#include "Bridge/BrowserExtension.h"
#include "Interface/SetupPageFixture.h"
#include "Support/Accessibility.h"

namespace {

BrowserPtr edgeWith(const QStringList& profiles) {
    return setupBrowser("Edge", "com.microsoft.edgemac", Family::chromium, profiles);
}

}

// Turns the visible list into short strings, so one comparison covers order, names and hairlines.
// A second row reads "| Work · Edge" when browsers are named and "| Work" when they are not.
class SetupExtensionTest : public SetupPageTest {
protected:
    // The rows of the extension list as the list shows them: name, browser line, hairline above.
    QStringList extensionRows() const {
        QStringList shown;
        // The rows are not direct children of the list but of its content item, and the named item
        // sits one level further down inside each row.
        for (QQuickItem* row : item("extensionList")->property("contentItem").value<QQuickItem*>()->childItems()) {
            for (QQuickItem* each : row->childItems()) {
                if (!each->objectName().startsWith("extension "))
                    continue;
                const bool hairline = find(each, "hairline")->isVisible();
                QQuickItem* browser = find(each, "browserName");
                // "extension " is 10 characters long, so mid(10) leaves the profile's name:
                // "extension A" becomes "A".
                shown << (hairline ? "| " : "") + each->objectName().mid(10)
                        + (browser->isVisible() ? " · " + browser->property("text").toString() : QString());
            }
        }
        return shown;
    }
};

TEST_F(SetupExtensionTest, TheListCountsTheProfilesThatHaveIt) {
    const BrowserPtr chrome = chromeWith({"A", "B", "C"});
    install({chrome});
    // Only the second profile, B, has the extension, so the count is 1 of 3 and B alone gets no
    // "Add" button.
    system.extension = {chrome->profiles()[1]->key()};
    open("addExtension");
    // One browser: no browser names; every row but the first has a hairline.
    EXPECT_EQ(extensionRows(), QStringList({"A", "| B", "| C"}));
    EXPECT_EQ(read("extensionStatus", "text"), "Added in 1 of 3 profiles.");
    QStringList buttons;
    for (const A11y::Item& each : A11y::items(window.get()))
        buttons << each.name;
    EXPECT_TRUE(buttons.contains("Add to A"));
    EXPECT_FALSE(buttons.contains("Add to B"));
    EXPECT_EQ(unnamedControls(*window), QStringList());

    // "Add" opens the store page in that profile; only the re-check shows it added.
    ASSERT_TRUE(press("Add to C"));
    // The press must ask for one link, in the profile of the pressed row, at the address that
    // profile's browser uses.
    ASSERT_EQ(system.opened.size(), 1u);
    EXPECT_EQ(system.opened[0].first, chrome->profiles()[2]->key());
    EXPECT_EQ(system.opened[0].second, BrowserExtension::storeURL(*chrome->profiles()[2]).value());
    // Opening the store page does not prove that anything was installed, so the count stays until
    // the system reports it.
    EXPECT_EQ(read("extensionStatus", "text"), "Added in 1 of 3 profiles.");
    system.extension = {chrome->profiles()[0]->key(), chrome->profiles()[1]->key(), chrome->profiles()[2]->key()};
    tick();
    EXPECT_EQ(read("extensionStatus", "text"), "Added in every profile.");
}

TEST_F(SetupExtensionTest, TwoBrowsersNameTheirProfilesAndContainersGetNoRow) {
    // The last argument marks the profile as a container. It gets no row and is left out of the
    // count below, which is why that says 2 and not 3.
    const BrowserPtr containers = setupBrowser("Firefox", "org.mozilla.firefox", Family::firefox, {"work"}, 1);
    install({chromeWith({"Personal"}), edgeWith({"Work"}), containers});
    open("addExtension");
    EXPECT_EQ(extensionRows(), QStringList({"Personal · Chrome", "| Work · Edge"}));
    EXPECT_EQ(read("extensionStatus", "text"), "Added in 0 of 2 profiles.");

    // Many profiles scroll inside 300 points, the status line still below.
    QStringList many;
    for (int i = 0; i < 20; ++i)
        many << QString("P%1").arg(i);
    install({chromeWith(many)});
    QQuickItem* list = item("extensionList");
    // The content grows past 300 only once the new rows are laid out, so the test waits for that
    // before it measures the list.
    EXPECT_TRUE(QTest::qWaitFor([&] { return list->property("contentHeight").toDouble() > 300; }));
    EXPECT_EQ(list->height(), 300);
    // Both points are mapped to the scene, as the two items may have different parents. The 1
    // allows for rounding where the list's bottom edge meets the status line.
    EXPECT_GT(item("extensionStatus")->mapToScene({0, 0}).y(), list->mapToScene({0, 300}).y() - 1);
}

TEST_F(SetupExtensionTest, SafariPageFollowsTheExtensionsState) {
    install({safariWith({"Personal", "Work"})});
    system.offers.safariExtension = true;   // a system with a manager that tells
    // The fake's answer may also be empty, so false is a definite "off" here and not a missing
    // answer.
    system.safari = false;
    open("safari");
    EXPECT_EQ(read("safariRow", "desc"),
              "Safari's settings open at Extensions: tick Brevanto, then allow it on all websites.");
    EXPECT_FALSE(read("safariOn", "visible").toBool());
    system.safari = true;
    // The page is not told of the change; it learns of it by asking again on the tick.
    tick();
    EXPECT_TRUE(read("safariOn", "visible").toBool());
    EXPECT_EQ(read("safariRow", "desc"),
              "It's on. To use it in another Safari profile: Safari › Settings › Profiles › the profile › Extensions.");
}

TEST_F(SetupExtensionTest, PageSearchSwitchWritesThePreference) {
    open("pageSearch");
    EXPECT_FALSE(read("pageSearch", "checked").toBool());
    ASSERT_TRUE(press("Search pages you visited"));
    EXPECT_TRUE(prefs->pageSearch());
    prefs->setPageSearch(false);   // changed in the settings window
    EXPECT_FALSE(read("pageSearch", "checked").toBool());
    // The open window goes first, so that the next one is built with the managed value in place.
    window.reset();

    writeManaged({{"pageSearch", true}});
    open("pageSearch");
    QQuickItem* toggle = item("pageSearch");
    EXPECT_FALSE(toggle->isEnabled());
    // The user's own value was last set to false, so a checked switch proves that the managed
    // value wins.
    EXPECT_TRUE(toggle->property("checked").toBool());
    EXPECT_EQ(toggle->property("tip"), "Set by your organization");
}

TEST_F(SetupExtensionTest, WalkingEveryPageWithNextChangesNothing) {
    const BrowserPtr containers = setupBrowser("Firefox", "org.mozilla.firefox", Family::firefox, {"work"}, 1);
    install({chromeWith({"Personal", "Work", "School", "Side"}), edgeWith({"Default", "Travel"}),
             safariWith({"Personal", "Work"}), containers});
    system.running = {"com.google.Chrome", "com.microsoft.edgemac"};
    // Reads the preferences afresh at each call, so the snapshot taken now can be compared with
    // another after both walks.
    const auto before = [&] {
        return QVariantList{prefs->cleanLinks(),
                            prefs->expandShortLinks(),
                            prefs->reuseTabs(),
                            prefs->spotlight(),
                            prefs->pageSearch(),
                            prefs->hotKeyLabel(),
                            rawValue(prefs->profileOrder()),
                            rawValue(prefs->colourMode())};
    };
    const QVariantList start = before();
    // A system that offers nothing skips the browsers and Safari pages, which gives five pages;
    // one that offers all three has seven.
    const struct {
        SetupPages::Offers offers;
        QStringList pages;
    } cases[] = {
        {{}, {"permissions", "addExtension", "pageSearch", "choices", "done"}},
        {{true, true, true}, {"permissions", "browsers", "addExtension", "safari", "pageSearch", "choices", "done"}},
    };
    for (const auto& c : cases) {
        window.reset();   // before the preferences it reads are made again
        system.offers = c.offers;
        // Sends each walk back to the first page, whatever page an earlier one left stored.
        ASSERT_TRUE(defaults()->set(PrefsKeys::setupPage, "permissions"));
        open("permissions");
        QStringList walked;
        // Seven is the length of the longer walk. The bound ends the loop even if "done" is never
        // reached, and the comparison of the pages then fails.
        for (int i = 0; i < 7; ++i) {
            walked << window->model().page();
            EXPECT_LE(window->root()->implicitHeight(), 780) << walked.last().toStdString();
            EXPECT_EQ(unnamedControls(*window), QStringList()) << walked.last().toStdString();
            EXPECT_EQ(misreportedControls(*window), QStringList()) << walked.last().toStdString();
            // Leaves before pressing, since the last page has no next one to go to.
            if (walked.last() == "done")
                break;
            ASSERT_TRUE(press("Next"));
            // Runs the queued background jobs and delivers their results, so the next page is
            // checked with its answers in place.
            answer();
        }
        EXPECT_EQ(walked, c.pages);
    }
    EXPECT_EQ(before(), start);
    // Both browsers were running throughout, so walking past the pages must not by itself have
    // asked either one for permission.
    EXPECT_TRUE(system.askedToScript.empty());
}
