/*
 * Checks where the store sends a link: to a desktop app, to a browser profile, to the picker, or
 * plainly to a browser, and what it then reports, learns and remembers. The fixture joins a store
 * with fresh preferences to a world whose look-ups are plain fields, and to a workspace that
 * records what it is asked to start. A test lays out visits, builds the index, sets rules or
 * switches, and calls route or openChoice. Openings are recorded with their completion, which a
 * test calls itself when the outcome matters. Signals from the store are gathered in counters and
 * lists on the fixture.
 */
#include "Base/Paths.h"
#include "Base/Sites.h"
#include "DesktopApps/AppLinks.h"
#include "Links/Opener.h"
#include "Links/ShortLinks.h"
#include "Platform/Workspace.h"
#include "Store/PrefsKeys.h"
#include "Store/StoreFixture.h"
#include "Support/Bundles.h"
#include "Support/FakeProcesses.h"
#include "Support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// The world with the opener, the desktop apps and the history look-ups made up: every open is
// recorded and completes only when the test says so.
struct RouteWorld : OpeningWorld {
    std::optional<bool> claimedTakes;   // none: no claimed open asked for yet
    QStringList claimedLinks;
    std::vector<RecentVisitor> recent;
    bool commandLine = false;
    // Running applications by process number. A number missing here is a process that is no
    // application, such as a shell, or one that has exited.
    std::map<qint32, Activation::App> apps;
    // The answer to every lineage question whatever process is asked about, sender first and then
    // its parents. Empty means that the sender can no longer be traced.
    QList<qint32> chain;

    void openClaimed(const QString& link, DesktopApps::Done done) override {
        claimedLinks.append(link);
        // Unlike an opening in a profile, this completes at once, and with no answer set the app
        // counts as declining. The store still acts on the answer only when the queue is drained,
        // which ALinkDecidedAgainKeepsItsSender relies on to change the world in between.
        done(claimedTakes.value_or(false));
    }
    std::vector<RecentVisitor> recentVisitors(const std::vector<ProfilePtr>&, const QString&, double) override {
        return recent;
    }
    QList<qint32> lineage(qint32) override { return chain; }
    std::optional<Activation::App> runningApp(qint32 pid) override {
        const auto found = apps.find(pid);
        return found == apps.end() ? std::nullopt : std::optional(found->second);
    }
    bool linkFromCommandLine(std::optional<qint32>, std::optional<qint32>) override { return commandLine; }
    // What the short link turns into; none stands for an expansion that failed.
    std::optional<QString> expanded;
    QStringList expandedLinks;
    std::optional<QString> expandShortLink(const QString& link, double) override {
        // Recorded even when the expansion fails, so that a test can tell whether and when the
        // store asked.
        expandedLinks.append(link);
        return expanded;
    }
    QStringList openTabs;   // links shown in a tab of the first Chrome profile
    std::vector<Opener::TabRef> closed;
    bool switchToTab(const Profile& profile, const QString& link) override {
        // Just the first profile can have an open tab here, so a choice of another profile gets a
        // new opening even for a link in the list.
        return &profile == p[0].get() && openTabs.contains(link);
    }
    bool closeTab(const QString&, const Opener::TabRef& tab) override {
        // Recorded and reported as closed; a test reads the list to learn whether the store asked
        // at all.
        closed.push_back(tab);
        return true;
    }
};

// The same, but the sender's parents and their applications come from the system's look-ups,
// over the process table and the desktop entries the test lays out.
struct SystemRouteWorld : RouteWorld {
    // The qualified name skips the made-up answer of RouteWorld and runs the real look-up. A plain
    // call would come back to this override and never end.
    QList<qint32> lineage(qint32 pid) override { return Store::World::lineage(pid); }
    std::optional<Activation::App> runningApp(qint32 pid) override { return Store::World::runningApp(pid); }
};

// Records what the workspace was asked to start; everything starts.
struct RecordingWorkspace : Workspace::System {
    std::vector<std::pair<QStringList, QString>> opened;
    Workspace::Result launch(const QString& application, const QStringList& arguments) override {
        // The list comes first and the application second, the reverse of the parameters, so that
        // launch and openUrls leave entries of the same shape.
        opened.emplace_back(arguments, application);
        return Workspace::Launched{std::make_shared<Workspace::Child>()};
    }
    Workspace::Result openUrls(const QStringList& urls, const QString& application) override {
        opened.emplace_back(urls, application);
        return Workspace::Launched{std::make_shared<Workspace::Child>()};
    }
};

// The host has a www in front on purpose: rules, learned picks and reasons use the site a.example,
// while the account of a route shows the full host.
const QString link = QStringLiteral("https://www.a.example/docs/1");

class StoreRouteTest : public StoreTest {
protected:
    void SetUp() override {
        // The base goes first because fresh needs its home folder and preferences. The workspace
        // and the locator are replaced before a store is made, so nothing on the machine running
        // the tests is started or found.
        StoreTest::SetUp();
        Workspace::setForTesting(workspace);
        DesktopApps::setLocate([](const QString&) { return std::nullopt; });
        fresh();
    }
    // A new store in a new world over preferences that start from nothing.
    void fresh(std::shared_ptr<RouteWorld> made = std::make_shared<RouteWorld>()) {
        // The old store goes before the preferences file under it is deleted and a new Prefs reads
        // that place. A value that a test writes straight into the file must therefore be written
        // after this call.
        store.reset();
        QFile::remove(folder() + "/" + UserDefaults::standardSuite() + ".plist");
        prefs = std::make_shared<Prefs>(defaults());
        routes = std::move(made);
        world = routes;
        // The workspace is kept and emptied, since it was handed over once in SetUp. The counters,
        // toasts and offers are not reset here: a test that calls this several times clears them
        // or compares with the value before.
        workspace->opened.clear();
        store = Store::make(prefs, world);
        // Off so that the link opened can be compared with the link sent, character for character.
        prefs->setCleanLinks(false);
        // The store is also the context of the connections, so they end with it, and a replaced
        // store cannot count into the fixture twice.
        QObject::connect(store.get(), &Store::showPanel, store.get(), [this] { ++panels; });
        QObject::connect(store.get(), &Store::hideToast, store.get(), [this] { ++hidden; });
        QObject::connect(store.get(), &Store::showToast, store.get(), [this](const Choice& choice) {
            toasts.push_back(choice);
            // Read while the signal is being delivered, because the next route overwrites the
            // store's source.
            toastSources.push_back(store->routeSource);
        });
        QObject::connect(store.get(), &Store::showAppOffer, store.get(),
                         [this](const Store::AppOffer& offer) { offers.push_back(offer); });
    }
    void TearDown() override {
        // The replacements are global to the process, so they are taken back for the tests that
        // follow.
        DesktopApps::setLocate({});
        Workspace::setForTesting();
        StoreTest::TearDown();
    }

    // Visits of the link's site in a profile of the fake world (0-2 Chrome, 3 Firefox).
    void visits(int which, int count, const QString& url = link) {
        // One visit an hour going back from now: a count of 5 gives visits 1 to 5 hours old. They
        // reach the ranking only through a build made afterwards.
        for (int i = 0; i < count; ++i)
            world->of(which).visits.append(
                Visit{now - 3600 * (i + 1), url, hostOf(url).value_or(QString()), VisitKind::link});
    }
    const RouteWorld::Opening& onlyOpening() const {
        // Fails the test when there was more than one opening, so a test that routes several times
        // clears the list in between. The reference is good until the list changes.
        EXPECT_EQ(routes->openings.size(), 1u);
        return routes->openings.back();
    }
    Choice choiceFor(int which, const std::optional<QString>& url = link) const {
        Choice choice;
        choice.profile = world->p[size_t(which)];
        choice.url = url;
        // The status and the reason come back in the account as "used · you use it here", which
        // makes it easy to see whether a choice was reported as it was or replaced by a note.
        choice.status = QStringLiteral("used");
        choice.reasons = {QStringLiteral("you use it here")};
        return choice;
    }

    std::shared_ptr<RouteWorld> routes = std::make_shared<RouteWorld>();
    std::shared_ptr<RecordingWorkspace> workspace = std::make_shared<RecordingWorkspace>();
    int panels = 0;
    int hidden = 0;
    std::vector<Choice> toasts;
    std::vector<std::optional<QString>> toastSources;   // the origin each toast named
    std::vector<Store::AppOffer> offers;
};

TEST_F(StoreRouteTest, DecidesInItsFixedOrder) {
    const DesktopApp notes{"com.example.notes", "Notes", "/Applications/Notes.app"};
    const DesktopApp gone{"com.example.gone", "Gone", "/Applications/Gone.app"};
    const struct Case {
        const char* name;
        // Runs after the index is built, so a case that adds visits has to build again.
        std::function<void()> setUp;
        bool asking;
        int profile;             // opened in, -1: nothing opened in a profile
        const char* lastRoute;   // nullptr: none
        bool picker;
        // Looked at only for a case that opens a profile; nullptr there leaves the status
        // unchecked, as the ranking words it itself.
        const char* status;
    } cases[] = {
        {"routing off beats Shift", [this] { prefs->setRoutingOff(true); }, true, -1,
         "www.a.example → Chrome · routing is off", false, ""},
        {"Shift asks", [] {}, true, -1, nullptr, true, ""},
        {"Shift without hold to ask", [this] { prefs->setHoldToAsk(false); }, true, 0, nullptr, false, nullptr},
        {"a site rule beats an app rule",
         [this] {
             // Both rules fit the link and its sender but name different profiles, so the profile
             // opened tells which one won.
             prefs->setRule("a.example", *world->p[1]);
             prefs->setAppRule("com.example.mail", "Mail", *world->p[2]);
         },
         false, 1, nullptr, false, "your rule"},
        {"an app rule beats the ranking", [this] { prefs->setAppRule("com.example.mail", "Mail", *world->p[2]); },
         false, 2, nullptr, false, "your rule"},
        {"a claimed app beats the rules",
         [this, notes] {
             // The rule is there to lose: had it been used, profile 1 would have opened.
             prefs->setRule("a.example", *world->p[1]);
             prefs->setDesktopApps({notes.bundleID});
             store->setInstalled({DesktopApps::Installed{notes, {}, {"*.a.example"}, {}, false}});
             routes->claimedTakes = true;
         },
         false, -1, "www.a.example → the Notes app", false, ""},
        {"a claimed app switched off is never asked",
         [this, notes] {
             // The app would take the link if it were asked, so an opening in profile 0 proves
             // that it was not.
             prefs->setDesktopAppsOff({notes.bundleID});
             store->setInstalled({DesktopApps::Installed{notes, {}, {"*.a.example"}, {}, false}});
             routes->claimedTakes = true;
         },
         false, 0, nullptr, false, nullptr},
        {"a claim no app takes goes on to the profiles",
         [this, notes] {
             prefs->setDesktopApps({notes.bundleID});
             store->setInstalled({DesktopApps::Installed{notes, {}, {"*.a.example"}, {}, false}});
             // The app is asked and declines. The link must not be lost then, so the decision goes
             // on with the ranking.
             routes->claimedTakes = false;
         },
         false, 0, nullptr, false, nullptr},
        {"a learned app link whose app cannot be located falls through",
         [this, gone] {
             prefs->setDesktopApps({gone.bundleID});
             // Learned from page 7 and meant for every page of that shape, so it fits the link to
             // page 1. The app is missing because the locator set in SetUp finds nothing.
             const auto rule =
                 AppLinks::learn(u"https://www.a.example/docs/7", u"gone://docs/7", gone, now, std::nullopt);
             // ASSERT_TRUE leaves just this function, not the test; the case then runs on without
             // the rule and the failure is still reported.
             ASSERT_TRUE(rule);
             prefs->setAppLinks({*rule});
         },
         false, 0, nullptr, false, nullptr},
        {"unsure goes to the picker",
         [this] {
             // Five visits each at the same times in profiles 0 and 1 leave the ranking without a
             // winner, and the store asks instead of guessing.
             visits(1, 5);
             build();
         },
         false, -1, nullptr, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Rules and switches of one case would decide the next, so each case gets new preferences
        // and a new world.
        fresh();
        visits(0, 5);
        build();
        // Takes the place of a real sending process. It gives the app rules something to match and
        // the picker a name to show.
        store->testSource = Store::TestSource{"com.example.mail", "Mail"};
        c.setUp();
        store->route({.url = link, .asking = c.asking});
        // The answer of a claimed app arrives through the queue; without this the cases where it
        // declines would look as if nothing had opened.
        queue.drain();

        if (c.profile < 0) {
            EXPECT_TRUE(routes->openings.empty());
        } else {
            ASSERT_EQ(routes->openings.size(), 1u);
            EXPECT_EQ(routes->openings[0].profile, world->p[size_t(c.profile)]);
            EXPECT_EQ(routes->openings[0].url, link);
            EXPECT_FALSE(routes->openings[0].privately);
            if (c.status) {
                EXPECT_EQ(store->lastOpened->choice.status, c.status);
            }
        }
        if (c.lastRoute) {
            EXPECT_EQ(store->lastRoute(), c.lastRoute);
        }
        EXPECT_EQ(std::holds_alternative<Modes::Pick>(store->mode()), c.picker)
            << store->lastRoute().value_or("").toStdString();
        if (c.picker) {
            EXPECT_EQ(store->mode(), Mode(Modes::Pick{link}));
            EXPECT_EQ(store->pickSource(), "Mail");
        }
    }
}

// The reason names what the rule was made for: the app for an app rule, the site for a site rule.
// The same words then end the account of the route.
TEST_F(StoreRouteTest, RuleReasonsNameTheSiteAndTheApp) {
    visits(0, 5);
    build();
    store->testSource = Store::TestSource{"com.example.mail", "Mail"};
    prefs->setAppRule("com.example.mail", "Mail", *world->p[2]);
    store->route({.url = link});
    EXPECT_EQ(onlyOpening().profile, world->p[2]);
    EXPECT_EQ(store->lastOpened->choice.reasons, QStringList{"always from Mail"});
    EXPECT_EQ(store->lastRoute(), "www.a.example → Chrome · Gamma · your rule · always from Mail");

    // A copied link has no source app, so no app rule applies to it.
    routes->openings.clear();
    prefs->setRule("a.example", *world->p[1]);
    // The test source is still set, but a copied link does not take it, as the empty routeSource
    // below shows.
    store->route({.url = link, .copied = true});
    EXPECT_EQ(onlyOpening().profile, world->p[1]);
    EXPECT_EQ(store->lastOpened->choice.reasons, QStringList{"always a.example"});
    EXPECT_TRUE(store->routeCopied);
    EXPECT_FALSE(store->routeSource);
}

TEST_F(StoreRouteTest, RefusesWhatIsNotAWebLinkWithoutLoggingIt) {
    build();
    // Two have another scheme, and the last has the right scheme but no host, so the scheme alone
    // does not make a link acceptable.
    for (const char* refused : {"mailto:someone@a.example", "ftp://a.example/file", "https://"}) {
        SCOPED_TRACE(refused);
        store->setProblem(std::nullopt);
        panels = 0;
        store->route({.url = refused});
        ASSERT_TRUE(store->problem());
        EXPECT_EQ(store->problem()->bold, "Brevanto only opens web links.");
        EXPECT_EQ(store->problem()->text,
                  " An app sent it something else (not an http or https link), so nothing was opened.");
        EXPECT_FALSE(store->problem()->retry);
        EXPECT_EQ(panels, 1);
        EXPECT_TRUE(routes->openings.empty());
        EXPECT_TRUE(workspace->opened.empty());
    }
    // The refusal is logged without the address, since such a link can hold something private like
    // a mail address. The loop below looks for the host used in the refused links.
    EXPECT_TRUE(logged.contains("route: not a web link, not opened"));
    for (const QString& line : logged)
        EXPECT_FALSE(line.contains("a.example")) << line.toStdString();

    // A file link from the system is routed like a web link.
    store->route({.url = "file:///home/me/Plan%20B.pdf"});
    EXPECT_EQ(store->mode(), Mode(Modes::Pick{"file:///home/me/Plan%20B.pdf"}));
}

TEST_F(StoreRouteTest, WaitsForTheFirstIndex) {
    visits(0, 5);
    // There is no index yet, so route starts the build itself and leaves the link on the waiting
    // list. Nobody has to send it again.
    store->route({.url = link});
    EXPECT_TRUE(routes->openings.empty());
    EXPECT_TRUE(store->building());
    settle();
    EXPECT_EQ(onlyOpening().profile, world->p[0]);
}

TEST_F(StoreRouteTest, ExpandsAShortLinkBeforeRouting) {
    QDir().mkpath(home.cache());
    ASSERT_TRUE(QFile::copy(BREVANTO_SEEDS "/url-shorteners.txt", home.cache() + "/url-shorteners.txt"));
    // The list of link shorteners is kept outside the store, so it is forgotten here before the
    // seed file is read, and again at the end so that later tests do not meet it.
    ShortLinks::forgetForTesting();
    ShortLinks::refresh();
    visits(0, 5);
    build();
    prefs->setExpandShortLinks(true);
    const struct {
        std::optional<QString> expanded;
        QString opened;
    } cases[] = {{link, link}, {std::nullopt, "https://bit.ly/3xYz"}};
    for (const auto& c : cases) {
        routes->openings.clear();
        routes->expanded = c.expanded;
        // The recorded links add up over both cases, so the count before is what shows that route
        // has not yet asked.
        const qsizetype asked = routes->expandedLinks.size();
        // Asking for the picker makes the final link visible in the mode, without an opening.
        store->route({.url = "https://bit.ly/3xYz", .asking = true});
        // route returns before the expansion runs; the link waits for it.
        EXPECT_EQ(routes->expandedLinks.size(), asked);
        EXPECT_EQ(store->mode(), Mode(Modes::Home{}));
        settle();
        EXPECT_EQ(store->mode(), Mode(Modes::Pick{c.opened}));
        // Back to the start, because the next case checks that the mode is still Home right after
        // route returns.
        store->setMode(Modes::Home{});
    }
    // The second case asks again for the same link: the result of the first is not reused.
    EXPECT_EQ(routes->expandedLinks, QStringList({"https://bit.ly/3xYz", "https://bit.ly/3xYz"}));
    ShortLinks::forgetForTesting();
}

TEST_F(StoreRouteTest, WritesEveryFormOfTheAccount) {
    visits(0, 5);
    build();
    const BrowserPtr safari = Browser::make("Safari", "com.apple.Safari", "", Family::safari, "/x/Safari");
    safari->setProfiles({{"Default", "Personal", "", "", "/x/Safari/d", {}, {}}});

    // The second argument is true for a choice that the store made itself; it then shows a toast
    // and learns nothing, as LearnsOnlyFromTheUsersOwnPicks shows. The third asks for a private
    // window.
    store->openChoice(choiceFor(0), true, false);
    EXPECT_EQ(store->lastRoute(), "www.a.example → Chrome · Alpha · used · you use it here");

    store->openChoice(choiceFor(1), false, true);
    // The private note takes the place of the status and the reason.
    EXPECT_EQ(store->lastRoute(), "www.a.example → Chrome · Beta · private window");
    EXPECT_TRUE(routes->openings.back().privately);

    // Safari has no private windows here: the reason line, not the private note.
    Choice inSafari = choiceFor(0);
    inSafari.profile = safari->profiles().front();
    store->openChoice(inSafari, false, true);
    EXPECT_EQ(store->lastRoute(), "www.a.example → Safari · Personal · used · you use it here");
    EXPECT_FALSE(routes->openings.back().privately);

    Choice bare = choiceFor(2);
    // Without status and reasons the line ends after the profile name, with no separator left
    // over.
    bare.status.clear();
    bare.reasons.clear();
    store->openChoice(bare, true, false);
    EXPECT_EQ(store->lastRoute(), "www.a.example → Chrome · Gamma");

    // A choice without a link opens the profile's window and leaves the account alone.
    store->openChoice(choiceFor(2, std::nullopt), false, false);
    EXPECT_EQ(store->lastRoute(), "www.a.example → Chrome · Gamma");
    EXPECT_EQ(routes->openings.back().url, std::nullopt);

    prefs->setReuseTabs(true);
    routes->openTabs = {link};
    const size_t opened = routes->openings.size();
    store->openChoice(choiceFor(0), true, false);
    EXPECT_EQ(store->lastRoute(), "www.a.example → Chrome · Alpha · already open");
    // The world switched to the tab, so no opening was added, yet the account is still written.
    EXPECT_EQ(routes->openings.size(), opened);
    EXPECT_EQ(toasts.back().status, "switched to the open tab");
    // The toast of a tab switch carries no link, unlike the choice it was made from.
    EXPECT_EQ(toasts.back().url, std::nullopt);
    store->openChoice(choiceFor(0), true, true);   // a private window never reuses a tab
    EXPECT_EQ(routes->openings.size(), opened + 1);
    prefs->setReuseTabs(false);

    store->openChoice(choiceFor(0, "file:///home/me/Plan%20B.pdf"), true, false);
    // A file has no host, so its name stands in that place, with %20 turned back into a space.
    EXPECT_EQ(store->lastRoute(), "Plan B.pdf → Chrome · Alpha · used · you use it here");

    prefs->setRoutingOff(true);
    // With routing off the link goes through the workspace and not the opener, so it shows up in
    // workspace->opened, and lastPlain remembers the browser.
    store->route({.url = link});
    EXPECT_EQ(store->lastRoute(), "www.a.example → Chrome · routing is off");
    ASSERT_TRUE(store->lastPlain);
    EXPECT_EQ(store->lastPlain->browser, world->chrome);
    ASSERT_FALSE(workspace->opened.empty());
    EXPECT_EQ(workspace->opened.back().first, QStringList{link});
}

TEST_F(StoreRouteTest, PlainOpeningTakesThePreviousBrowserWhenInstalled) {
    visits(3, 5);   // Firefox's profile is the one used last
    build();
    prefs->setRoutingOff(true);
    // The same suite and folder that the store's preferences use, so the value set below is the
    // one the store finds.
    UserDefaults standard(UserDefaults::standardSuite(), Paths::preferences());
    const struct {
        const char* previous;
        BrowserPtr expected;
    } cases[] = {
        {"com.google.Chrome", world->chrome},
        {"com.example.uninstalled", world->firefox},
    };
    for (const auto& c : cases) {
        standard.set("previousBrowser", QString(c.previous));
        store->route({.url = link, .asking = true});
        ASSERT_TRUE(store->lastPlain) << c.previous;
        EXPECT_EQ(store->lastPlain->browser, c.expected) << c.previous;
    }
    EXPECT_TRUE(routes->openings.empty());
}

// A fresh home: Chromium and Firefox ESR are installed but were never started, so no profile is
// known anywhere.
struct FreshHomeWorld : RouteWorld {
    BrowserPtr chromium = Browser::make("Chromium", "org.chromium.Chromium", "/apps/chromium.desktop", Family::chromium,
                                        "/home/.config/chromium");
    BrowserPtr esr = Browser::make("Firefox ESR", "org.mozilla.firefox", "/apps/firefox-esr.desktop", Family::firefox,
                                   "/home/.mozilla/firefox");
    FreshHomeWorld() {
        // No facts and an empty discover mean that there is no profile, while the installed list
        // still names two browsers. That gap between installed and known is what the tests below
        // use.
        facts.clear();
        installed = {chromium, esr};
    }
    std::vector<BrowserPtr> discover() override { return {}; }
};

TEST_F(StoreRouteTest, ALinkWithNoProfileToGoToOpensInAnInstalledBrowser) {
    // With a remembered default among the installed browsers that one starts. With none, or one
    // that is gone, the first in the installed list does, which is Chromium. Asking for the picker
    // makes no difference, as it would have nothing to show.
    const struct {
        const char* name;
        const char* previous;   // the default browser before; nullptr: none remembered
        bool indexFirst;        // false: the link arrives before the first index
        bool asking;
        const char* started;
    } cases[] = {
        {"before the first index", nullptr, false, false, "/apps/chromium.desktop"},
        {"the default browser before", "org.mozilla.firefox", true, false, "/apps/firefox-esr.desktop"},
        {"a default before that is gone", "com.example.gone", true, false, "/apps/chromium.desktop"},
        {"held to ask", nullptr, true, true, "/apps/chromium.desktop"},
    };
    for (const auto& c : cases) {
        fresh(std::make_shared<FreshHomeWorld>());
        std::vector<std::pair<QString, QString>> said;
        // Connected after fresh, since that call has just replaced the store.
        QObject::connect(store.get(), &Store::showOpenedPlainly, store.get(),
                         [&said](const QString& name, const QString& app) { said.emplace_back(name, app); });
        // Written after fresh, which deletes the preferences file, and before route reads it.
        if (c.previous)
            UserDefaults(UserDefaults::standardSuite(), Paths::preferences())
                .set(PrefsKeys::previousBrowser, QString(c.previous));
        if (c.indexFirst)
            build();
        // The panel counter is not reset between cases, so the value before is kept to compare
        // with.
        const int panelsBefore = panels;

        store->route({.url = link, .asking = c.asking});
        // Also builds the index for the case where the link came first; for that one nothing is
        // decided until here.
        settle();
        ASSERT_EQ(workspace->opened.size(), 1u) << c.name;
        EXPECT_EQ(workspace->opened[0].first, QStringList{link}) << c.name;
        EXPECT_EQ(workspace->opened[0].second, c.started) << c.name;
        ASSERT_EQ(said.size(), 1u) << c.name;
        EXPECT_EQ(said[0].second, c.started) << c.name;
        // The account and the notice must name the same browser, so the expected text is made from
        // the name in the signal.
        EXPECT_EQ(store->lastRoute(), "www.a.example → " + said[0].first) << c.name;
        // No picker, nor a panel without a card.
        EXPECT_EQ(std::get_if<Modes::Pick>(&store->mode()), nullptr) << c.name;
        EXPECT_TRUE(store->choices().isEmpty()) << c.name;
        EXPECT_EQ(panels, panelsBefore) << c.name;
        EXPECT_FALSE(store->problem()) << c.name;
        EXPECT_TRUE(routes->openings.empty()) << c.name;
    }
}

TEST_F(StoreRouteTest, WithoutAnyBrowserTheBannerSaysWhyNothingOpened) {
    auto nothing = std::make_shared<FreshHomeWorld>();
    // Neither profiles nor installed browsers remain, so plain opening has no target either. This
    // is the one outcome here that needs the panel, because the banner is all the user gets to
    // see.
    nothing->installed.clear();
    fresh(nothing);
    const int panelsBefore = panels;
    store->route({.url = link});
    settle();
    EXPECT_TRUE(workspace->opened.empty());
    ASSERT_TRUE(store->problem());
    EXPECT_EQ(store->problem()->bold, "No web browser was found, so the link wasn't opened.");
    EXPECT_EQ(panels, panelsBefore + 1);
    EXPECT_EQ(std::get_if<Modes::Pick>(&store->mode()), nullptr);
}

// The picker's rows: the ranked profiles, hidden or not, then the visible ones. With every profile
// hidden and none ranked it would have no card.
TEST_F(StoreRouteTest, APickerWithoutACardNeverShows) {
    TextSet keys;
    for (const ProfilePtr& profile : world->p)
        keys.insert(profile->key());
    prefs->setHiddenProfiles(keys);
    build();
    store->route({.url = link, .asking = true});
    settle();
    EXPECT_EQ(std::get_if<Modes::Pick>(&store->mode()), nullptr);
    // The request to ask is dropped and the link opens plainly in the browser, so the user is not
    // left with an empty picker.
    EXPECT_EQ(panels, 0);
    ASSERT_EQ(workspace->opened.size(), 1u);
    EXPECT_EQ(workspace->opened[0].first, QStringList{link});
    EXPECT_EQ(workspace->opened[0].second, world->chrome->app());

    // A hidden profile the ranking names still makes a card.
    visits(1, 5);
    // The same world goes in again, so the visits added above are kept for the next build, while
    // the preferences start from nothing and must have the hidden list set again.
    fresh(routes);
    prefs->setHiddenProfiles(keys);
    build();
    store->route({.url = link, .asking = true});
    settle();
    ASSERT_NE(std::get_if<Modes::Pick>(&store->mode()), nullptr);
    // One card: the visits rank profile 1, and the others are hidden and unranked.
    ASSERT_EQ(store->choices().size(), 1);
    EXPECT_EQ(store->choices()[0].profile, world->p[1]);
    EXPECT_TRUE(workspace->opened.empty());
}

TEST_F(StoreRouteTest, ClaimedAppIsToldAboutOnce) {
    const DesktopApp notes{"com.example.notes", "Notes", "/Applications/Notes.app"};
    visits(0, 5);
    build();
    DesktopApps::setLocate([](const QString&) { return std::nullopt; });
    store->setInstalled({DesktopApps::Installed{notes, {}, {"*.a.example"}, {}, false}});
    store->setVerified({});
    prefs->setDesktopAppsOff({});
    // Switched on by the user: no notice at all.
    prefs->setDesktopApps({notes.bundleID});
    routes->claimedTakes = true;
    store->route({.url = link});
    queue.drain();
    EXPECT_EQ(store->lastRoute(), "www.a.example → the Notes app");
    ASSERT_TRUE(store->lastDesktop);
    EXPECT_EQ(store->lastDesktop->app, notes.bundleID);
    EXPECT_TRUE(offers.empty());
}

TEST_F(StoreRouteTest, SignInLinkGoesWhereTheSiteWasJustVisited) {
    visits(0, 5);
    build();
    const QString signIn = QStringLiteral("https://login.a.example/signin?token=Zq8Lm2Pa9Rt5Kp0Lw3Xy7Vb4");
    // Ages in seconds with the words expected for them. Minutes are rounded down: 61 gives 1 min,
    // and 899 is 14.98 min and gives 14. Below a minute it is "just now", and so is -5, a visit
    // that lies ahead of the clock.
    const struct {
        double ago;
        const char* reason;
    } cases[] = {
        {59, "you were on a.example here just now"},
        {61, "you were on a.example here 1 min ago"},
        {-5, "you were on a.example here just now"},
        {899, "you were on a.example here 14 min ago"},
    };
    for (const auto& c : cases) {
        routes->openings.clear();
        // Profile 2 has no visits in the index while profile 0 has five, so opening in 2 shows
        // that a recent visit beats the ranking for a sign-in link.
        routes->recent = {RecentVisitor{world->p[2], c.ago}};
        store->route({.url = signIn});
        ASSERT_EQ(routes->openings.size(), 1u) << c.ago;
        EXPECT_EQ(routes->openings[0].profile, world->p[2]);
        EXPECT_EQ(store->lastOpened->choice.reasons, QStringList{c.reason});
        EXPECT_EQ(store->lastOpened->choice.status, "just visited");
    }

    // From a terminal, with no recent visit and nothing learned: ask.
    routes->openings.clear();
    routes->recent.clear();
    // The ranking could still name profile 0, but for a sign-in link started from a terminal the
    // store does not rely on it and asks.
    routes->commandLine = true;
    store->route({.url = signIn});
    EXPECT_TRUE(routes->openings.empty());
    EXPECT_EQ(store->mode(), Mode(Modes::Pick{signIn}));

    // A sign-in the user picked for the site wins.
    prefs->learn("a.example", std::nullopt, *world->p[1], 1.0, std::nullopt);
    store->route({.url = signIn});
    EXPECT_EQ(onlyOpening().profile, world->p[1]);
    EXPECT_EQ(store->lastOpened->choice.reasons, QStringList{"you picked it for a.example sign-ins"});
}

TEST_F(StoreRouteTest, ReportsABadOutcomeWithABannerAndARefresh) {
    visits(0, 5);
    build();
    // Failed means that nothing opened; OpenedInstead means that the link did open, but in the
    // wrong profile. The two differ in the banner's words and in whether the caller's failure
    // action runs. The helperMissing reason also gets its own text and sets the helper flag.
    const struct {
        Opener::Outcome outcome;
        const char* bold;
        const char* text;
        bool helper;
        bool failedAction;
    } cases[] = {
        {Opener::Failed{"the profile no longer exists"}, "Couldn't open Chrome · Alpha",
         ": the profile no longer exists. Try again or pick another profile.", false, true},
        {Opener::OpenedInstead{"Chrome isn't installed anymore"}, "Opened in Chrome's last-used profile",
         " instead of Alpha: Chrome isn't installed anymore. Try again or pick another profile.", false, false},
        {Opener::OpenedInstead{Opener::helperMissing}, "Opened in Chrome's last-used profile",
         " instead of Alpha: Brevanto's helper isn't saved yet. Try again or pick another profile.", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bold);
        routes->openings.clear();
        store->setProblem(std::nullopt);
        panels = hidden = 0;
        int ranFailed = 0;
        const int builds = world->builds;
        // Kept in a variable because the banner's retry must carry the id of this very choice.
        const Choice choice = choiceFor(0);
        store->openChoice(choice, true, false, [&ranFailed] { ++ranFailed; });
        // The test plays the browser and reports the outcome. The store handles it through the
        // queue, so the banner is there only after the drain.
        onlyOpening().completion(c.outcome);
        queue.drain();

        ASSERT_TRUE(store->problem());
        EXPECT_EQ(store->problem()->bold, c.bold);
        EXPECT_EQ(store->problem()->text, c.text);
        ASSERT_TRUE(store->problem()->retry);
        EXPECT_EQ(store->problem()->retry->id, choice.id);
        EXPECT_EQ(store->problem()->helper, c.helper);
        EXPECT_FALSE(store->problem()->accessibility);
        EXPECT_EQ(store->failed(), world->p[0]);
        // Written for all three outcomes, also when the link opened in another profile: the
        // account is about the profile that was asked for.
        EXPECT_EQ(store->lastRoute(), "didn't open in Chrome · Alpha");
        EXPECT_EQ(hidden, 1);
        EXPECT_EQ(panels, 1);
        // Runs for a real failure only. After OpenedInstead the link is already in front of the
        // user, so the caller has nothing to make good.
        EXPECT_EQ(ranFailed, c.failedAction ? 1 : 0);
        // The fake browser's application is not installed, so the index is built again.
        settle();
        EXPECT_EQ(world->builds, builds + 1);
    }

    // The next opening clears the retry banner and the failed profile; a good outcome changes nothing.
    routes->openings.clear();
    store->openChoice(choiceFor(1), true, false);
    // Checked before the completion is called: starting the next opening is enough to clear the
    // banner, its success is not needed.
    EXPECT_FALSE(store->problem());
    EXPECT_FALSE(store->failed());
    onlyOpening().completion(Opener::Opened{});
    queue.drain();
    EXPECT_FALSE(store->problem());
    EXPECT_EQ(store->lastRoute(), "www.a.example → Chrome · Beta · used · you use it here");
}

TEST_F(StoreRouteTest, LearnsOnlyFromTheUsersOwnPicks) {
    visits(0, 5);
    build();
    // Chosen by the store itself. Learning from this would make the store confirm its own guesses.
    store->openChoice(choiceFor(1), true, false);
    EXPECT_TRUE(prefs->learned().isEmpty());
    EXPECT_EQ(toasts.size(), 1u);

    // Picked by the user, yet a private window leaves no trace in what is learned.
    store->openChoice(choiceFor(1), false, true);   // private
    EXPECT_TRUE(prefs->learned().isEmpty());

    store->openChoice(choiceFor(1), false, false);
    ASSERT_EQ(prefs->learned().size(), 1);
    EXPECT_EQ(prefs->learned()[0].site, "a.example");
    EXPECT_EQ(prefs->learned()[0].weight, 1.0);
    // Still the toast of the first opening: the user who picks a profile by hand is not told what
    // was just picked.
    EXPECT_EQ(toasts.size(), 1u);
}

TEST_F(StoreRouteTest, CorrectsAnUndonePickOnlyForAnotherProfile) {
    visits(0, 5);
    build();
    // The undone opening was in profile 0. Picking 0 again confirms it and leaves the one learned
    // entry of the pick; picking 1 shows that it was wrong, so a taken-back entry and a second
    // learned entry of weight -1 are added.
    for (const int picked : {0, 1}) {
        SCOPED_TRACE(picked);
        // Both lists live in the preferences shared by the two rounds, so they are emptied before
        // the counts are compared.
        prefs->setLearned({});
        prefs->setTakenBack({});
        store->ask(link, std::nullopt);
        store->undone = Store::Undone{"a.example", std::nullopt, world->p[0], link};
        store->openChoice(choiceFor(picked), false, false);
        // Used up by the next pick whichever profile it names, so that a later pick cannot correct
        // the same opening twice.
        EXPECT_FALSE(store->undone);
        const bool corrected = picked != 0;
        EXPECT_EQ(prefs->takenBack().size(), corrected ? 1 : 0);
        EXPECT_EQ(prefs->learned().size(), corrected ? 2 : 1);
        if (corrected) {
            EXPECT_EQ(prefs->takenBack()[0].profile, world->p[0]->key());
            EXPECT_EQ(prefs->learned()[1].weight, -1.0);
        }
    }
}

TEST_F(StoreRouteTest, ClosesTheRememberedTabOnlyForTheLinkStillAskedAbout) {
    build();
    const Opener::TabRef tab{link, 1, 2};
    const QString other = QStringLiteral("https://b.example/");
    // The remembered tab belongs to the first link. When the picker has moved on to another link,
    // closing that tab would take away a page the user did not decide about.
    const struct {
        QString asked;
        bool closed;
    } cases[] = {{link, true}, {other, false}};
    for (const auto& c : cases) {
        routes->closed.clear();
        store->ask(c.asked, std::nullopt);
        store->pendingClose = Store::PendingClose{"com.google.Chrome", tab, link};
        store->openChoice(choiceFor(1, c.asked), false, false);
        // Forgotten in both cases, so a tab that was not closed now is not closed by a later pick
        // either.
        EXPECT_FALSE(store->pendingClose);
        EXPECT_EQ(routes->closed.size(), c.closed ? 1u : 0u) << c.asked.toStdString();
    }
}

TEST_F(StoreRouteTest, AlwaysUseMakesTheRuleForThePickSite) {
    build();
    store->ask(link, std::nullopt);
    store->setAlwaysUse(true);
    // A private pick makes no rule, but it does not use up the switch: the normal pick after it
    // makes the rule without the switch being set again.
    store->openChoice(choiceFor(1), false, true);
    EXPECT_TRUE(prefs->rules().isEmpty());
    store->openChoice(choiceFor(1), false, false);
    EXPECT_EQ(prefs->rules().value("a.example"), world->p[1]->key());
}

TEST_F(StoreRouteTest, TheThreeHundredAndFirstTakenBackPushesOutTheOldest) {
    // Numbered from 1, so the links show which entry went: 301 entries into a list that holds 300
    // drop /1 and leave /2 to /301, oldest first.
    for (int i = 1; i <= 301; ++i)
        store->tookBack(QStringLiteral("https://a.example/%1").arg(i), world->p[0]);
    const QList<TakenBack> kept = prefs->takenBack();
    ASSERT_EQ(kept.size(), 300);
    EXPECT_EQ(kept.front().url, "https://a.example/2");
    EXPECT_EQ(kept.back().url, "https://a.example/301");
}

TEST_F(StoreRouteTest, WhyAndTheTieNote) {
    build();
    Choice choice = choiceFor(0);
    // Two reasons at most are shown, and an empty one is left out without the third moving up:
    // "three" does not appear.
    choice.reasons = {"one", "", "three"};
    EXPECT_EQ(store->why(choice), "used · one");
    choice.reasons = {"one", "two", "three"};
    EXPECT_EQ(store->why(choice), "used · one · two");
    EXPECT_EQ(store->why(Choice{}), "");

    // The tie note names the site of the link being asked about, so a pick has to be open first.
    store->ask(link, std::nullopt);
    const auto rows = [this](const char* first, const char* second) {
        Choice a = choiceFor(0);
        a.status = first;
        Choice b = choiceFor(1);
        b.status = second;
        store->setChoices({a, b});
    };
    rows("signed in", "signed in");
    EXPECT_EQ(store->pickTie(), "A tie: you're signed in to a.example in Alpha and Beta, and use both about as often.");
    rows("used", "used");
    EXPECT_EQ(store->pickTie(), "A tie: a.example is used in Alpha and Beta, and you use both about as often.");
    // The note needs the same status in both rows, and one it has words for. Different statuses
    // explain the order by themselves, and empty ones give nothing to say.
    rows("used", "signed in");
    EXPECT_FALSE(store->pickTie());
    rows("", "");
    EXPECT_FALSE(store->pickTie());
}

TEST_F(StoreRouteTest, SourceIsTheSenderChainOrTheAppBefore) {
    const QString apps = home.path() + "/Applications";
    // Inside another application's bundle, so it is a helper and not something the user would know
    // as the sender. The agent below is ruled out by its background-only mark, and the last one by
    // having no location.
    const QString nested = writeBundle(apps + "/Host.app/Contents/Helpers", "Tool", "com.example.tool", {});
    const QString editor = writeBundle(apps, "Editor", "com.example.editor", {});
    const QString agent = writeBundle(apps, "Agent", "com.example.agent", {}, "1.0", {{"LSBackgroundOnly", true}});
    EXPECT_FALSE(Store::isSource({"com.example.tool", "Tool", nested, 1}));
    EXPECT_TRUE(Store::isSource({"com.example.editor", "Editor", editor, 2}));
    EXPECT_FALSE(Store::isSource({"com.example.agent", "Agent", agent, 3}));
    EXPECT_FALSE(Store::isSource({"com.example.none", "None", std::nullopt, 4}));

    build();
    // The sender 40 is the nested helper, which does not count, so the search goes up to its
    // parent 30, the editor. Process 20 has no application and is not needed.
    routes->chain = {40, 30, 20};
    routes->apps[40] = {"com.example.tool", "Tool", nested, 40};
    routes->apps[30] = {"com.example.editor", "Editor", editor, 30};
    store->route({.url = link, .sender = 40, .asking = true});
    EXPECT_EQ(store->routeSource, "Editor");
    EXPECT_EQ(store->routeIcon, editor);

    // Sent while this application is in front: the app the user was in before.
    routes->chain.clear();
    store->lastActive = Activation::App{"com.example.mail", "Mail", editor, 9};
    Activation::setFrontmostForTesting(Activation::App{"com.quorvel.brevanto", "Brevanto", std::nullopt, 1});
    store->route({.url = link, .sender = 40, .asking = true});
    EXPECT_EQ(store->routeSource, "Mail");
}

// A program installed the Linux way that started the link (through xdg-open and a shell) is its
// source, found while it runs, and its app rule applies; the browser in front is not credited.
TEST_F(StoreRouteTest, AProgramInstalledTheLinuxWayIsTheSourceItsAppRuleMatches) {
    QDir().mkpath(home.cache());
    ASSERT_TRUE(QFile::copy(BREVANTO_SEEDS "/url-shorteners.txt", home.cache() + "/url-shorteners.txt"));
    ShortLinks::forgetForTesting();
    ShortLinks::refresh();
    // A program and the desktop entry that starts it. The entry's file name without its ending,
    // org.example.Chat, is the identifier that the app rule below is made for.
    const QString chat = home.program("usr/bin/chat");
    const QString entry = home.write("usr/share/applications/org.example.Chat.desktop",
                                     desktopEntry("Chat", chat + " %U", "text/plain;"));
    FakeProcesses processes;
    // The program is a script, so the process runs the Python interpreter and the program's path
    // is only its first argument. The source has to be found through that argument, matched with
    // the command in the desktop entry. The canonical path is used, as a real process table could
    // show it with links resolved.
    processes.add(500, 1, "/usr/bin/python3.11", {"/usr/bin/python3", QFileInfo(chat).canonicalFilePath()});
    processes.add(510, 500, "/usr/bin/dash", {"/bin/sh", "/usr/bin/xdg-open", "https://bit.ly/3xYz"});

    fresh(std::make_shared<SystemRouteWorld>());
    // Without the rule these visits would send the link to profile 0, so an opening in profile 2
    // shows that the source was found.
    visits(0, 5);
    build();
    prefs->setAppRule("org.example.Chat", "Chat", *world->p[2]);
    prefs->setExpandShortLinks(true);
    // The expansion is what puts time between the arrival of the link and the decision, and both
    // processes exit in that gap.
    routes->expanded = link;
    // A browser in front that would be credited if the process chain were not followed.
    Activation::setFrontmostForTesting(Activation::App{"org.chromium.Chromium", "Chromium", std::nullopt, 7});

    store->route({.url = "https://bit.ly/3xYz", .sender = 510});
    // The opener and the program exit while the short link expands.
    processes.remove(510);
    processes.remove(500);
    settle();
    EXPECT_EQ(onlyOpening().profile, world->p[2]);
    EXPECT_EQ(store->routeSource, "Chat");
    // A program installed this way has no bundle, so the desktop entry stands in as the place of
    // its icon.
    EXPECT_EQ(store->routeIcon, entry);
    EXPECT_EQ(store->lastOpened->choice.reasons, QStringList{"always from Chat"});
    ShortLinks::forgetForTesting();
}

// A link decided again after a desktop app had it keeps the source of its first decision: by
// then the sender may have exited and the app that had the link may be in front.
TEST_F(StoreRouteTest, ALinkDecidedAgainKeepsItsSender) {
    const QString apps = home.path() + "/Applications";
    const QString mail = writeBundle(apps, "Mail", "com.example.mail", {});
    const DesktopApp notes{"com.example.notes", "Notes", writeBundle(apps, "Notes", "com.example.notes", {})};
    const struct {
        const char* name;
        bool takes;   // false: the app declines; true: it takes it and the user sends it to a browser
    } cases[] = {
        {"the app declines the link", false},
        {"open in a browser instead", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        // These lists outlast fresh, and the checks at the end count the entries of one case.
        toastSources.clear();
        offers.clear();
        visits(0, 5);
        build();
        prefs->setAppRule("com.example.mail", "Mail", *world->p[2]);
        // A trap for the second decision: if the source were taken again from the application in
        // front, which is then Notes, the link would go to profile 1 and not 2.
        prefs->setAppRule(notes.bundleID, notes.name, *world->p[1]);
        // Installed with a claim on the site but not switched on in the preferences, which is
        // enough for it to be asked and makes the store offer a way back when it takes the link.
        store->setInstalled({DesktopApps::Installed{notes, {}, {"*.a.example"}, {}, false}});
        routes->claimedTakes = c.takes;
        routes->chain = {40};
        routes->apps[40] = {"com.example.mail", "Mail", mail, 40};
        store->route({.url = link, .sender = 40});
        ASSERT_EQ(routes->claimedLinks, QStringList{link});
        // The app has already answered, but the store has not acted on it yet. Everything changed
        // from here to the drain happens between the two decisions.
        EXPECT_TRUE(routes->openings.empty());

        // The sender exits; the app that had the link comes to the front.
        routes->chain.clear();
        routes->apps.clear();
        Activation::setFrontmostForTesting(Activation::App{notes.bundleID, notes.name, notes.url, 50});
        queue.drain();
        if (c.takes) {
            EXPECT_TRUE(routes->openings.empty());
            ASSERT_EQ(offers.size(), 1u);
            EXPECT_EQ(offers[0].kind, Store::AppOffer::Kind::opened);
            // Accepting the offer does two things: it sends the same link on to a browser, and it
            // switches the app off so that the next link does not go there again.
            offers[0].act();
            queue.drain();
            EXPECT_FALSE(store->appOn(notes.bundleID));
        }

        EXPECT_EQ(routes->claimedLinks.size(), 1);   // no desktop app is asked again
        // Mail's rule decides although Mail is gone from the process chain: the sender of the
        // first decision was kept.
        EXPECT_EQ(onlyOpening().profile, world->p[2]);
        EXPECT_EQ(store->lastOpened->choice.reasons, QStringList{"always from Mail"});
        ASSERT_EQ(toastSources.size(), 1u);
        EXPECT_EQ(toastSources[0], "Mail");
        // The icon is kept along with the name, so the two cannot point to different applications.
        EXPECT_EQ(store->routeIcon, mail);
        EXPECT_FALSE(store->routeCopied);
    }
}

}
