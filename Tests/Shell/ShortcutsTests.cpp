/*
 * Drives the OpenURLInProfile and FindProfileForSite actions and the ProfileQuery lookups, both
 * with a store and without one. ShortcutsTest remakes the store over a world that records
 * openings, so a link can be followed from perform() to the profile and URL it arrives with.
 * Outside that fixture, Discovered supplies the profiles through a discovery function. That
 * function outlasts the object that sets it, so it is cleared again when the fixture or the object
 * goes.
 */
#include "Shell/Shortcuts.h"
#include "Store/StoreFixture.h"

#include <gtest/gtest.h>

namespace {

// The world with openings recorded and short links never expanded.
struct ShortcutWorld : OpeningWorld {
    std::optional<QString> expandShortLink(const QString&, double) override { return std::nullopt; }
};

class ShortcutsTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        // The base fixture lets go of its store before the new one is made over the same
        // preferences.
        store.reset();
        // One object under two pointers: the base fixture works on it through world, and the tests
        // read what was opened through opening.
        world = opening;
        store = Store::make(prefs, world);
        // With cleaning and expansion off, a link has to arrive exactly as it was given, which the
        // comparisons below rely on.
        prefs->setCleanLinks(false);
        prefs->setExpandShortLinks(false);
        // Alpha uses a.example most.
        for (int i = 0; i < 6; ++i)
            world->of(0).visits.append(Visit{now - 60, "https://a.example/", "a.example", VisitKind::typed});
    }
    void TearDown() override {
        ProfileQuery::setDiscoveryForTesting();
        StoreTest::TearDown();
    }

    std::shared_ptr<ShortcutWorld> opening = std::make_shared<ShortcutWorld>();
};

TEST_F(ShortcutsTest, ALinkReachesTheStoreWholeInTheChosenProfile) {
    build();
    // Beta is chosen although SetUp gives the first profile six visits to a.example, so an arrival
    // in Beta shows that the choice outranks the routing.
    const ProfileEntity beta(*world->p[1]);
    // Each link holds something that parsing and rebuilding could change: a plus sign, an escaped
    // space or ampersand, a question mark in the fragment, an empty query. The third has ü both
    // raw and as %C3%BC, the same letter in UTF-8, and each must stay as written.
    const char* const links[] = {
        "https://a.example/search?q=a+b&lang=en#results",
        "https://a.example/p%20q?x=%26y&z=1;2#frag?ment",
        "http://b.example:8080/é/ü?name=ü%C3%BC",
        "https://user@a.example/path/?=&#",
    };
    for (const char* text : links) {
        // Emptied for every link, so that a count of one speaks of this link alone.
        opening->openings.clear();
        OpenURLInProfile{QString::fromUtf8(text), beta, true}.perform();
        settle();
        ASSERT_EQ(opening->openings.size(), 1u) << text;
        EXPECT_EQ(opening->openings[0].profile, world->p[1]) << text;
        EXPECT_EQ(opening->openings[0].url, QString::fromUtf8(text));
        EXPECT_TRUE(opening->openings[0].privately) << text;
    }
}

TEST_F(ShortcutsTest, WithoutAProfileTheRoutingChooses) {
    build();
    OpenURLInProfile{"https://a.example/x?y=1#z", std::nullopt, false}.perform();
    settle();
    ASSERT_EQ(opening->openings.size(), 1u);
    EXPECT_EQ(opening->openings[0].profile, world->p[0]);
    EXPECT_EQ(opening->openings[0].url, "https://a.example/x?y=1#z");
}

TEST_F(ShortcutsTest, WhatIsNoWebLinkOpensNothing) {
    build();
    // Three links have another scheme; the last has the right scheme but no host.
    const char* const texts[] = {"mailto:someone@a.example", "file:///etc/hosts", "ftp://a.example/f", "https://"};
    for (const char* text : texts) {
        try {
            OpenURLInProfile{QString::fromUtf8(text), ProfileEntity(*world->p[0]), false}.perform();
            // ADD_FAILURE records the failure without throwing IntentFailure, so the catch below
            // doesn't hide it and the remaining texts are still tried.
            ADD_FAILURE() << text << " was accepted";
        } catch (const IntentFailure& failure) {
            EXPECT_EQ(failure.text(), "“" + QString::fromUtf8(text) + "” isn't a web link, so nothing was opened.");
        }
    }
    // Openings are looked for after settling, since one may come later than the call that asked
    // for it.
    settle();
    EXPECT_TRUE(opening->openings.empty());
}

// Unlike the tests above, this one calls no build(): the first question is asked before that and
// must still be answered by the time settle() returns.
TEST_F(ShortcutsTest, FindsTheProfileOnceThereIsAnIndex) {
    prefs->setRule("b.example", *world->p[2]);
    const struct {
        const char* site;
        std::optional<QString> name;
    } cases[] = {
        {"a.example", "Alpha"},                    // the ranking
        {"https://www.a.example/page", "Alpha"},   // a link names its site
        {"b.example", "Gamma"},                    // the user's rule
        {"c.example", std::nullopt},               // no profile has been there
        {"", std::nullopt},
        {"file:///etc/hosts", std::nullopt},
    };
    for (const auto& c : cases) {
        // A list rather than a single value, so that a callback that never came shows as 0 and a
        // repeated one as 2.
        std::vector<std::optional<ProfileEntity>> found;
        FindProfileForSite{QString::fromUtf8(c.site)}.perform([&](const auto& profile) { found.push_back(profile); });
        settle();
        ASSERT_EQ(found.size(), 1u) << c.site;   // once, the first time after the index is built
        EXPECT_EQ(found[0] ? std::optional<QString>(found[0]->name) : std::nullopt, c.name) << c.site;
    }
}

TEST(ShortcutsWithoutStore, BothActionsSayTheAppIsNotReady) {
    ASSERT_FALSE(Store::current());
    const QString notReady = "Brevanto isn't ready yet. Open it once, then try again.";
    try {
        OpenURLInProfile{"https://a.example/", std::nullopt, false}.perform();
        ADD_FAILURE();
    } catch (const IntentFailure& failure) {
        EXPECT_EQ(failure.text(), notReady);
    }
    try {
        // The failure is thrown to the caller and not passed on as an empty answer, so the
        // callback must not run.
        FindProfileForSite{"a.example"}.perform([](const auto&) { ADD_FAILURE(); });
        ADD_FAILURE();
    } catch (const IntentFailure& failure) {
        EXPECT_EQ(failure.text(), notReady);
    }
}

// Profiles found by discovery alone, as while the application has no index.
struct Discovered {
    BrowserPtr chrome = Browser::make("Chrome", "com.google.Chrome", "", Family::chromium, "/x/Chrome");
    BrowserPtr firefox = Browser::make("Firefox", "org.mozilla.firefox", "", Family::firefox, "/x/Firefox");
    Discovered() {
        chrome->setProfiles({{"Default", "Work", "ann@corp.example", "", "/x/Chrome/Default", {}, {}},
                             {"Profile 1", "Home", "ann@mail.example", "", "/x/Chrome/Profile 1", {}, {}}});
        // Firefox's profile has its path as identifier where Chrome's have a folder name. Keys
        // join the bundle identifier and this one: "org.mozilla.firefox|/x/Firefox/d" beside
        // "com.google.Chrome|Default".
        firefox->setProfiles({{"/x/Firefox/d", "default-release", "", "", "/x/Firefox/d", {}, {}}});
        // The function captures this, so the destructor has to take it away before the browsers
        // go.
        ProfileQuery::setDiscoveryForTesting([this] { return std::vector<BrowserPtr>{chrome, firefox}; });
    }
    ~Discovered() { ProfileQuery::setDiscoveryForTesting(); }
};

QStringList names(const std::vector<ProfileEntity>& entities) {
    QStringList all;
    for (const ProfileEntity& entity : entities)
        all.append(entity.name);
    return all;
}

TEST(ProfileQueryWithoutIndex, ListsAndFindsEveryDiscoveredProfile) {
    ASSERT_FALSE(Store::current());
    const Discovered discovered;
    EXPECT_EQ(names(ProfileQuery::suggestedEntities()), QStringList({"Work", "Home", "default-release"}));
    // Answers come in the order of the keys, not of discovery, and an unknown key is left out:
    // three keys give two profiles.
    EXPECT_EQ(names(ProfileQuery::entities(
                  {"org.mozilla.firefox|/x/Firefox/d", "com.google.Chrome|Gone", "com.google.Chrome|Default"})),
              QStringList({"default-release", "Work"}));

    const struct {
        const char* text;
        QStringList names;
    } cases[] = {
        {"com.google.Chrome|Profile 1", {"Home"}},   // a key: that profile alone
        {"chrome", {"Work", "Home"}},                // a browser's name no profile bears
        {"MAIL.example", {"Home"}},                  // part of an email
        {"ann@", {"Work", "Home"}},
        {"firefox · default", {"default-release"}},
        {"nobody", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(names(ProfileQuery::entitiesMatching(c.text)), c.names) << c.text;
}

TEST(ProfileEntityShape, SubtitleIsTheBrowserAndTheEmailWhenThereIsOne) {
    const Discovered discovered;
    const auto all = ProfileQuery::suggestedEntities();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0], ProfileEntity("com.google.Chrome|Default", "Work", "Chrome", "ann@corp.example"));
    EXPECT_EQ(all[0].title(), "Work");
    EXPECT_EQ(all[0].subtitle(), "Chrome · ann@corp.example");
    // Without an email the separator goes too.
    EXPECT_EQ(all[2].subtitle(), "Firefox");
    EXPECT_EQ(ProfileEntity::typeName, "Browser Profile");
}

TEST(AppShortcuts, OfferBothActionsInOrder) {
    const std::vector<BrevantoShortcuts::AppShortcut> expected = {
        {"OpenURLInProfile", "Open a link with Brevanto", "Open URL in Profile", "link"},
        {"FindProfileForSite", "Find the profile for a site with Brevanto", "Find the Profile for a Site",
         "person.crop.circle.badge.questionmark"},
    };
    EXPECT_EQ(BrevantoShortcuts::appShortcuts(), expected);
}

}
