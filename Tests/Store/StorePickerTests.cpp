/*
 * Covers the picker that asks which profile should open a link: the order of its rows, the links
 * that wait for it and what a pick leaves in the preferences. ask() shows a link or, while a
 * visible picker holds another one, queues it; pick() shows the picker directly. panelClosed()
 * takes the next link off the queue at once but shows it only when the main queue is drained, so
 * the tests drain before they look. They set panelVisible by hand, and its value decides which way
 * ask() goes.
 */
#include "Store/PickerFixture.h"

#include <gtest/gtest.h>

namespace {

const QString link = QStringLiteral("https://www.a.example/docs/1");
const QString other = QStringLiteral("https://b.example/x");
const QString third = QStringLiteral("https://c.example/y");

using PickerOrder = PickerTest;
using PickerQueue = PickerTest;
using PickerLearning = PickerTest;

TEST_F(PickerOrder, RankedFirstThenVisibleProfilesThenDemoted) {
    // Numbers are positions in the world's list: 0 Alpha, 1 Beta, 2 Gamma, 3 Firefox's Default.
    // Only Beta has visits and is ranked. Demoting 2 gives 1, then the extras 0 and 3, then 2; if
    // 2 is hidden as well, it has no row to move and is not brought back.
    const struct Case {
        const char* name;
        std::vector<int> hidden;
        int demote;   // -1: none
        std::vector<int> order;
    } cases[] = {
        {"ranked, then the rest in index order", {}, -1, {1, 0, 2, 3}},
        {"a hidden extra profile is left out", {0}, -1, {1, 2, 3}},
        {"a hidden ranked profile still shows", {1}, -1, {1, 0, 2, 3}},
        {"the demoted ranked profile goes last", {}, 1, {0, 2, 3, 1}},
        {"a demoted extra profile goes last", {}, 2, {1, 0, 3, 2}},
        {"a demoted profile not among the rows changes nothing", {2}, 2, {1, 0, 3}},
    };
    // Five visits in Beta alone make it the one ranked profile; the others appear as extras.
    visits(1, 5, link);
    build();
    for (const Case& c : cases) {
        TextSet hidden;
        for (const int which : c.hidden)
            hidden.insert(world->p[size_t(which)]->key());
        // Set again for each case, even when empty, so that no profile stays hidden from the case
        // before.
        prefs->setHiddenProfiles(hidden);
        store->pick(link, c.demote < 0 ? nullptr : world->p[size_t(c.demote)], QStringLiteral("Mail"));
        EXPECT_EQ(rows(), c.order) << c.name;
        EXPECT_EQ(picking(), link) << c.name;
        EXPECT_EQ(store->selection(), 0) << c.name;
        for (const Choice& choice : store->choices())
            EXPECT_EQ(choice.url, link) << c.name;
        // Beta keeps its status even as the last row, while an extra row has neither status nor
        // reasons.
        EXPECT_FALSE(row(1).status.isEmpty()) << c.name;
    }
    EXPECT_TRUE(row(0).status.isEmpty());
    EXPECT_TRUE(row(0).reasons.isEmpty());
    EXPECT_EQ(store->pickSource(), QStringLiteral("Mail"));
}

TEST_F(PickerOrder, PickResetsThePanel) {
    build();
    // Everything from here to pick() is given a value that differs from its cleared state, so that
    // each expectation below shows a reset and not a default.
    store->setQuery(QStringLiteral("mail"));
    store->setAlwaysUse(true);
    store->setFailed(world->p[0]);
    store->setOtherMatches({QStringLiteral("x.example")});
    store->setHeadline(QStringLiteral("Work"));
    store->setSelection(2);
    store->pendingClose = Store::PendingClose{"com.google.Chrome", {link, 1, 1}, link};
    store->undone = Store::Undone{"a.example", std::nullopt, world->p[0], link};
    store->pick(link, nullptr, std::nullopt);
    EXPECT_TRUE(store->query().isEmpty());
    EXPECT_FALSE(store->alwaysUse());
    EXPECT_EQ(store->failed(), nullptr);
    EXPECT_TRUE(store->otherMatches().isEmpty());
    EXPECT_TRUE(store->headline().isEmpty());
    EXPECT_EQ(store->selection(), 0);
    EXPECT_FALSE(store->pendingClose);
    EXPECT_FALSE(store->undone);
}

TEST_F(PickerOrder, WaitsForTheFirstIndex) {
    // The panel is signalled right away, but the link becomes a picker only once the index is
    // there. Without visits the rows follow the index order.
    store->ask(link, std::nullopt);
    EXPECT_EQ(world->builds, 0);
    EXPECT_EQ(panels, 1);
    EXPECT_FALSE(picking());
    settle();
    EXPECT_EQ(picking(), link);
    EXPECT_EQ(world->builds, 1);
    EXPECT_EQ(rows(), (std::vector<int>{0, 1, 2, 3}));
}

TEST_F(PickerOrder, AnExtensionsProfileWaitsForTheIndexInArrivalOrder) {
    QStringList answered;
    // The callback and the link wait for the same first index: one build answers both.
    store->extensionProfile(QStringLiteral("abcdefghijklmnopqrstuvwxyz"), std::nullopt,
                            [&](const ProfilePtr& profile) { answered.append(profile ? profile->key() : "none"); });
    store->ask(link, std::nullopt);
    EXPECT_TRUE(answered.isEmpty());
    EXPECT_FALSE(picking());
    settle();
    EXPECT_EQ(answered, QStringList{"none"});
    EXPECT_EQ(picking(), link);
    EXPECT_EQ(world->builds, 1);
    // With an index in place the answer comes during the call, so no settle() is needed.
    store->extensionProfile(QStringLiteral("0123456789abcdef0123456789abcdef"), QStringLiteral("firefox"),
                            [&](const ProfilePtr&) { answered.append("again"); });
    EXPECT_EQ(answered.size(), 2);
}

TEST_F(PickerQueue, HoldsEachLinkOnceInArrivalOrder) {
    build();
    // In the last case the second third is already queued and link is already on show, which
    // leaves third and other.
    const struct Case {
        const char* name;
        std::vector<QString> asked;   // while the picker for link is visible
        std::vector<QString> queued;
    } cases[] = {
        {"the link shown is not queued", {link}, {}},
        {"another link twice is queued once", {other, other}, {other}},
        {"arrival order is kept", {third, other, third, link}, {third, other}},
    };
    for (const Case& c : cases) {
        // Each case needs an empty queue and a hidden panel, so that the first ask() shows the
        // picker for link; only then does the visible panel make later links wait.
        store->setQueued({});
        store->panelVisible = false;
        store->ask(link, std::nullopt);
        store->panelVisible = true;
        const int shown = panels;
        for (const QString& url : c.asked)
            store->ask(url, QStringLiteral("Mail"));
        QStringList urls;
        for (const Store::Queued& entry : store->queued())
            urls.append(entry.url);
        EXPECT_EQ(urls, QStringList(c.queued.begin(), c.queued.end())) << c.name;
        EXPECT_EQ(picking(), link) << c.name;
        // A link that is queued does not signal the panel again.
        EXPECT_EQ(panels, shown) << c.name;
    }
}

TEST_F(PickerQueue, VisibleHomeOrSearchGivesWayAtOnce) {
    build();
    store->panelVisible = true;
    // The queue protects only a picker in use. In the second round the mode is moved from the
    // picker to search, so the same link is shown again instead of being taken for the one on
    // show.
    for (const Mode& mode : {Mode(Modes::Home{}), Mode(Modes::Search{})}) {
        store->setMode(mode);
        store->ask(other, std::nullopt);
        EXPECT_EQ(picking(), other);
        EXPECT_TRUE(store->queued().isEmpty());
    }
    EXPECT_EQ(panels, 2);
}

TEST_F(PickerQueue, ClosingThePanelAsksTheNextOneLater) {
    build();
    store->ask(link, std::nullopt);
    store->panelVisible = true;
    store->ask(other, QStringLiteral("Mail"));
    store->ask(third, std::nullopt);
    store->panelClosed();
    // The next link has already left the queue here, although the picker still holds the closed
    // one.
    ASSERT_EQ(store->queued().size(), 1);
    EXPECT_EQ(store->queued().front().url, third);
    EXPECT_EQ(picking(), link);   // not before the panel finished closing
    queue.drain();
    EXPECT_EQ(picking(), other);
    // The source is queued along with its link and comes back with it.
    EXPECT_EQ(store->pickSource(), QStringLiteral("Mail"));
    EXPECT_EQ(panels, 2);
    store->panelClosed();
    queue.drain();
    EXPECT_EQ(picking(), third);
    EXPECT_TRUE(store->queued().isEmpty());
    store->panelClosed();
    queue.drain();
    // One signal for each of the three links; closing with an empty queue adds none.
    EXPECT_EQ(panels, 3);
}

TEST_F(PickerQueue, ALinkAskedBeforeTheNextOneShowsWaitsBehindIt) {
    // The gap between closing and draining is tested: other has left the queue but is not on show.
    // Asking for it again adds nothing, while link is queued even though the mode still names it,
    // because its picker is closed.
    const struct Case {
        const char* name;
        QString arriving;   // asked after the panel closed, before the queued link shows
        std::vector<QString> queued;
    } cases[] = {
        {"a new link", third, {third}},
        {"the link about to show", other, {}},
        {"the link of the closed picker", link, {link}},
    };
    build();
    for (const Case& c : cases) {
        store->setQueued({});
        store->panelVisible = false;
        store->ask(link, std::nullopt);
        store->panelVisible = true;
        store->ask(other, std::nullopt);
        store->panelVisible = false;
        store->panelClosed();
        const int shown = panels;
        store->ask(c.arriving, QStringLiteral("Mail"));
        // The panel is hidden, yet the arriving link may not overtake the one that is due.
        EXPECT_EQ(panels, shown) << c.name;
        queue.drain();
        EXPECT_EQ(picking(), other) << c.name;
        EXPECT_EQ(panels, shown + 1) << c.name;
        QStringList urls;
        for (const Store::Queued& entry : store->queued())
            urls.append(entry.url);
        EXPECT_EQ(urls, QStringList(c.queued.begin(), c.queued.end())) << c.name;
        // Nothing is lost: the next closing shows it.
        store->panelClosed();
        queue.drain();
        // With nothing queued, closing leaves the mode on the last link shown.
        EXPECT_EQ(picking(), c.queued.empty() ? other : c.queued.front()) << c.name;
    }
}

TEST_F(PickerQueue, ALinkShownBeforeItsTurnLeavesTheQueue) {
    build();
    store->ask(link, std::nullopt);
    store->panelVisible = true;
    store->ask(other, std::nullopt);
    // Shown directly, the link must also leave the queue, or it would be asked for a second time
    // after closing.
    store->pick(other, nullptr, std::nullopt);
    EXPECT_TRUE(store->queued().isEmpty());
}

TEST_F(PickerLearning, APickWithoutToastLearnsOnce) {
    build();
    // The word "clipboard" marks where a link came from but is no app, so the pick is learned
    // without a source.
    const struct Case {
        const char* name;
        std::optional<QString> source;
        std::optional<QString> learnedSource;
    } cases[] = {
        {"from an app", QStringLiteral("Mail"), QStringLiteral("Mail")},
        {"a copied link has no source app", QStringLiteral("clipboard"), std::nullopt},
        {"no source", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        // Learned picks add up over the cases, so the list is emptied to let a size of 1 prove a
        // single entry.
        prefs->setLearned({});
        store->pick(link, nullptr, c.source);
        store->openChoice(row(2), false, false);
        ASSERT_EQ(prefs->learned().size(), 1) << c.name;
        const Learned& learned = prefs->learned().front();
        EXPECT_EQ(learned.site, QStringLiteral("a.example")) << c.name;
        EXPECT_EQ(learned.source, c.learnedSource) << c.name;
        EXPECT_EQ(learned.profile, world->p[2]->key()) << c.name;
        EXPECT_EQ(learned.weight, 1.0) << c.name;
    }
}

// A link without a host (a file link) has no site: picking a profile for it, with or without
// "Always use", or after an undo, stores no rule and no learned pick under the empty site.
TEST_F(PickerLearning, AFileLinkLearnsNothingAndMakesNoRule) {
    const QString file = QStringLiteral("file:///home/me/notes.html");
    const struct Case {
        const char* name;
        std::function<void()> act;
    } cases[] = {
        {"a pick",
         [&] {
             store->pick(file, nullptr, QStringLiteral("Mail"));
             store->openChoice(row(2), false, false);
         }},
        {"a pick with always use",
         [&] {
             store->pick(file, nullptr, std::nullopt);
             store->setAlwaysUse(true);
             store->openChoice(row(2), false, false);
         }},
        {"a pick after an undo",
         [&] {
             // No pick() comes first: undo() itself must bring up the rows that openChoice() takes
             // its choice from.
             store->undo(Choice::of(world->p[0], file, QStringLiteral("used"), {}));
             store->openChoice(row(2), false, false);
         }},
        {"asked of the preferences",
         [&] {
             // The preferences are called directly here, so they have to refuse an empty site
             // themselves and not rely on the store.
             prefs->learn(QString(), std::nullopt, *world->p[2], 1.0, file);
             prefs->setRule(QString(), *world->p[2]);
         }},
    };
    build();
    for (const Case& c : cases) {
        prefs->setLearned({});
        prefs->setRules({});
        prefs->setRuleDates({});
        c.act();
        EXPECT_TRUE(prefs->learned().isEmpty()) << c.name;
        EXPECT_TRUE(prefs->rules().isEmpty()) << c.name;
        EXPECT_TRUE(prefs->ruleDates().isEmpty()) << c.name;
    }
    // Three of the four cases open the file, so learning nothing does not stop the opening; the
    // last one only calls the preferences.
    EXPECT_EQ(tabs->openings.size(), 3u);
}

// Discovery finds the browsers anew for each build, as the real one does: new objects for the
// same profiles. Open profiles are named by key.
struct RediscoveringWorld : TabWorld {
    // Keys stay the same when discovery makes new objects, whereas profile pointers do not.
    QSet<QString> openKeys;

    std::vector<BrowserPtr> discover() override {
        // The facts are keyed by profile pointer, so they are copied along with the old list
        // before both are replaced. Each new profile then takes over the facts of the old one at
        // the same position, which holds because the profiles are made again in the same order.
        const PerProfile<FactsPtr> before = facts;
        const std::vector<ProfilePtr> was = p;
        chrome = Browser::make("Chrome", "com.google.Chrome", "", Family::chromium, "/x/Chrome");
        chrome->setProfiles({{"A", "Alpha", "", "", "/x/Chrome/A", {}, {}},
                             {"B", "Beta", "", "", "/x/Chrome/B", {}, {}},
                             {"C", "Gamma", "", "", "/x/Chrome/C", {}, {}}});
        firefox = Browser::make("Firefox", "org.mozilla.firefox", "", Family::firefox, "/x/Firefox");
        firefox->setProfiles({{"/x/Firefox/d", "Default", "", "", "/x/Firefox/d", {}, {}}});
        p = chrome->profiles();
        p.push_back(firefox->profiles().front());
        facts.clear();
        for (size_t at = 0; at < p.size(); ++at)
            facts.emplace(p[at], before.at(was[at]));
        return {chrome, firefox};
    }
    // The result holds the profile objects of the browsers passed in: a check given the old
    // browsers answers with old pointers, even if discovery has since made new ones.
    OpenMap openProfiles(const std::vector<BrowserPtr>& browsers) override {
        ++openCalls;
        OpenMap open;
        for (const BrowserPtr& browser : browsers) {
            for (const ProfilePtr& profile : browser->profiles()) {
                if (openKeys.contains(profile->key()))
                    open.emplace(profile, 1);
            }
        }
        return open;
    }
};

// An open-profile check that started before a build and ends after it must not bring back the
// old index's profiles: the picker would list one profile twice.
TEST_F(PickerOrder, AnOpenCheckOverTakenByABuildLeavesEachProfileOnce) {
    const struct Case {
        const char* name;
        bool checkEndsLast;
    } cases[] = {
        {"the check ends before the build", false},
        {"the check ends after the build", true},
    };
    for (const Case& c : cases) {
        // Work queued for the earlier store is dropped along with it before the new world takes
        // over.
        world->jobs.clear();
        store.reset();
        auto renewing = std::make_shared<RediscoveringWorld>();
        renewing->openKeys = {QStringLiteral("com.google.Chrome|B")};
        world = renewing;
        store = Store::make(prefs, world);
        build();
        // The clock moves on between the build and the check; the assertion on two jobs confirms
        // that both requests were queued.
        time += 3;
        store->refreshOpen();
        store->refresh(0, Store::Priority::userInitiated);
        ASSERT_EQ(world->jobs.size(), 2u) << c.name;
        std::function<void()> check = std::move(world->jobs[0]);
        std::function<void()> rebuild = std::move(world->jobs[1]);
        // Both functions were moved out, so the entries left behind must not reach runJobs(),
        // where calling an empty function throws.
        world->jobs.clear();
        if (c.checkEndsLast) {
            // Draining here installs the new index before the check runs, which is the order that
            // could bring old profiles back.
            rebuild();
            queue.drain();
            check();
        } else {
            check();
            queue.drain();
            rebuild();
        }
        settle();
        EXPECT_FALSE(store->checkingOpen()) << c.name;
        ASSERT_EQ(store->open().size(), 1u) << c.name;
        // Pointers are compared, not keys: the old Beta has the same key but is another object.
        EXPECT_EQ(store->open().begin()->first, world->p[1]) << c.name;
        EXPECT_EQ(store->openCount(), 1) << c.name;

        store->pick(QStringLiteral("https://never.example/"), nullptr, std::nullopt);
        // No profile has visited this address, so Beta comes first only because it is open. A
        // leftover old Beta would show as a fifth row.
        EXPECT_EQ(rows(), (std::vector<int>{1, 0, 2, 3})) << c.name;
        EXPECT_EQ(row(1).status, QStringLiteral("open now")) << c.name;
    }
}

}
