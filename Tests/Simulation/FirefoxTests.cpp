/*
 * Writes a simulated life as a Firefox profile and checks what the reader makes of it, including
 * what it must leave out: redirects as visits, the phone's history, session cookies and the
 * cookies of a container. Expected counts are worked out from the life with the reader's rules.
 * What the reader doesn't report is looked up in the places database. A second test checks that
 * writing to a missing folder fails.
 */
#include "Base/Database.h"
#include "BrowserData/Bookmarks.h"
#include "BrowserData/Firefox/FirefoxReader.h"
#include "BrowserData/Profile.h"
#include "Simulation/Writer.h"
#include "Support/FixedClock.h"
#include "Support/RankedSites.h"
#include "Support/TestHome.h"

#include <QFile>
#include <QSet>

#include <gtest/gtest.h>

using namespace Simulation;

namespace {

constexpr double now = 1709510400;   // 2024-03-04
// A fixed seed gives the same life on each run, so the checks that need redirects and session
// cookies in it don't depend on luck.
constexpr std::uint64_t seed = 0x5A112026;

// Taken sites near the top, then plain sites enough to draw from.
std::vector<PopularSite> fixtureSites() {
    return rankedSites({"github.com", "google.com", "amazon.com", "apple.com", "t-mobile.com"}, 28);
}

}

TEST(SimulationFirefox, ReaderFindsTheLifeItWasWrittenFrom) {
    TestHome home;
    const FixedClock clock(now);
    const auto world = World::everyday(fixtureSites());
    ASSERT_TRUE(world);
    Rng rng{seed};
    // Not const, because typed entries are added below, before the life is written.
    Life life(world->firefox, rng, now);
    ASSERT_FALSE(life.loads.empty());
    ASSERT_FALSE(life.passwords.empty());
    // This persona types nothing here: a loaded page typed twice counts once, a page never
    // loaded not at all.
    const QString page = life.loads.front().back().url;
    life.typed.push_back({"pa", page, "", 3, now});
    life.typed.push_back({"pa", page, "", 3, now});
    life.typed.push_back({"ne", "https://never.example/", "", 5, now});

    const QString folder = home.makeFolder("Firefox/Profiles/r.default-release");
    writeFirefox(life, folder, rng);
    // Goes into the same folder, so the container's cookies share the profile with the others and
    // the reader has to tell them apart.
    writeContainerCookies(folder, now, rng);

    const auto browser = Browser::make("Firefox", "org.mozilla.firefox", "/Applications/Firefox.app", Family::firefox,
                                       home.path() + "/Firefox");
    // Two profiles over one folder: the first without a container, the second for container 2.
    browser->setProfiles({{folder, "default-release", "", "", folder, std::nullopt, std::nullopt},
                          {folder + "#2", "Work", "", "", folder, std::nullopt, 2}});
    const auto facts = loadFirefox(*browser->profiles()[0]);
    EXPECT_TRUE(facts->unreadable.isEmpty());

    // Every hop is read back; a hop that a redirect left is no visit. The phone's visits are not
    // this computer's and stay out.
    qsizetype hopCount = 0, visits = 0;
    // Starts at the latest possible time and is lowered to the earliest hop.
    double first = now;
    QSet<QString> loaded;
    for (const auto& load : life.loads)
        for (std::size_t j = 0; j < load.size(); ++j) {
            ++hopCount;
            // A hop counts unless the next one is a redirect. In a load of three hops whose third
            // alone is a redirect, the first and third count and the second doesn't: three hops,
            // two visits.
            visits += j + 1 == load.size() || !load[j + 1].redirect;
            first = std::min(first, load[j].time);
            loaded.insert(load[j].url);
        }
    ASSERT_LT(visits, hopCount);   // the life has redirects to follow
    EXPECT_EQ(hops(*facts).size(), hopCount);
    EXPECT_EQ(facts->visits.size(), visits);
    // Times are stored in whole microseconds, so the expected start is cut the same way: a
    // fraction of .1234567 becomes .123456.
    EXPECT_DOUBLE_EQ(facts->historyStart, double(qint64(first * 1e6)) / 1e6);
    for (const Visit& visit : hops(*facts))
        EXPECT_NE(visit.host, "phone-only.example");

    // The set merges the two equal entries and the filter drops the page that was not loaded,
    // which leaves one of the three added.
    QSet<QString> typed;
    for (const auto& entry : life.typed)
        if (loaded.contains(entry.url))
            typed.insert(entry.url + "|" + entry.text);
    ASSERT_EQ(facts->typed.size(), typed.size());
    EXPECT_EQ(facts->typed[0].url, page);
    // Still 3 and not 6: the hits of the repeated entry are not added up.
    EXPECT_EQ(facts->typed[0].hits, 3);

    // Session cookies are not stored; the container's three are only the container's.
    qsizetype lasting = 0;
    for (const auto& [key, cookie] : life.cookies)
        lasting += cookie.days > 0;
    ASSERT_LT(lasting, qsizetype(life.cookies.size()));   // and session cookies to leave out
    EXPECT_EQ(facts->cookies.size(), lasting);
    // Reading the same folder as container 2 gives its three cookies and none of the others, while
    // the count above shows that they don't leak into the main profile.
    EXPECT_EQ(loadFirefox(*browser->profiles()[1])->cookies.size(), 3);

    ASSERT_EQ(facts->savedLogins.size(), qsizetype(life.passwords.size()));
    for (std::size_t i = 0; i < life.passwords.size(); ++i) {
        EXPECT_EQ(facts->savedLogins[qsizetype(i)].host, life.passwords[i].host);
        // The later of last use and creation counts, so a password that was not used since it was
        // saved still has a time. The tolerance of a millisecond allows for rounding when stored.
        EXPECT_NEAR(facts->savedLogins[qsizetype(i)].time, std::max(life.passwords[i].used, life.passwords[i].created),
                    1e-3);
    }

    const auto bookmarks = loadBookmarks(*browser->profiles()[0]);
    ASSERT_EQ(bookmarks.size(), 1);
    EXPECT_EQ(bookmarks[0].url, "https://baking.example/sourdough-starter");
    EXPECT_EQ(bookmarks[0].title, "Sourdough starter guide");
    // 10368000 seconds are 120 days.
    EXPECT_DOUBLE_EQ(bookmarks[0].added, now - 10368000);

    // The places the reader does not report: the phone's and the bookmarked page.
    const auto phone = query(folder + "/places.sqlite",
                             "SELECT p.visit_count, p.frecency, p.origin_id IS NULL, COUNT(v.id), "
                             "MIN(v.visit_date), MAX(v.visit_date) FROM moz_places p "
                             "JOIN moz_historyvisits v ON v.place_id = p.id AND v.source = 4 AND v.visit_type = 1 "
                             "WHERE p.url = 'https://phone-only.example/'");
    // One row comes back even if nothing matches, so it is the values below that prove the visits
    // are there.
    ASSERT_EQ(phone.size(), 1u);
    EXPECT_EQ(phone[0].asInt(0), 40);
    EXPECT_EQ(phone[0].asInt(1), 4000);
    EXPECT_EQ(phone[0].asInt(2), 1);
    EXPECT_EQ(phone[0].asInt(3), 40);
    // The visits lie between 30 days (3600 + 2588400 = 2592000 seconds) and one hour before now,
    // in microseconds as stored.
    EXPECT_GE(phone[0].asInt(4), qint64((now - 3600 - 2588400) * 1e6));
    EXPECT_LE(phone[0].asInt(5), qint64((now - 3600) * 1e6));
    const auto unvisited = query(folder + "/places.sqlite",
                                 "SELECT visit_count, frecency FROM moz_places "
                                 "WHERE url = 'https://baking.example/sourdough-starter'");
    // The bookmarked page needs a row of its own among the places although it was not visited, so
    // its counters must be zero.
    ASSERT_EQ(unvisited.size(), 1u);
    EXPECT_EQ(unvisited[0].asInt(0), 0);
    EXPECT_EQ(unvisited[0].asInt(1), 0);
}

TEST(SimulationFirefox, AMissingFolderFailsAndWritesNothing) {
    TestHome home;
    const FixedClock clock(now);
    const auto world = World::everyday(fixtureSites());
    ASSERT_TRUE(world);
    Rng rng{seed};
    const Life life(world->firefox, rng, now);
    // Only a path: unlike above, makeFolder() is not called for it.
    const QString folder = home.path() + "/missing";
    EXPECT_THROW(writeFirefox(life, folder, rng), WriteError);
    // Also shows that the failed write didn't create the folder and leave a logins file in it.
    EXPECT_FALSE(QFile::exists(folder + "/logins.json"));
}
