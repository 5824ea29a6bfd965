/*
 * Drives Store::browserLink, which decides whether a link followed in one browser profile stays
 * there or opens in another. A test fills the world with visits, sign-ins or rules, usually builds
 * an index, asks through follow() and reads the answer with verdict(). The answer comes at once,
 * or after settle() when an index or a redirect check is still due. Openings are only recorded, so
 * a test completes them itself and drains the queue to see what follows. Tables that follow a link
 * call fresh() for each case, because the store, its preferences and the collected results would
 * otherwise carry over.
 */
#include "Base/Sites.h"
#include "Store/StoreFixture.h"
#include "Support/ScriptedTransport.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

// The world with the opener recorded (each open completes when the test says), a Firefox
// container beside the Firefox profile, and redirects answered by a scripted transport.
struct VerdictWorld : OpeningWorld {
    ScriptedTransport transport;
    std::vector<std::pair<QString, double>> redirectChecks;   // link, time limit

    VerdictWorld() {
        // Both profiles live in the same folder; the key ending in #2 and the container number 2
        // tell them apart.
        firefox->setProfiles({{"/x/Firefox/d", "Default", "", "", "/x/Firefox/d", {}, {}},
                              {"/x/Firefox/d#2", "Shopping", "", "", "/x/Firefox/d", {}, 2}});
        // Chrome's profiles come first, then the two of Firefox. The enum of indices below relies
        // on this order.
        p = chrome->profiles();
        for (const ProfilePtr& profile : firefox->profiles())
            p.push_back(profile);
        // Facts are keyed by profile, and setProfiles has just replaced the Firefox ones. The map
        // is rebuilt so that each profile in p has its own empty facts for the tests to fill.
        facts.clear();
        for (const ProfilePtr& profile : p)
            facts.emplace(profile, std::make_shared<Facts>());
    }

    // Notes the time limit the store allowed, then runs the real redirect logic, so only the
    // network is replaced.
    std::optional<QString> resolveRedirect(const QString& link, double timeout, const SiteOfLink& site) override {
        redirectChecks.emplace_back(link, timeout);
        // The leading :: picks the free function; without it the name would mean this member,
        // which takes no transport.
        return ::resolveRedirect(link, timeout, site, transport);
    }
};

// Both links belong to the site a.example although their hosts differ, www and login. That is why
// the sign-in link can count as being on the page's own site in the redirect cases.
const QString link = QStringLiteral("https://www.a.example/docs/1");
const QString signIn = QStringLiteral("https://login.a.example/signin?token=Zq8Lm2Pa9Rt5Kp0Lw3Xy7Vb4");

// Indices into world->p, also taken by world->of(), in the order VerdictWorld fills the list.
enum { alpha, beta, gamma, firefoxDefault, shopping };

class BrowserLinkTest : public StoreTest {
protected:
    // fresh() runs after the base has set up, so the store and world the tests see are the ones
    // made there.
    void SetUp() override {
        StoreTest::SetUp();
        fresh();
    }
    // The world owns the queue, and a queued job can hold the store and through it the world.
    // Emptying the queue breaks that circle before the base lets go.
    void TearDown() override {
        world->jobs.clear();
        StoreTest::TearDown();
    }
    // A new store in a new world over preferences that start from nothing.
    void fresh() {
        // Work left queued holds the store, which holds the world.
        world->jobs.clear();
        store.reset();
        // The file goes after the old store is dropped and before the new Prefs is made, so
        // settings of an earlier case can't be read back.
        QFile::remove(folder() + "/" + UserDefaults::standardSuite() + ".plist");
        prefs = std::make_shared<Prefs>(defaults());
        // The same object under two pointers: verdicts keeps the derived type, through which tests
        // reach the transport and the redirect checks.
        verdicts = std::make_shared<VerdictWorld>();
        world = verdicts;
        store = Store::make(prefs, world);
        // The connection belongs to one store and ends with it, so each new store has to be
        // connected again.
        QObject::connect(store.get(), &Store::showKept, store.get(),
                         [this](const Store::KeptNotice& notice) { notices.push_back(notice); });
        results.clear();
        notices.clear();
        closes = 0;
        reopens = 0;
        // Log checks search the whole list, so a line left by an earlier case could satisfy them.
        logged.clear();
    }

    // Visits lie 3600 apart going back from now: a count of 3 gives now - 3600, now - 7200 and now
    // - 10800. Calls add up, so one profile can have visits to several addresses. Use it before
    // the build or wait whose index is meant to count them.
    void visits(int which, int count, const QString& url = link) {
        for (int i = 0; i < count; ++i)
            world->of(which).visits.append(
                Visit{now - 3600 * (i + 1), url, hostOf(url).value_or(QString()), VisitKind::link});
    }
    // The default word makes the profile count as signed in; "login-status" is the weaker sign,
    // that it was signed in before.
    void signedIn(int which, const char* word = "device-bound") {
        world->of(which).browserSignins.insert("a.example", {word});
    }

    // Asks for the verdict on url followed in the profile with this key; the deadline is within
    // seconds from now.
    void follow(const QString& url, const std::optional<QString>& key, const std::optional<QString>& page = {},
                double within = 1.0, bool loaded = true, std::optional<qint64> container = {}) {
        // The deadline is fixed here as a moment on the test's clock, so moving time afterwards
        // uses it up, and a negative within is already late. The first callback counts requests to
        // close the tab, the second requests to open the link again.
        store->browserLink(
            url, page, key, container, loaded, time + within, [this] { ++closes; }, [this] { ++reopens; },
            [this](const Store::BrowserLinkResult& result) { results.push_back(result); });
    }
    void follow(const QString& url, int which, const std::optional<QString>& page = {}, double within = 1.0,
                bool loaded = true) {
        // Takes the profile by index and passes no container; a test about containers has to use
        // the overload with the key.
        follow(url, world->p[size_t(which)]->key(), page, within, loaded);
    }

    // The one verdict given: "moved NAME URL" or "stayed REASON".
    QString verdict() const {
        // A missing or doubled answer shows up as a count, such as "0 verdicts", and fails the
        // comparison in readable form instead of reading from an empty list.
        if (results.size() != 1)
            return QStringLiteral("%1 verdicts").arg(results.size());
        const Store::BrowserLinkResult& result = results.front();
        if (result.isMoved())
            return "moved " + result.movedTo->name() + " " + result.url;
        return "stayed " + result.why;
    }

    std::shared_ptr<VerdictWorld> verdicts;
    std::vector<Store::BrowserLinkResult> results;
    std::vector<Store::KeptNotice> notices;
    int closes = 0;
    int reopens = 0;
};

// The cases follow the order of the checks, and some set up two reasons at once to show which one
// is given. Where a profile is known it is Beta, whose key ends in B.
TEST_F(BrowserLinkTest, StaysForTheFirstReasonThatApplies) {
    const struct Case {
        const char* name;
        std::function<void()> setUp;
        QString url;
        std::optional<QString> key;   // none: the extension named no profile
        std::optional<QString> page;
        double within;
        const char* expected;
        bool decided;   // reached the profile decision, which logs the stay
    } cases[] = {
        {"moving off comes before routing off",
         [this] {
             // Both switches are off, and the reason given is the one about moving links.
             prefs->setBrowserLinks(false);
             prefs->setRoutingOff(true);
         },
         link,
         "com.google.Chrome|B",
         {},
         1.0,
         "it's turned off in Brevanto › Settings › Extension",
         false},
        {"routing off",
         [this] { prefs->setRoutingOff(true); },
         link,
         "com.google.Chrome|B",
         {},
         1.0,
         "routing is turned off in Brevanto",
         false},
        {"no profile named", {}, link, std::nullopt, {}, 1.0, "Brevanto hasn't found this profile yet", false},
        {"a mail link", {}, "mailto:me@a.example", "com.google.Chrome|B", {}, 1.0, "it isn't a web link", false},
        {"a file link", {}, "file:///home/me/notes.html", "com.google.Chrome|B", {}, 1.0, "it isn't a web link", false},
        {"the same site, half a second before the deadline",
         {},
         link,
         "com.google.Chrome|B",
         "https://a.example/start",
         0.5,
         "it's on the same site as the page",
         false},
        {"a sign-in link", {}, signIn, "com.google.Chrome|B", "https://b.example/", 1.0, "it's a sign-in link", false},
        {"an app's sign-in link",
         {},
         "https://www.a.example/authorize?client_id=x&redirect_uri=https://b.example/",
         "com.google.Chrome|B",
         {},
         1.0,
         "it's a sign-in link",
         false},
        {"a profile the index does not know",
         {},
         link,
         "com.google.Chrome|Z",
         {},
         1.0,
         "Brevanto hasn't found this profile yet",
         false},
        {"your rule names the profile it is in",
         [this] {
             // Ten visits in Alpha would win the ranking, but the rule for Beta is looked at
             // first.
             visits(alpha, 10);
             prefs->setRule("a.example", *world->p[beta]);
         },
         link,
         "com.google.Chrome|B",
         {},
         1.0,
         "your rule opens a.example in Beta",
         false},
        {"no profile used the site", {}, link, "com.google.Chrome|B", {}, 1.0, "no profile has used a.example", true},
        {"it is where the site is used most",
         [this] { visits(beta, 5); },
         link,
         "com.google.Chrome|B",
         {},
         1.0,
         "Beta is where you use a.example most",
         true},
        {"the ranking is unsure",
         [this] {
             // Equal use in two other profiles leaves no clear leader, so the link stays even
             // though Beta never used the site.
             visits(alpha, 5);
             visits(gamma, 5);
         },
         link,
         "com.google.Chrome|B",
         {},
         1.0,
         "not sure: a.example fits more than one profile",
         true},
        {"it is signed in too",
         [this] {
             // Alpha leads by 20 visits to none, and still the sign-in in Beta is enough to keep
             // the link.
             visits(alpha, 20);
             signedIn(beta);
         },
         link,
         "com.google.Chrome|B",
         {},
         1.0,
         "Beta is signed in to a.example too",
         true},
        {"it uses the site almost as much",
         [this] {
             // With equal visits only Alpha's earlier sign-in counts, a factor of 1.3. Beta then
             // has 1 / 1.3, about 0.77 of the top score, which is more than half.
             visits(alpha, 10);
             visits(beta, 10);
             signedIn(alpha, "login-status");
         },
         link,
         "com.google.Chrome|B",
         {},
         1.0,
         "Beta uses a.example almost as much as Alpha",
         true},
        {"a move after the deadline",
         [this] { visits(alpha, 5); },
         link,
         "com.google.Chrome|B",
         {},
         -1.0,
         "Brevanto took too long to decide",
         false},
    };
    for (const Case& c : cases) {
        fresh();
        // Some cases need no preparation, and calling an empty std::function would throw.
        if (c.setUp)
            c.setUp();
        build();
        follow(c.url, c.key, c.page, c.within);
        settle();
        EXPECT_EQ(verdict(), QStringLiteral("stayed ") + c.expected) << c.name;
        // A stay leaves nothing behind: no opening and no entry in takenBack(). No redirect is
        // checked either, as follow() says by default that the link is loaded.
        EXPECT_TRUE(verdicts->openings.empty()) << c.name;
        EXPECT_TRUE(prefs->takenBack().isEmpty()) << c.name;
        EXPECT_TRUE(verdicts->redirectChecks.empty()) << c.name;
        // The stay is logged with the profile but with a placeholder for the link, and only where
        // the decision between profiles was reached.
        EXPECT_EQ(logged.contains("route: browser link stayed in Chrome · Beta: <private>"), c.decided) << c.name;
        // The address must not appear in any line, however early the verdict ended.
        for (const QString& line : logged)
            EXPECT_FALSE(line.contains(c.url)) << c.name << ": " << qPrintable(line);
    }
}

// The decision's comparison is strictly greater: exactly half the top score moves the link.
TEST_F(BrowserLinkTest, ExactlyHalfTheTopScoreMoves) {
    // Both profiles have ten visits, so the sign-in factor is the whole difference. At 2.0 Beta
    // has exactly half of Alpha's score, which isn't more than half, and the link moves; at 1.3 it
    // has about 0.77 and the link stays.
    const struct {
        const char* topSignIn;   // a signed-in profile scores twice, one signed in before 1.3 times
        double ratio;
        const char* expected;
    } cases[] = {
        {"device-bound", 2.0, "moved Alpha https://www.a.example/docs/1"},
        {"login-status", 1.3, "stayed Beta uses a.example almost as much as Alpha"},
    };
    for (const auto& c : cases) {
        fresh();
        visits(alpha, 10);
        visits(beta, 10);
        signedIn(alpha, c.topSignIn);
        build();
        // The ranking is asked for directly as well, so a changed sign-in factor fails on the
        // ratio itself and not just through a puzzling verdict.
        const Service ranking = store->ranked(*store->index(), link, QString("Chrome"));
        ASSERT_GE(ranking.candidates.size(), 2) << c.topSignIn;
        EXPECT_EQ(ranking.candidates[0].profile, world->p[alpha]) << c.topSignIn;
        EXPECT_DOUBLE_EQ(ranking.candidates[0].score, c.ratio * ranking.candidates[1].score) << c.topSignIn;
        follow(link, beta);
        EXPECT_EQ(verdict(), c.expected) << c.topSignIn;
    }
}

TEST_F(BrowserLinkTest, SignedInHereBeatsAPathLead) {
    // Beta has more visits to the site, 20 to 10, but Alpha has those on the link's own path.
    // Following the path gives the link to Alpha unless Beta is signed in. With that setting off,
    // Alpha is still named as the better profile, but Beta's use of the whole site keeps the link.
    const struct {
        const char* name;
        bool hereSignedIn;   // both are then signed in
        bool followPath;
        const char* expected;
    } cases[] = {
        {"signed in here", true, true, "stayed Beta is signed in to a.example too"},
        {"the path leader", false, true, "moved Alpha https://www.a.example/docs/1"},
        {"the path not followed", false, false, "stayed Beta uses a.example almost as much as Alpha"},
    };
    for (const auto& c : cases) {
        fresh();
        visits(alpha, 10);                                  // the link's own path
        visits(beta, 20, "https://www.a.example/blog/x");   // more of the site elsewhere
        // Both are signed in, so the sign-in gives neither an edge over the other and what counts
        // is that Beta has one at all.
        if (c.hereSignedIn) {
            signedIn(alpha);
            signedIn(beta);
        }
        prefs->setBrowserLinksFollowPath(c.followPath);
        build();
        follow(link, beta);
        EXPECT_EQ(verdict(), c.expected) << c.name;
    }
}

TEST_F(BrowserLinkTest, AMoveOpensTheLinkAndAnswersAtOnce) {
    const struct {
        const char* name;
        bool loaded;
        bool cleaning;
        QString url;
        const char* opened;
        // Expected only where the link had already loaded in the tab, not where it was asked about
        // on the click.
        bool takenBack;
    } cases[] = {
        {"loaded in the tab", true, true, link, "https://www.a.example/docs/1", true},
        {"asked on the click", false, true, link, "https://www.a.example/docs/1", false},
        {"cleaned", true, true, link + "?utm_source=news", "https://www.a.example/docs/1", true},
        {"cleaning off moves the link as received", true, false, link + "?utm_source=news",
         "https://www.a.example/docs/1?utm_source=news", true},
    };
    for (const auto& c : cases) {
        fresh();
        visits(alpha, 10);
        prefs->setCleanLinks(c.cleaning);
        build();
        // No settle() follows, so the verdict has to be given before browserLink returns.
        follow(c.url, beta, std::nullopt, 1.0, c.loaded);
        EXPECT_EQ(verdict(), QStringLiteral("moved Alpha ") + c.opened) << c.name;
        ASSERT_EQ(verdicts->openings.size(), 1u) << c.name;
        EXPECT_EQ(verdicts->openings[0].profile, world->p[alpha]) << c.name;
        EXPECT_EQ(verdicts->openings[0].url, c.opened) << c.name;
        EXPECT_EQ(store->routeSource, "Chrome · Beta") << c.name;
        EXPECT_FALSE(store->routeCopied) << c.name;
        EXPECT_TRUE(logged.contains("route: browser link moved from Chrome · Beta to Chrome · Alpha")) << c.name;
        if (c.takenBack) {
            ASSERT_EQ(prefs->takenBack().size(), 1) << c.name;
            EXPECT_EQ(prefs->takenBack()[0].profile, world->p[beta]->key()) << c.name;
            // The entry keeps the link as received, with utm_source=news, even where the opened
            // address was cleaned down to /docs/1.
            EXPECT_EQ(prefs->takenBack()[0].url, c.url) << c.name;
        } else {
            EXPECT_TRUE(prefs->takenBack().isEmpty()) << c.name;
        }
        // A move made at once uses neither callback, since the result itself tells the caller.
        // Closing belongs to the later Move of a kept notice, and reopening to a failed opening.
        EXPECT_EQ(closes, 0) << c.name;
        EXPECT_EQ(reopens, 0) << c.name;
    }
}

// A link ranked on its way in is judged on that ranking only while the index and the open
// profiles it was ranked on are still the store's; else it is ranked again.
TEST_F(BrowserLinkTest, ARankingMadeAheadHoldsOnlyWhileItsIndexAndOpenProfilesDo) {
    visits(alpha, 10);
    build();
    // The link is ranked on the published view, and the ranking carries the index and the open
    // profiles it was made from. The store compares these before using it.
    const Store::ClickedLink made = Store::ClickedLink::of(link, std::nullopt, store->published()->view());
    ASSERT_TRUE(made.ahead);
    EXPECT_EQ(made.ahead->index, store->index());
    ASSERT_FALSE(made.ahead->service.candidates.isEmpty());
    EXPECT_EQ(made.ahead->service.candidates[0].profile, world->p[alpha]);
    // Nothing is ranked ahead for a link whose verdict ends before the ranking.
    EXPECT_FALSE(Store::ClickedLink::of(signIn, std::nullopt, store->published()->view()).ahead);
    EXPECT_FALSE(Store::ClickedLink::of("mailto:x@a.example", std::nullopt, store->published()->view()).ahead);

    // A ranking that names Gamma, so that its use shows.
    const auto aheadFor = [&](const Store::Published::View& view) {
        // Gamma has no visits, so a new ranking can't name it. A verdict for Gamma means the
        // ranking made ahead was used, and one for Alpha, with its ten visits, that the store
        // ranked again.
        Store::ClickedLink clicked = made;
        Service service = made.ahead->service;
        service.candidates = {Candidate{world->p[gamma], 50, 50, "used", link, {"50 recent visits"}, false}};
        // Index and open profiles come from the view passed in, so the caller chooses which state
        // the ranking claims to rest on.
        clicked.ahead = std::make_shared<const Store::ClickedLink::Ahead>(
            Store::ClickedLink::Ahead{view.index, view.open, service});
        return clicked;
    };
    const auto followWith = [&](const Store::ClickedLink& clicked) {
        // The store is kept between these calls and verdict() accepts exactly one result, so the
        // earlier one has to go.
        results.clear();
        store->browserLink(
            link, std::nullopt, world->p[beta]->key(), std::nullopt, true, time + 1.0, [] {}, [] {},
            [this](const Store::BrowserLinkResult& result) { results.push_back(result); }, clicked);
        return verdict();
    };
    EXPECT_EQ(followWith(aheadFor(store->published()->view())), "moved Gamma " + link);

    // Taken before setOpen, so this view still has the old open profiles while its index stays
    // current. Only one of the two conditions fails.
    const Store::Published::View before = store->published()->view();
    store->setOpen({{world->p[beta], 1}});
    EXPECT_EQ(followWith(aheadFor(before)), "moved Alpha " + link) << "the open profiles changed";
    EXPECT_EQ(followWith(aheadFor(store->published()->view())), "moved Gamma " + link);

    const Store::Published::View open = store->published()->view();
    // No facts have changed, yet the build gives another index object, and that alone makes the
    // earlier ranking void.
    build();
    EXPECT_NE(store->index(), open.index);
    EXPECT_EQ(followWith(aheadFor(open)), "moved Alpha " + link) << "a new index";
}

TEST_F(BrowserLinkTest, AMoveThatFailsToOpenAsksForTheLinkBack) {
    visits(alpha, 10);
    build();
    follow(link, beta);
    ASSERT_EQ(verdicts->openings.size(), 1u);
    // The verdict "moved" was given before the opener answered, so a failure can't change it any
    // more. Asking for the link back is the way left to recover it.
    verdicts->openings[0].completion(Opener::Failed{"the browser is gone"});
    // The effects of a completion come through the queue and can't be seen until it is drained.
    queue.drain();
    EXPECT_EQ(reopens, 1);
    ASSERT_TRUE(store->problem());
    EXPECT_EQ(store->problem()->bold, "Couldn't open Chrome · Alpha");

    // The successful opening needs its own start, or the reopen counted above would still be
    // there.
    fresh();
    visits(alpha, 10);
    build();
    follow(link, beta);
    verdicts->openings[0].completion(Opener::Opened{});
    queue.drain();
    EXPECT_EQ(reopens, 0);
}

TEST_F(BrowserLinkTest, TheDeadlineIsCheckedAtTheMomentOfMoving) {
    const struct {
        double within;
        const char* expected;
    } cases[] = {
        {-5, "stayed Brevanto took too long to decide"},
        {0, "stayed Brevanto took too long to decide"},
        {0.001, "moved Alpha https://www.a.example/docs/1"},
    };
    for (const auto& c : cases) {
        fresh();
        visits(alpha, 10);
        build();
        follow(link, beta, std::nullopt, c.within);
        EXPECT_EQ(verdict(), c.expected) << c.within;
        EXPECT_EQ(verdicts->openings.size(), QString(c.expected).startsWith("moved") ? 1u : 0u) << c.within;
    }
}

TEST_F(BrowserLinkTest, SiteRulesComeBeforeTheRanking) {
    // A rule for another profile moves the link even where the ranking is unsure.
    visits(alpha, 5);
    visits(beta, 5);
    prefs->setRule("a.example", *world->p[gamma]);
    build();
    follow(link, beta);
    EXPECT_EQ(verdict(), "moved Gamma https://www.a.example/docs/1");
    ASSERT_EQ(verdicts->openings.size(), 1u);
    // The recorded choice names the rule as its ground, which shows that the move didn't come out
    // of the ranking, where Gamma has no visits.
    ASSERT_TRUE(store->lastOpened);
    EXPECT_EQ(store->lastOpened->choice.status, "your rule");
    EXPECT_EQ(store->lastOpened->choice.reasons, QStringList{"always a.example"});
}

// The key names Default, but container 2 of that folder is Shopping. The rule points to the
// profile the tab is really in, so the link stays.
TEST_F(BrowserLinkTest, AContainerTabIsJudgedForItsContainer) {
    prefs->setRule("a.example", *world->p[shopping]);
    build();
    follow(link, world->p[firefoxDefault]->key(), std::nullopt, 1.0, true, 2);
    EXPECT_EQ(verdict(), "stayed your rule opens a.example in Shopping");

    // The same key without a container stands for Default itself, so the same rule now moves the
    // link.
    results.clear();
    follow(link, world->p[firefoxDefault]->key(), std::nullopt, 1.0, true, std::nullopt);
    EXPECT_EQ(verdict(), "moved Shopping https://www.a.example/docs/1");
}

TEST_F(BrowserLinkTest, WithoutAnIndexTheVerdictWaitsForIt) {
    visits(alpha, 10);
    follow(link, beta);
    follow(link, "com.google.Chrome|Z");
    // Nobody is answered while there is no index, not even the profile that will turn out to be
    // unknown, because only an index can tell.
    EXPECT_TRUE(results.empty());
    EXPECT_FALSE(world->priorities.empty());
    // A waiting link asks for its index at the priority of something the user is waiting for.
    EXPECT_EQ(world->priorities.back(), Store::Priority::userInitiated);
    settle();
    // Both waiting links are answered by the same build, in the order they were asked.
    ASSERT_EQ(results.size(), 2u);
    EXPECT_TRUE(results[0].isMoved());
    EXPECT_EQ(results[1].why, "Brevanto hasn't found this profile yet");

    // The deadline is not moved for the wait.
    fresh();
    visits(alpha, 10);
    follow(link, beta, std::nullopt, 1.0);
    // The deadline was one unit after the question, and the clock passes it while the index is
    // still to come.
    time += 2;
    settle();
    EXPECT_EQ(verdict(), "stayed Brevanto took too long to decide");
    EXPECT_TRUE(verdicts->openings.empty());
}

// Only a link the browser has not loaded yet (asked on the click itself) is checked for
// redirects; a loaded one is the browser's committed address, and fetching it again would
// repeat the click.
TEST_F(BrowserLinkTest, ALinkToThePagesSiteIsJudgedWhereItsRedirectsLead) {
    const QString away = "https://www.b.example/landing";
    const struct {
        const char* name;
        QString url;
        bool loaded;
        std::optional<Http::Response> answer;   // the link's own answer, should it be asked
        double within;
        // The expected limits fit the time left less 0.3, capped at 1: 0.8 gives 0.5, 1.0 gives
        // 0.7 and 5.0 gives 1.0. That leaves some time to act on the answer.
        double timeLimit;   // of the check; 0: no check
        // Counted apart from the checks: the sign-in link does start a check, with a limit of 0.7,
        // but the check ends without sending a request.
        int requests;
        const char* expected;
    } cases[] = {
        {"a redirect off the site", link, false, ScriptedTransport::redirect(away), 5.0, 1.0, 1,
         "moved Gamma https://www.b.example/landing"},
        {"a page of its own", link, false, ScriptedTransport::page(200, "text/html", "<html></html>"), 0.8, 0.5, 1,
         "stayed it's on the same site as the page"},
        {"a failed check", link, false, Http::Response::failure(), 1.0, 0.7, 1,
         "stayed it's on the same site as the page"},
        // Fetching it would spend its one-time token before the browser could.
        {"a sign-in link is never fetched", signIn, false, std::nullopt, 1.0, 0.7, 0,
         "stayed it's on the same site as the page"},
        {"a loaded link is where it landed", link, true, ScriptedTransport::redirect(away), 5.0, 0, 0,
         "stayed it's on the same site as the page"},
        {"a loaded sign-in link", signIn, true, ScriptedTransport::redirect(away), 5.0, 0, 0,
         "stayed it's on the same site as the page"},
    };
    for (const auto& c : cases) {
        fresh();
        // Gamma is the one profile with visits to the redirect's target, so a link judged by where
        // it leads has a profile to move to.
        visits(gamma, 10, away);
        build();
        if (c.answer)
            verdicts->transport.answer(c.url, *c.answer);
        follow(c.url, beta, QString("https://a.example/start"), c.within, c.loaded);
        // With a check pending the verdict has to wait; without one it is there as soon as
        // follow() returns.
        EXPECT_EQ(results.empty(), c.timeLimit > 0) << c.name;
        settle();
        EXPECT_EQ(verdict(), c.expected) << c.name;
        ASSERT_EQ(verdicts->redirectChecks.size(), c.timeLimit > 0 ? 1u : 0u) << c.name;
        if (c.timeLimit > 0) {
            // The limit is worked out from a deadline in floating point, so it is compared with a
            // small tolerance.
            EXPECT_NEAR(verdicts->redirectChecks[0].second, c.timeLimit, 1e-6) << c.name;
        }
        EXPECT_EQ(verdicts->transport.requests().size(), c.requests) << c.name;
        EXPECT_EQ(verdicts->openings.size(), QString(c.expected).startsWith("moved") ? 1u : 0u) << c.name;
        EXPECT_EQ(logged.contains("route: browser link: the page's own redirect leads to another site"),
                  QString(c.expected).startsWith("moved"))
            << c.name;
    }
}

TEST_F(BrowserLinkTest, AKeptNoticeOffersTheMoveLater) {
    visits(alpha, 10);
    visits(beta, 10);
    signedIn(alpha, "login-status");
    build();
    // The link is asked about on the click and carries a tracking parameter, so the later Move can
    // be checked for both the address it opens and the one it records.
    follow(link + "?utm_source=news", beta, std::nullopt, 1.0, false);
    EXPECT_EQ(verdict(), "stayed Beta uses a.example almost as much as Alpha");
    ASSERT_EQ(notices.size(), 1u);
    const Store::KeptNotice notice = notices[0];
    EXPECT_EQ(notice.site, "a.example");
    EXPECT_EQ(notice.here, world->p[beta]);
    EXPECT_EQ(notice.why, "Beta uses a.example almost as much as Alpha");
    EXPECT_EQ(notice.instead, world->p[alpha]);
    EXPECT_TRUE(verdicts->openings.empty());

    // Long after the deadline, and although the link was asked about on the click.
    time += 3600;
    // Stands for another link routed in the meantime; the Move has to set the source back to the
    // profile this link came from.
    store->routeSource = "elsewhere";
    // The Move skips the deadline, opens the cleaned link in the profile the notice offered and
    // asks for the old tab to be closed. It also records the link as taken back, which a move made
    // directly on the click doesn't do.
    notice.move();
    ASSERT_EQ(verdicts->openings.size(), 1u);
    EXPECT_EQ(verdicts->openings[0].profile, world->p[alpha]);
    EXPECT_EQ(verdicts->openings[0].url, link);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(store->routeSource, "Chrome · Beta");
    ASSERT_EQ(prefs->takenBack().size(), 1);
    EXPECT_EQ(prefs->takenBack()[0].profile, world->p[beta]->key());
    EXPECT_EQ(prefs->takenBack()[0].url, link + "?utm_source=news");
    // The Move has no way to ask for the link back.
    verdicts->openings[0].completion(Opener::Failed{"gone"});
    queue.drain();
    EXPECT_EQ(reopens, 0);
}

TEST_F(BrowserLinkTest, ANoticeOnlyWhenAnotherProfileCameClose) {
    const struct {
        const char* name;
        bool notices;
        std::function<void()> setUp;
        bool shown;
    } cases[] = {
        {"almost as much", true,
         [this] {
             visits(alpha, 10);
             visits(beta, 10);
             signedIn(alpha, "login-status");
         },
         true},
        {"notices off", false,
         [this] {
             visits(alpha, 10);
             visits(beta, 10);
             signedIn(alpha, "login-status");
         },
         false},
        {"unsure", true,
         [this] {
             // Beta has no visits and no single profile leads, but others used the site, which is
             // enough for a notice.
             visits(alpha, 5);
             visits(gamma, 5);
         },
         true},
        {"no better profile", true, [this] { visits(beta, 5); }, false},
        {"nobody used the site", true, {}, false},
    };
    for (const auto& c : cases) {
        fresh();
        // Switching notices off silences only the notice; the link still stays for the same
        // reason.
        prefs->setBrowserLinkNotices(c.notices);
        if (c.setUp)
            c.setUp();
        build();
        follow(link, beta);
        EXPECT_EQ(notices.size(), c.shown ? 1u : 0u) << c.name;
        // The emptiness test comes first, so a missing answer fails the check instead of reading a
        // result that isn't there.
        EXPECT_FALSE(results.empty() || results[0].isMoved()) << c.name;
    }
}

// Moving being off is named before routing being off, the same order as in the verdicts. Each case
// sets both switches, so one store serves them all.
TEST_F(BrowserLinkTest, BrowserLinksOffSaysWhy) {
    const struct {
        bool moving;
        bool routingOff;
        std::optional<QString> expected;
    } cases[] = {
        {false, true, "Moving links is turned off in Brevanto › Settings › Extension."},
        {false, false, "Moving links is turned off in Brevanto › Settings › Extension."},
        {true, true, "Routing is turned off in Brevanto's tray menu."},
        {true, false, std::nullopt},
    };
    for (const auto& c : cases) {
        prefs->setBrowserLinks(c.moving);
        prefs->setRoutingOff(c.routingOff);
        EXPECT_EQ(store->browserLinksOff(), c.expected) << c.moving << c.routingOff;
    }
}

}
