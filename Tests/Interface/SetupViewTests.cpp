/*
 * Tests the setup flow without a window: first the SetupPages functions that choose, order and
 * step through pages and word the texts, then the SetupModel that joins them to preferences, store
 * and system. In the model tests, start() begins the re-checks, queue.advance() lets seconds pass,
 * and questions to the system wait in system.jobs until answer() delivers them. Nothing happens
 * between those calls, so a test can look at the state while a question is still open. stop() ends
 * this, and a stopped model may outlive the store.
 */
#include "Interface/Setup/SetupPages.h"
#include "Interface/SetupFixture.h"
#include "Platform/AppNotices.h"
#include "Store/PrefsKeys.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using SetupPage = SetupPages::Page;

// Compares pages by their stored names, so a failure prints readable words and a change to a name
// that preferences hold is noticed.
QStringList raw(const std::vector<SetupPage>& pages) {
    QStringList result;
    for (SetupPage page : pages)
        result << SetupPages::rawValue(page);
    return result;
}

// The pages that show with no index and nothing extra offered. The model tests below expect the
// same list at a first launch.
const QStringList four{"permissions", "pageSearch", "choices", "done"};

}

TEST(SetupPages, WhichPagesShow) {
    // Containers never bring the extension page by themselves; Firefox has no add-on file here.
    const BrowserPtr containers = setupBrowser("Firefox", "org.mozilla.firefox", Family::firefox, {"work", "home"}, 1);
    const auto chromeAndSafari = setupIndex({chromeWith({"Default"}), safariWith({"Personal", "Work"})});
    // A default-made Offers stands for a system that offers none of the three extras. The fields
    // are, in order, scripting, window control and Safari's extension, as the single-offer rows of
    // the table show.
    const SetupPages::Offers here;
    const SetupPages::Offers everything{true, true, true};
    // Three rules meet in this table. Scripting or window control brings "browsers", even without
    // an index. A Chromium browser in the index brings "addExtension", whatever is offered.
    // "safari" needs both its offer and more than one Safari profile: one profile with everything
    // offered still leaves it out.
    const struct {
        const char* what;
        std::shared_ptr<const Index> index;
        SetupPages::Offers offers;
        QStringList pages;
    } cases[] = {
        {"no index", nullptr, here, four},
        {"one Safari profile", setupIndex({safariWith({"Personal"})}), here, four},
        {"containers", setupIndex({containers}), here, four},
        {"Chrome and two Safari profiles here: neither browsers nor Safari page",
         chromeAndSafari,
         here,
         {"permissions", "addExtension", "pageSearch", "choices", "done"}},
        {"Chrome and two Safari profiles where all is offered",
         chromeAndSafari,
         everything,
         {"permissions", "browsers", "addExtension", "safari", "pageSearch", "choices", "done"}},
        {"two Safari profiles where all is offered",
         setupIndex({safariWith({"Personal", "Work"})}),
         everything,
         {"permissions", "browsers", "safari", "pageSearch", "choices", "done"}},
        {"one Safari profile where all is offered",
         setupIndex({safariWith({"Personal"})}),
         everything,
         {"permissions", "browsers", "pageSearch", "choices", "done"}},
        {"window control alone brings the browsers page",
         nullptr,
         {false, true, false},
         {"permissions", "browsers", "pageSearch", "choices", "done"}},
        {"scripting alone brings the browsers page",
         nullptr,
         {true, false, false},
         {"permissions", "browsers", "pageSearch", "choices", "done"}},
        {"Safari's extension alone brings only its page",
         chromeAndSafari,
         {false, false, true},
         {"permissions", "addExtension", "safari", "pageSearch", "choices", "done"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(raw(SetupPages::pages(c.index, c.offers)), c.pages) << c.what;

    // Names are saved in the preferences, so reading one back must give the same page. The match
    // is exact: "Browsers" with a capital gives nothing, and so does an empty string.
    for (SetupPage page : SetupPages::pages(setupIndex({chromeWith({"D"}), safariWith({"P", "W"})})))
        EXPECT_EQ(SetupPages::pageFromRaw(SetupPages::rawValue(page)), page);
    EXPECT_EQ(SetupPages::pageFromRaw("Browsers"), std::nullopt);
    EXPECT_EQ(SetupPages::pageFromRaw(""), std::nullopt);
}

TEST(SetupPages, CurrentPageAndSteps) {
    // Without an index the list is permissions, pageSearch, choices, done. The extension and
    // Safari pages used below are therefore not in it.
    const std::vector<SetupPage> pages = SetupPages::pages(nullptr);
    // The second argument wins over the third, and with neither given the first page is taken.
    EXPECT_EQ(SetupPages::current(pages, std::nullopt, std::nullopt), SetupPage::permissions);
    EXPECT_EQ(SetupPages::current(pages, std::nullopt, SetupPage::choices), SetupPage::choices);
    EXPECT_EQ(SetupPages::current(pages, SetupPage::done, SetupPage::choices), SetupPage::done);
    // A page not shown this time (the extension's browser went away) starts at the first.
    EXPECT_EQ(SetupPages::current(pages, SetupPage::addExtension, std::nullopt), SetupPage::permissions);

    // Steps are held at both ends and do not wrap: one past done is done, one before permissions
    // is permissions.
    EXPECT_EQ(SetupPages::stepped(pages, SetupPage::done, 1), SetupPage::done);
    EXPECT_EQ(SetupPages::stepped(pages, SetupPage::permissions, -1), SetupPage::permissions);
    EXPECT_EQ(SetupPages::stepped(pages, SetupPage::choices, 1), SetupPage::done);
    EXPECT_EQ(SetupPages::stepped(pages, SetupPage::done, -1), SetupPage::choices);
    // From a page not among them, counting starts at the first.
    EXPECT_EQ(SetupPages::stepped(pages, SetupPage::safari, 1), SetupPage::pageSearch);
}

TEST(SetupPages, FoundAndBrowserNames) {
    const BrowserPtr chrome = chromeWith({"A", "B", "C"});
    const BrowserPtr firefox = setupBrowser("Firefox", "org.mozilla.firefox", Family::firefox, {"x", "y"});
    const BrowserPtr safari = safariWith({"Personal"});
    // Starts from a copy of Chrome's three profiles and adds Firefox's two, which gives the 5 in
    // the text below. Browsers are named once each, in the order their profiles come.
    std::vector<ProfilePtr> chromeAndFirefox = chrome->profiles();
    for (const ProfilePtr& each : firefox->profiles())
        chromeAndFirefox.push_back(each);
    EXPECT_EQ(SetupPages::found(chromeAndFirefox, true), "Found 5 profiles in Chrome and Firefox");
    EXPECT_EQ(SetupPages::found(safari->profiles(), true), "Found 1 profile in Safari");
    EXPECT_EQ(SetupPages::found({chrome->profiles()[0], chrome->profiles()[1]}, true), "Found 2 profiles in Chrome");
    EXPECT_EQ(SetupPages::found({chrome->profiles()[0], firefox->profiles()[0], safari->profiles()[0]}, true),
              "Found 3 profiles in Chrome, Firefox and Safari");
    // The flag tells two empty lists apart: false means the search is still going on, true means
    // it ended without finding a profile.
    EXPECT_EQ(SetupPages::found({}, false), "Looking for your profiles…");
    EXPECT_EQ(SetupPages::found({}, true),
              "No browser profile was found yet; open a browser once and Brevanto will find it");

    const BrowserPtr edge = setupBrowser("Edge", "com.microsoft.edgemac", Family::chromium, {"Default"});
    const BrowserPtr brave = setupBrowser("Brave", "com.brave.Browser", Family::chromium, {"Default"});
    // Chrome appears twice in the input, with Edge between, and is still named once, at its first
    // place.
    EXPECT_EQ(SetupPages::extensionBrowsers(
                  {chrome->profiles()[0], edge->profiles()[0], chrome->profiles()[1], brave->profiles()[0]}),
              "Chrome, Edge and Brave");
    // With no profile to name, the text falls back to Chrome, so a sentence built around it keeps
    // a browser name.
    EXPECT_EQ(SetupPages::extensionBrowsers({}), "Chrome");
    // A name is shown as it is, markup and all.
    const BrowserPtr odd = setupBrowser("<b>Odd</b>", "com.odd", Family::chromium, {"Default"});
    EXPECT_EQ(SetupPages::extensionBrowsers({odd->profiles()[0]}), "<b>Odd</b>");
    // Gives the browsers' identifiers, not their names, in index order and with Safari left out. A
    // missing index gives an empty list.
    EXPECT_EQ(SetupPages::chromium(setupIndex({chrome, safari, edge})),
              QStringList({"com.google.Chrome", "com.microsoft.edgemac"}));
    EXPECT_TRUE(SetupPages::chromium(nullptr).isEmpty());
}

TEST_F(SetupTest, AFirstLaunchWithoutAnIndex) {
    auto model = makeModel();
    EXPECT_EQ(model->pages(), four);
    EXPECT_EQ(model->page(), "permissions");
    EXPECT_EQ(model->title(), "Two things before your first link");
    // The subtitle is the found text with a full stop and the fixed sentences after it, which is
    // why the ellipsis is followed by a stop here.
    EXPECT_EQ(model->subtitle(),
              "Looking for your profiles…. Each permission is asked only because the app needs it; "
              "you can change both later in Settings.");
    EXPECT_TRUE(model->bandProfiles().isEmpty());

    // The index arrives: the list grows, the page stays, the texts follow.
    QSignalSpy changed(model.get(), &SetupModel::changed);
    // Seven profiles show a limit: the subtitle counts all 7, while the band takes 6. One Chromium
    // browser also adds a page, so the list goes from four to five.
    install({chromeWith({"A", "B", "C", "D", "E", "F", "G"})});
    EXPECT_GE(changed.count(), 1);
    EXPECT_EQ(model->pages().size(), 5);
    EXPECT_EQ(model->page(), "permissions");
    EXPECT_TRUE(model->subtitle().startsWith("Found 7 profiles in Chrome. Each permission"));
    EXPECT_EQ(model->bandProfiles().size(), 6);
    // One step from permissions now lands on the page that arrived with the index, so steps follow
    // the current list and not the one from when the model was made.
    model->go(1);
    EXPECT_EQ(model->title(), "The extension for Chrome");
}

TEST_F(SetupTest, MovesAreSavedAndReopened) {
    auto model = makeModel();
    model->go(-1);
    EXPECT_EQ(model->page(), "permissions");
    model->go(1);
    EXPECT_EQ(model->page(), "pageSearch");
    EXPECT_EQ(model->position(), 1);
    EXPECT_EQ(prefs->setupPage(), "pageSearch");
    EXPECT_EQ(defaults()->value(PrefsKeys::setupPage), QVariant("pageSearch"));
    // From pageSearch only two steps are left, so the last two of these four calls are held at the
    // end.
    for (int i = 0; i < 4; ++i)
        model->go(1);
    EXPECT_EQ(model->page(), "done");
    EXPECT_EQ(model->subtitle(),
              "Press Ctrl+Alt+Space"
              " from any app to open the panel. Links you click in other apps go to the right profile once "
              "Brevanto is your default browser, in Settings › Links.");

    // A saved page reopens there; one that names no page opens the first.
    ASSERT_TRUE(defaults()->set(PrefsKeys::setupPage, "choices"));
    // Preferences are made again over the same stored values, as they would be at the next launch.
    prefs = std::make_shared<Prefs>(defaults());
    EXPECT_EQ(makeModel()->page(), "choices");
    ASSERT_TRUE(defaults()->set(PrefsKeys::setupPage, "welcome"));
    prefs = std::make_shared<Prefs>(defaults());
    auto unknown = makeModel();
    EXPECT_EQ(unknown->page(), "permissions");
    EXPECT_EQ(unknown->position(), 0);

    // A view started at a page shows it and saves nothing until the user moves.
    auto started = makeModel();
    // The stored value is still "welcome" afterwards. That also shows that the model which fell
    // back to the first page did not write its choice over the unknown name.
    started->startAt(SetupPages::Page::choices);
    EXPECT_EQ(started->page(), "choices");
    EXPECT_EQ(defaults()->value(PrefsKeys::setupPage), QVariant("welcome"));
    started->go(-1);
    EXPECT_EQ(started->page(), "pageSearch");
}

TEST_F(SetupTest, ReCheckReadsTheSystemOffTheMainThread) {
    const BrowserPtr edge = setupBrowser("Edge", "com.microsoft.edgemac", Family::chromium, {"Default"});
    install({chromeWith({"A", "B"}), edge});
    system.diskAccess = true;
    system.isDefault = true;
    system.running = {"com.google.Chrome"};
    system.allowed = {"com.google.Chrome"};
    // This is the key of the second profile in the store. Using a profile other than the first
    // would reveal an answer that merely took the start of the list.
    system.extension = {store->profiles()[1]->key()};
    auto model = makeModel();
    // Disk access is known before start(), unlike scripting, which stays false until its question
    // is answered.
    EXPECT_TRUE(model->diskAccess());   // read when made
    model->start();
    EXPECT_FALSE(model->mayScript());   // not answered yet
    // One question of each kind at a time: a second tick asks nothing more.
    const size_t asked = system.jobs.size();
    EXPECT_EQ(asked, 2u);   // scripting and the extension; no Safari to ask about
    // A second passes with both questions still open. The unchanged job count shows that a slow
    // answer does not let questions pile up.
    queue.advance(1);
    EXPECT_EQ(system.jobs.size(), asked);
    answer();
    // Chrome runs and allows; Edge does not run and counts for nothing.
    EXPECT_TRUE(model->mayScript());
    EXPECT_EQ(model->withExtension(), QStringList{store->profiles()[1]->key()});

    // The rule traced here is that at least one Chromium browser runs and every running one allows
    // control. An allowed browser that is not running does not count, so the second case is false;
    // with both running, Edge's missing consent makes the third false.
    struct Case {
        const char* what;
        QSet<QString> running;
        QSet<QString> allowed;
        bool mayScript;
    } cases[] = {
        {"Chrome running, not asked yet", {"com.google.Chrome"}, {}, false},
        {"no Chromium browser running", {}, {"com.google.Chrome"}, false},
        {"both running, Edge not allowed",
         {"com.google.Chrome", "com.microsoft.edgemac"},
         {"com.google.Chrome"},
         false},
        {"both running and allowed",
         {"com.google.Chrome", "com.microsoft.edgemac"},
         {"com.google.Chrome", "com.microsoft.edgemac"},
         true},
    };
    for (const Case& each : cases) {
        system.running = each.running;
        system.allowed = each.allowed;
        // The order matters: the tick asks with the new values, then the answer is delivered. An
        // answer() alone would find no question waiting.
        queue.advance(1);
        answer();
        EXPECT_EQ(model->mayScript(), each.mayScript) << each.what;
    }

    // Once the view is gone, answers on their way are dropped and no tick runs.
    system.extension.clear();
    queue.advance(1);
    model->stop();
    answer();
    EXPECT_EQ(model->withExtension().size(), 1);
    queue.advance(5);
    EXPECT_TRUE(system.jobs.empty());
}

TEST_F(SetupTest, SafariIsAskedOnlyWhileItsExtensionIsOff) {
    install({safariWith({"Personal", "Work"})});
    {
        // Nothing here tells Safari's extension's state: never asked.
        auto here = makeModel();
        here->start();
        answer();
        EXPECT_EQ(system.safariAsked, 0);
        here->stop();
    }
    // The index stays the same as in the block above, so the offer alone makes the difference
    // between no question and one.
    system.offers.safariExtension = true;
    auto model = makeModel();
    model->start();
    answer();
    EXPECT_EQ(system.safariAsked, 1);
    EXPECT_FALSE(model->safariExtension());   // no state: off, asked again
    system.safari = true;
    queue.advance(1);
    answer();
    EXPECT_EQ(system.safariAsked, 2);
    EXPECT_TRUE(model->safariExtension());
    // Once the extension is known to be on, the question is settled: three more seconds leave the
    // count at 2.
    queue.advance(3);
    answer();
    EXPECT_EQ(system.safariAsked, 2);

    // One Safari profile: never asked; nor with the simulated browsers.
    install({safariWith({"Personal"})});
    auto lone = makeModel();
    lone->start();
    answer();
    EXPECT_EQ(system.safariAsked, 2);
    install({safariWith({"Personal", "Work"})});
    // Two Safari profiles and the offer are both in place again, so the simulated flag is the only
    // thing left that can hold the question back.
    SetupModel::Facilities simulatedWorld = system.facilities();
    simulatedWorld.simulated = true;
    SetupModel simulated(*store, *prefs, simulatedWorld);
    simulated.start();
    answer();
    EXPECT_EQ(system.safariAsked, 2);
}

TEST_F(SetupTest, GrantedAccessReadsTheBrowsersAgain) {
    // The spy must be listening before the model starts, so that a notice sent too early would be
    // counted as well.
    QSignalSpy granted(&AppNotices::center(), &AppNotices::Center::folderGranted);
    auto model = makeModel();
    model->start();
    queue.advance(2);
    EXPECT_EQ(granted.count(), 0);
    system.diskAccess = true;
    // No answer() is needed: disk access is read in the tick itself and not through a queued
    // question.
    queue.advance(1);
    EXPECT_TRUE(model->diskAccess());
    EXPECT_EQ(granted.count(), 1);
    // The notice marks the change from refused to granted, not the granted state. Three more ticks
    // with access in place leave the count at 1; repeating it would have the browsers read again
    // every second.
    queue.advance(3);
    EXPECT_EQ(granted.count(), 1);
    EXPECT_FALSE(model->safariBlocked());
}

TEST_F(SetupTest, AStoppedModelReadsNothingMore) {
    install({chromeWith({"A"})});
    auto model = makeModel();
    // The model must be stopped before the store goes, because it works on the store by reference.
    model->stop();
    store.reset();   // the view may be torn down after the store
    EXPECT_TRUE(model->bandProfiles().isEmpty());
    // A stopped model gives an empty text, not the "Looking for your profiles…" of a missing
    // index. The page list drops from five to four for the same reason: Chrome's profile is no
    // longer consulted.
    EXPECT_EQ(model->found(), "");
    EXPECT_EQ(model->pages().size(), 4);
    // Moving and refreshing are ignored after stop(): the page stays where it was, and no question
    // is queued.
    model->go(1);
    model->refresh();
    EXPECT_EQ(model->page(), "permissions");
    EXPECT_TRUE(system.jobs.empty());
}
