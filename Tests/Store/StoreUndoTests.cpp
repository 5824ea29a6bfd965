/*
 * Checks how an automatic open is taken back, from a toast through undo() or from the front
 * browser tab through undoFrontTab(). Either way the picker asks about the link again, while the
 * store holds two separate records: undone, the pick to correct, and pendingClose, the tab to
 * close. The next openChoice() uses both up, and closing the picker without a pick drops them. The
 * tests read the outcome from the preferences (learned weights, picks taken back, rules) and from
 * the fake tabs, which note what was opened and closed.
 */
#include "Store/PickerFixture.h"

#include <gtest/gtest.h>

namespace {

const QString link = QStringLiteral("https://www.a.example/docs/1");
const Opener::TabRef tab{link, 1, 2};

class Undo : public PickerTest {
protected:
    void SetUp() override {
        PickerTest::SetUp();
        // Set after the base SetUp, because the store has to exist. An undone Choice from opened()
        // is given no source, so the picker's Mail comes from here.
        store->routeSource = QStringLiteral("Mail");
    }
    void TearDown() override {
        // The front application is state outside the fixture, so a value left by inFront() would
        // carry over into the next test.
        Activation::setFrontmostForTesting();
        PickerTest::TearDown();
    }
    // Builds the pick to undo, as if link had been opened in that profile.
    Choice opened(int which) const {
        Choice choice;
        choice.profile = world->p[size_t(which)];
        choice.url = link;
        choice.status = QStringLiteral("used");
        return choice;
    }
    void inFront(const QString& bundleID) {
        Activation::setFrontmostForTesting(Activation::App{bundleID, QStringLiteral("Browser"), std::nullopt});
    }
    // Learned entries name a profile by its key. The weights keep their stored order, so a
    // comparison also fails when there is one entry too many.
    std::vector<double> weightsFor(int which) const {
        std::vector<double> weights;
        for (const Learned& learned : prefs->learned()) {
            if (learned.profile == world->p[size_t(which)]->key())
                weights.push_back(learned.weight);
        }
        return weights;
    }
};

TEST_F(Undo, TheNextPickCorrectsAndClosesTheTab) {
    const struct Case {
        const char* name;
        // Number of the profile picked after Profile 0 was undone. Picking Profile 2 gives Profile
        // 0 a weight of -1 and one entry taken back; picking Profile 0 again confirms it with +1
        // and takes nothing back. The tab is closed in both cases.
        int picked;
        std::vector<double> undoneWeights;
        int takenBack;
    } cases[] = {
        {"another profile", 2, {-1.0}, 1},
        {"the same profile again", 0, {1.0}, 0},
    };
    build();
    for (const Case& c : cases) {
        prefs->setLearned({});
        prefs->setTakenBack({});
        tabs->closed.clear();
        tabs->opened = tab;
        store->undo(opened(0));
        // The undone profile is still offered, but at the end of the list.
        EXPECT_EQ(rows().back(), 0) << c.name;
        EXPECT_EQ(store->pickSource(), QStringLiteral("Mail")) << c.name;
        store->openChoice(row(c.picked), false, false);
        EXPECT_EQ(weightsFor(0), c.undoneWeights) << c.name;
        ASSERT_EQ(prefs->takenBack().size(), c.takenBack) << c.name;
        if (c.takenBack) {
            EXPECT_EQ(prefs->takenBack().front().profile, world->p[0]->key());
            EXPECT_EQ(prefs->takenBack().front().url, link);
            EXPECT_EQ(prefs->learned().front().source, QStringLiteral("Mail"));
        }
        EXPECT_EQ(tabs->closed, std::vector<Opener::TabRef>{tab}) << c.name;
        EXPECT_FALSE(store->undone) << c.name;
        EXPECT_FALSE(store->pendingClose) << c.name;
    }
}

// What a picker holds for its link (the undone pick, the tab to close, "Always use") is let go
// when it closes without a pick: a later automatic open of another link, from an app or moved
// out of a browser, closes no tab, learns nothing and makes no rule.
TEST_F(Undo, AClosedPickerActsOnNoLaterOpen) {
    const QString other = QStringLiteral("https://b.example/x");
    const struct Case {
        const char* name;
        bool undo;          // the picker asks again after an undo; else it asks about the link
        bool alwaysUse;     // "Always use" ticked in it
        bool fromBrowser;   // the later link moves out of a browser; else an app sends it
    } cases[] = {
        {"undo, then an app's link", true, false, false},
        {"undo, then a browser's link", true, false, true},
        {"always use, then an app's link", false, true, false},
        {"always use, then a browser's link", false, true, true},
        {"undo and always use, then an app's link", true, true, false},
    };
    // Ten visits in Profile 2, recorded before the index is built, let the later link open there
    // without asking.
    visits(2, 10, other);
    build();
    for (const Case& c : cases) {
        prefs->setLearned({});
        prefs->setTakenBack({});
        prefs->setRules({});
        tabs->closed.clear();
        tabs->openings.clear();
        tabs->opened = tab;
        if (c.undo)
            store->undo(opened(0));
        else
            store->ask(link, QStringLiteral("Mail"));
        // Plays a picker that is shown, perhaps ticked, then hidden. panelVisible is already false
        // when panelClosed() is called, and no choice is opened in between.
        store->panelVisible = true;
        store->setAlwaysUse(c.alwaysUse);
        store->panelVisible = false;
        store->panelClosed();
        // The clock counts in seconds, so the later link arrives ten minutes on, with the work
        // queued by the closing already done.
        time += 600;
        queue.drain();

        std::vector<Store::BrowserLinkResult> results;
        if (c.fromBrowser)
            store->browserLink(other, QStringLiteral("https://c.example/"), world->p[1]->key(), std::nullopt, false,
                               time + 1, {}, {},
                               [&](const Store::BrowserLinkResult& result) { results.push_back(result); });
        else
            store->route({.url = other});
        // The callback writes to results by reference, so the queue has to run before this pass of
        // the loop ends.
        settle();

        ASSERT_EQ(tabs->openings.size(), 1u) << c.name;
        EXPECT_EQ(tabs->openings[0].first, world->p[2]) << c.name;
        EXPECT_EQ(tabs->openings[0].second, other) << c.name;
        // A link from a browser gets exactly one answer; one sent by an app has no callback to
        // answer.
        EXPECT_EQ(results.size(), c.fromBrowser ? 1u : 0u) << c.name;
        EXPECT_TRUE(tabs->closed.empty()) << c.name;
        EXPECT_TRUE(prefs->learned().isEmpty()) << c.name;
        EXPECT_TRUE(prefs->takenBack().isEmpty()) << c.name;
        EXPECT_TRUE(prefs->rules().isEmpty()) << c.name;
        EXPECT_FALSE(store->alwaysUse()) << c.name;
    }
}

// While the picker still asks, an open decided for another link leaves what it holds for the
// user's pick, which then closes the tab, corrects the undone pick and makes the rule.
TEST_F(Undo, AnOpenOfAnotherLinkLeavesThePickerItsPick) {
    const QString other = QStringLiteral("https://b.example/x");
    visits(2, 10, other);
    build();
    tabs->opened = tab;
    store->undo(opened(0));
    // The panel stays visible here and panelClosed() is not called, which is the difference from
    // the test above.
    store->panelVisible = true;
    store->setAlwaysUse(true);
    store->route({.url = other});
    settle();
    ASSERT_EQ(tabs->openings.size(), 1u);
    EXPECT_TRUE(tabs->closed.empty());
    EXPECT_TRUE(prefs->learned().isEmpty());
    EXPECT_TRUE(prefs->rules().isEmpty());
    EXPECT_TRUE(store->undone);
    EXPECT_TRUE(store->pendingClose);

    store->openChoice(row(1), false, false);
    EXPECT_EQ(tabs->closed, std::vector<Opener::TabRef>{tab});
    // One pick teaches two things: Profile 0, undone, gets -1 and Profile 1, chosen, gets +1.
    EXPECT_EQ(weightsFor(0), std::vector<double>{-1.0});
    EXPECT_EQ(weightsFor(1), std::vector<double>{1.0});
    EXPECT_EQ(prefs->rules(), (TextMap{{"a.example", world->p[1]->key()}}));
}

TEST_F(Undo, FromTheToast) {
    build();
    Choice bare = opened(0);
    // With no link there is nothing to ask about, so undo() opens no panel and leaves the mode
    // alone.
    bare.url.reset();
    store->undo(bare);
    EXPECT_EQ(panels, 0);
    EXPECT_FALSE(std::get_if<Modes::Pick>(&store->mode()));

    tabs->opened.reset();   // a Firefox profile's tab cannot be found
    store->undo(opened(3));
    EXPECT_EQ(picking(), link);
    EXPECT_EQ(rows().back(), 3);
    EXPECT_FALSE(store->pendingClose);
    // The correction does not depend on the tab: the undone pick is remembered even though there
    // is nothing to close.
    ASSERT_TRUE(store->undone);
    EXPECT_EQ(store->undone->site, QStringLiteral("a.example"));
    EXPECT_EQ(store->undone->profile, world->p[3]);
    EXPECT_EQ(panels, 1);
}

TEST_F(Undo, BeforeTheIndexKeepsWhatItRemembers) {
    tabs->opened = tab;
    // No build() comes first, so the picker is asked for while there is no index. The list seen
    // after settle() must still put Profile 1 last and both records must have survived.
    store->undo(opened(1));
    settle();
    EXPECT_EQ(rows().back(), 1);
    EXPECT_TRUE(store->pendingClose);
    EXPECT_TRUE(store->undone);
}

TEST_F(Undo, HotKeyBeepsWhereItCannotWork) {
    const struct Case {
        const char* name;
        bool index;
        std::optional<QString> front;
        std::optional<Opener::TabRef> tab;
        Opener::ScriptPermission permission;
    } cases[] = {
        {"no index", false, "com.google.Chrome", tab, Opener::ScriptPermission::allowed},
        {"nothing in front", true, std::nullopt, tab, Opener::ScriptPermission::allowed},
        {"Firefox in front", true, "org.mozilla.firefox", tab, Opener::ScriptPermission::allowed},
        {"Safari in front", true, "com.apple.Safari", tab, Opener::ScriptPermission::allowed},
        {"no front tab", true, "com.google.Chrome", std::nullopt, Opener::ScriptPermission::notAsked},
    };
    for (const Case& c : cases) {
        // The index stays once built, so the case without one has to come first in the table.
        if (c.index && !store->index())
            build();
        if (c.front)
            inFront(*c.front);
        else
            Activation::setFrontmostForTesting();
        tabs->front = c.tab;
        tabs->permission = c.permission;
        // Beeps add up over the cases, so each one is measured against the count before it.
        const int before = beeps;
        store->undoFrontTab();
        EXPECT_EQ(beeps, before + 1) << c.name;
        EXPECT_EQ(panels, 0) << c.name;
        EXPECT_FALSE(picking()) << c.name;
        EXPECT_FALSE(store->pendingClose) << c.name;
    }
}

TEST_F(Undo, HotKeyWithoutPermissionRaisesTheBanner) {
    build();
    inFront("com.google.Chrome");
    tabs->permission = Opener::ScriptPermission::denied;
    store->undoFrontTab();
    EXPECT_EQ(beeps, 0);
    EXPECT_EQ(panels, 1);
    // The panel opens on Home to show the problem, not as a picker, since the link could not be
    // read.
    EXPECT_TRUE(std::holds_alternative<Modes::Home>(store->mode()));
    ASSERT_TRUE(store->problem());
    EXPECT_EQ(store->problem()->bold, QStringLiteral("macOS blocks Brevanto from reading Chrome's tab."));
    EXPECT_EQ(store->problem()->text, QStringLiteral(" Moving a tab needs it once, to see which link is open."));
    EXPECT_EQ(store->problem()->automation, QStringLiteral("com.google.Chrome"));
    EXPECT_FALSE(store->problem()->retry);
}

TEST_F(Undo, HotKeyFindsTheProfileOfTheFrontTab) {
    const struct Case {
        const char* name;
        // In seconds. At 240 the last automatic open still counts, and its Profile 0 wins over
        // Profile 1, whose session holds the tab. At 660 it is too old, and the sessions decide,
        // provided exactly one of them holds the tab.
        double openedAgo;   // the last automatic open, in Profile 0
        std::vector<int> holders;
        int profile;   // -1: none found
    } cases[] = {
        {"opened four minutes ago", 240, {1}, 0},
        {"eleven minutes later, from the session", 660, {1}, 1},
        {"two sessions hold it", 660, {1, 2}, -1},
        {"no session holds it", 660, {}, -1},
    };
    build();
    inFront("com.google.Chrome");
    tabs->front = tab;
    for (const Case& c : cases) {
        store->lastOpened = Store::LastOpened{opened(0), time - c.openedAgo};
        tabs->holders.clear();
        for (const int which : c.holders)
            tabs->holders.push_back(world->p[size_t(which)]);
        store->undoFrontTab();
        EXPECT_EQ(beeps, 0) << c.name;
        EXPECT_EQ(picking(), link) << c.name;
        // Mail, set as routeSource in SetUp, is not taken over: a tab found by the hot key has no
        // known source.
        EXPECT_EQ(store->pickSource(), std::nullopt) << c.name;
        // The tab to close is known from the front window, so it is kept even when no profile can
        // be named.
        ASSERT_TRUE(store->pendingClose) << c.name;
        EXPECT_EQ(store->pendingClose->bundleID, QStringLiteral("com.google.Chrome")) << c.name;
        EXPECT_EQ(store->pendingClose->tab, tab) << c.name;
        if (c.profile < 0) {
            // With no profile to blame, none is moved to the end and no pick is held for
            // correction.
            EXPECT_EQ(rows(), (std::vector<int>{0, 1, 2, 3})) << c.name;
            EXPECT_FALSE(store->undone) << c.name;
        } else {
            EXPECT_EQ(rows().back(), c.profile) << c.name;
            ASSERT_TRUE(store->undone) << c.name;
            EXPECT_EQ(store->undone->profile, world->p[size_t(c.profile)]) << c.name;
            EXPECT_EQ(store->undone->source, std::nullopt) << c.name;
        }
    }
}

}
