/*
 * Checks that loading browser profiles puts the right facts under the right profile. Each test
 * writes small history, tab or bookmark files with the fixtures, describes them to a Browser
 * through setProfiles, then loads the pointers that profiles() returns. Those same pointers are
 * the keys of the map from loadAllFacts, and the tests rely on them coming back in the order they
 * were set.
 */
#include "BrowserData/LoadFacts.h"
#include "Support/ChromiumFixtures.h"
#include "Support/FirefoxFixtures.h"
#include "Support/SafariFixtures.h"
#include "Support/TestHome.h"

#include <gtest/gtest.h>

namespace {

constexpr double T = 1.8e9;
const QString uuidP = "AAAAAAAA-0000-4000-8000-00000000000A";

}

TEST(LoadAllFacts, EmptyListAndNoBookmarksUnlessAsked) {
    TestHome home;
    EXPECT_TRUE(loadAllFacts({}, true).empty());

    const QString data = home.makeFolder("Chrome");
    const QString folder = home.makeFolder("Chrome/Default");
    ChromiumHistory(folder).url(1, "https://a.example/").visit(1, chromeTime(T), Transition::whole);
    home.write(
        "Chrome/Default/Bookmarks",
        R"({"roots":{"bookmark_bar":{"type":"folder","children":[{"type":"url","url":"https://b.example/","name":"B"}]}}})");
    auto chrome = Browser::make("Chrome", "com.google.Chrome", "", Family::chromium, data);
    chrome->setProfiles({{"Default", "Person 1", "", "", folder, std::nullopt, std::nullopt}});
    const auto profiles = chrome->profiles();
    // The bookmark file is already on disk here, so the empty list comes from the flag and not
    // from a missing file. at() would throw if the profile had no entry.
    EXPECT_TRUE(loadAllFacts(profiles, false).at(profiles[0])->bookmarks.isEmpty());
    const auto withBookmarks = loadAllFacts(profiles, true);
    ASSERT_EQ(withBookmarks.at(profiles[0])->bookmarks.size(), 1);
    EXPECT_EQ(withBookmarks.at(profiles[0])->visits.size(), 1);
}

TEST(LoadAllFacts, EveryFamilyInParallelKeyedByProfile) {
    TestHome home;
    const QString chromeData = home.makeFolder("Chrome");
    auto chrome = Browser::make("Chrome", "com.google.Chrome", "", Family::chromium, chromeData);
    std::vector<Browser::ProfileFields> chromeProfiles;
    // Each profile visits its own host, so facts stored under the wrong key show up below as a
    // wrong site number.
    for (int i = 0; i < 6; ++i) {
        const QString folder = home.makeFolder("Chrome/Profile " + QString::number(i));
        ChromiumHistory(folder)
            .url(1, "https://site" + QString::number(i) + ".example/")
            .visit(1, chromeTime(T), Transition::whole);
        chromeProfiles.push_back({"Profile " + QString::number(i), "P", "", "", folder, std::nullopt, std::nullopt});
    }
    chrome->setProfiles(chromeProfiles);

    const QString firefoxFolder = home.makeFolder("Firefox/p");
    FirefoxPlaces(firefoxFolder).place(1, "https://fox.example/").visit(1, 1, 0, qint64(T * 1e6), 1);
    auto firefox = Browser::make("Firefox", "org.mozilla.firefox", "", Family::firefox, home.makeFolder("Firefox"));
    // Both entries share one folder and differ in id, name and the last field, 1 for the
    // container, so the visit must be credited to the first alone.
    firefox->setProfiles({{firefoxFolder, "p", "", "", firefoxFolder, std::nullopt, std::nullopt},
                          {firefoxFolder + "#1", "c container", "", "", firefoxFolder, std::nullopt, 1}});

    std::vector<ProfilePtr> all = chrome->profiles();
    for (const auto& profile : firefox->profiles())
        all.push_back(profile);
    const auto facts = loadAllFacts(all, false);
    ASSERT_EQ(facts.size(), all.size());
    // value(0) gives a default Visit when nothing was loaded, so a lost history fails the
    // comparison instead of reading out of range.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(facts.at(all[i])->visits.value(0).host, "site" + QString::number(i) + ".example");
    EXPECT_EQ(facts.at(all[6])->visits.size(), 1);
    EXPECT_TRUE(facts.at(all[7])->visits.isEmpty());   // the container has no history of its own
}

TEST(LoadFacts, SafariTabsOfProfilesNoLongerListedGoToTheDefault) {
    TestHome home;
    const QString data = home.makeFolder("Safari");
    home.makeFolder("Library/Safari");
    const QString profileFolder = home.makeFolder("Safari/Profiles/" + uuidP);
    SafariHistory(profileFolder + "/History.db");
    // Group 12 belongs to profile 6, whose id is not among those passed to setProfiles below, so
    // its tab q.example must land in the default profile beside the tab of group 10. Group 11
    // leads to profile 5, which is listed and keeps p.example.
    SafariTabsDatabase(data + "/SafariTabs.db")
        .profile(5, uuidP, "P")
        .profile(6, "BBBBBBBB-0000-4000-8000-00000000000B", "Gone")
        .group(10, 0)
        .group(11, 5)
        .group(12, 6)
        .tab(10, "https://default.example/", "", tabAttributes(T))
        .tab(11, "https://p.example/", "", tabAttributes(T))
        .tab(12, "https://q.example/", "", tabAttributes(T));
    auto safari = Browser::make("Safari", "com.apple.Safari", "", Family::safari, data);
    safari->setProfiles({{"Default", "Personal", "", "", home.path() + "/Library/Safari", std::nullopt, std::nullopt},
                         {uuidP, "P", "", "", profileFolder, std::nullopt, std::nullopt}});
    const auto profiles = safari->profiles();
    QStringList defaults;
    const auto facts = loadFacts(*profiles[0]);
    for (const Visit& visit : facts->visits)
        defaults << visit.host;
    defaults.sort();
    EXPECT_EQ(defaults, QStringList({"default.example", "q.example"}));
    const auto p = loadFacts(*profiles[1]);
    ASSERT_EQ(p->visits.size(), 1);
    EXPECT_EQ(p->visits[0].host, "p.example");
    // No visit was added to the history fixture, so the one found has to be counted as coming from
    // a tab.
    EXPECT_EQ(p->fromTabs, 1);
}
