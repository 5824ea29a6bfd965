/*
 * Writes the simulated life of each persona as a Chrome profile, reads it back with the Chromium
 * reader and compares the result with the life itself. The life thus serves as the expected value,
 * and a difference points to either the writer or the reader. One random generator runs through
 * all personas, for making each life and for writing it, so changing the order of these steps
 * changes the data. Where the reader leaves something out on purpose, the database is queried
 * directly.
 */
#include "Simulation/Writer.h"

#include "Base/Database.h"
#include "BrowserData/Bookmarks.h"
#include "BrowserData/Chromium/ChromiumReader.h"
#include "BrowserData/Facts.h"
#include "Support/FixedClock.h"
#include "Support/RankedSites.h"
#include "Support/TestHome.h"

#include <QSet>
#include <QStringList>

#include <gtest/gtest.h>

using namespace Simulation;

namespace {

// The lives are made for this moment and the fixture's clock is held at it, so ages don't depend
// on the day the tests run.
constexpr double now = 1.8e9;

// Taken sites near the top, then plain sites enough to draw from.
std::vector<PopularSite> fixtureSites() {
    return rankedSites({"github.com", "google.com", "amazon.com", "apple.com", "t-mobile.com"}, 30);
}

// Works on its own copy, so the caller's list keeps its order.
QStringList sorted(QStringList list) {
    list.sort();
    return list;
}

// Holds the folder and the browser for one test. The browser is declared after the home folder and
// is therefore destroyed before it.
class SimulationChrome : public ::testing::Test {
protected:
    // Writes the persona's life into a fresh folder and reads it back as a Chrome profile.
    ProfilePtr writeAndOpen(const Life& life, Rng& rng) {
        const QString folder = home_.makeFolder("Chrome/" + life.persona.dir);
        writeChrome(life, folder, rng);
        // The browser's root is the "Chrome" folder, and the profile's folder made above lies
        // directly in it.
        browser_ = Browser::make("Chrome", "com.google.Chrome", "/Applications/Chrome.app", Family::chromium,
                                 home_.path() + "/Chrome");
        // The profile is set by hand and is the only one, so index 0 is the persona just written.
        // Keeping the browser in the fixture makes it outlast this call, while the test still uses
        // the returned profile.
        browser_->setProfiles({{life.persona.dir, life.persona.name, "", "", folder, std::nullopt, std::nullopt}});
        return browser_->profiles()[0];
    }

    FixedClock clock_{now};
    TestHome home_;
    BrowserPtr browser_;
};

}

TEST_F(SimulationChrome, ReaderFindsWhatTheLifeHolds) {
    const auto world = World::everyday(fixtureSites());
    ASSERT_TRUE(world);
    Rng rng{0x5a112026};
    // Totals over all personas. A single persona may lack a kind of fact, and two empty lists
    // would compare equal.
    std::size_t typedSeen = 0, engagedSeen = 0, playedSeen = 0, savedSeen = 0, oauthSeen = 0;
    for (const Persona& persona : world->personas) {
        const Life life(persona, rng, now);
        const ProfilePtr profile = writeAndOpen(life, rng);
        const FactsPtr facts = loadChromium(*profile);
        const QString name = persona.name;
        EXPECT_TRUE(facts->unreadable.isEmpty()) << name.toStdString();

        // Each load counts once, at its last hop; the phone's visits are left out.
        QStringList landed, stepped;
        // A load that went from a over b to c adds only c to the landed list but a, b and c to the
        // stepped one.
        for (const auto& load : life.loads) {
            ASSERT_FALSE(load.empty());
            landed << load.back().url;
            for (const Hop& hop : load)
                stepped << hop.url;
        }
        QStringList visited, hopped;
        for (const Visit& visit : facts->visits)
            visited << visit.url;
        for (const Visit& hop : hops(*facts))
            hopped << hop.url;
        EXPECT_FALSE(life.loads.empty()) << name.toStdString();
        // These lists are not sorted, so the order and repeated pages must match as well.
        EXPECT_EQ(visited, landed) << name.toStdString();
        EXPECT_EQ(hopped, stepped) << name.toStdString();
        // Adding up without GROUP BY gives one row even if no visit matches, so the row count
        // alone proves little. The two 40s show that the phone's visits are really in the file and
        // that the page's own counter agrees with them.
        const auto phone = query(profile->path() + "/History",
                                 "SELECT u.visit_count, count(*) FROM visits v JOIN urls u ON u.id = v.url "
                                 "WHERE v.originator_cache_guid = 'phone-cache-guid'");
        ASSERT_EQ(phone.size(), 1u);
        EXPECT_EQ(phone[0].asInt(0), 40);
        EXPECT_EQ(phone[0].asInt(1), 40);

        // Each cookie becomes one line of text such as "a.example|sid|24|kept|http". Only the
        // length of the value is compared, not the value, and zero days must come back as a cookie
        // without an expiry.
        QStringList baked, read;
        for (const auto& [key, cookie] : life.cookies)
            baked << cookieHost(cookie.host) + "|" + cookie.name + "|" + QString::number(cookie.length) + "|"
                    + (cookie.days != 0 ? "kept" : "session") + (cookie.httpOnly ? "|http" : "");
        for (const Cookie& cookie : facts->cookies)
            read << cookie.host + "|" + cookie.name + "|" + QString::number(cookie.chars) + "|"
                    + (cookie.expires ? "kept" : "session") + (cookie.httpOnly ? "|http" : "");
        EXPECT_FALSE(baked.isEmpty()) << name.toStdString();
        // Sorted on both sides, because the order in which the cookies are held and read is not
        // part of the check.
        EXPECT_EQ(sorted(read), sorted(baked)) << name.toStdString();

        QStringList typed, typedRead;
        for (const auto& entry : life.typed)
            typed << entry.text + "|" + entry.url + "|" + QString::number(entry.hits);
        for (const Typed& entry : facts->typed)
            typedRead << entry.text + "|" + entry.url + "|" + QString::number(entry.hits);
        EXPECT_EQ(typedRead, typed) << name.toStdString();

        // Sets, because several entries may share an origin, while the reader's result has one key
        // for each. Only the origins are compared, not the amounts.
        QSet<QString> engaged, played;
        for (const auto& e : life.engagement)
            engaged.insert(e.origin);
        for (const auto& m : life.media)
            played.insert(m.origin);
        EXPECT_EQ(QSet<QString>(facts->engagement.keyBegin(), facts->engagement.keyEnd()), engaged)
            << name.toStdString();
        EXPECT_EQ(QSet<QString>(facts->media.keyBegin(), facts->media.keyEnd()), played) << name.toStdString();
        // Compares only whether there are sign-ins at all: none may be reported for a life without
        // them, and some must be for a life with them.
        EXPECT_EQ(facts->browserSignins.isEmpty(), life.oauthOrigins.empty()) << name.toStdString();

        QStringList saved, savedRead;
        for (const auto& password : life.passwords)
            saved << password.host;
        for (const SavedLogin& login : facts->savedLogins)
            savedRead << login.host;
        EXPECT_EQ(savedRead, saved) << name.toStdString();
        typedSeen += life.typed.size();
        engagedSeen += engaged.size();
        playedSeen += played.size();
        savedSeen += life.passwords.size();
        oauthSeen += life.oauthOrigins.size();

        // Only the work profile lets its meeting site open the meeting app, and has bookmarks.
        const bool work = name == "Work (Acme)";
        // For a scheme that is not in the map, value() gives an empty list, so the other personas
        // compare false with false.
        EXPECT_EQ(facts->appsAllowed.value("zoommtg").contains("acme.zoom.us"), work) << name.toStdString();
        QStringList marks;
        for (const Bookmark& bookmark : loadBookmarks(*profile))
            marks << bookmark.url;
        // Checks the order of the two bookmarks too, and that the other personas have none.
        EXPECT_EQ(marks,
                  work ? QStringList({"https://wiki.acme.example/finance/expenses",
                                      "https://docs.google.com/document/d/1Zx4Ck8e/edit"})
                       : QStringList())
            << name.toStdString();
    }
    // The comparisons above are only worth something when the lives hold each kind of fact.
    EXPECT_GT(typedSeen, 0u);
    EXPECT_GT(engagedSeen, 0u);
    EXPECT_GT(playedSeen, 0u);
    EXPECT_GT(savedSeen, 0u);
    EXPECT_GT(oauthSeen, 0u);
}

TEST_F(SimulationChrome, MissingFolderFailsTheWrite) {
    const auto world = World::everyday(fixtureSites());
    ASSERT_TRUE(world);
    Rng rng{1};
    const Life life(world->personas[0], rng, now);
    // The folder is named but not made. The writer must report this with its own error instead of
    // creating the folder.
    EXPECT_THROW(writeChrome(life, home_.path() + "/absent", rng), WriteError);
}
