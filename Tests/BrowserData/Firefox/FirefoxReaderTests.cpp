/*
 * Checks how a Firefox profile folder is loaded into Facts: history from places.sqlite, cookies
 * from cookies.sqlite, saved logins and link handlers from JSON files. Each test writes its files
 * first and then calls load, for the folder's main profile or for container 2, which shares the
 * folder. History and logins go to the main profile, cookies are split between the two, and link
 * handlers reach both. The last tests check that endless, oversized or damaged files still end in
 * a bounded read.
 */
#include "BrowserData/Firefox/FirefoxReader.h"
#include "Platform/Files.h"
#include "Support/Damage.h"
#include "Support/FirefoxFixtures.h"
#include "Support/PeakMemory.h"
#include "Support/SqliteFixture.h"
#include "Support/TestHome.h"

#include <QFile>

#include <gtest/gtest.h>

#include <chrono>

namespace {

// Seconds since 1970, fixed so that results do not depend on the clock. In microseconds this is
// 1.8e15, below 2^53, so a double still holds each whole microsecond.
constexpr double now = 1.8e9;
qint64 micro(double seconds) {
    return qint64(seconds * 1e6);
}

// One Firefox profile folder with its container 2 as a second profile.
class FirefoxReader : public ::testing::Test {
protected:
    // Both profiles point at the same folder; only the id, the name and the container number
    // differ, and the number is what makes load(1) read as container 2.
    FirefoxReader() {
        const QString folder = home_.makeFolder("Firefox/Profiles/p");
        browser_ = Browser::make("Firefox", "org.mozilla.firefox", "/Applications/Firefox.app", Family::firefox,
                                 home_.makeFolder("Firefox"));
        browser_->setProfiles({{folder, "p", "", "", folder, std::nullopt, std::nullopt},
                               {folder + "#2", "Work container", "", "", folder, std::nullopt, 2}});
    }
    QString folder() const { return browser_->profiles()[0]->path(); }
    FactsPtr load(int which = 0) const { return loadFirefox(*browser_->profiles()[which]); }
    void write(const QString& name, const QByteArray& bytes) const { home_.write("Firefox/Profiles/p/" + name, bytes); }

    TestHome home_;
    BrowserPtr browser_;
};

}

TEST_F(FirefoxReader, RedirectChainsVisitKindsAndTitles) {
    FirefoxPlaces(folder())
        .place(1, "https://a.example/", "A")
        .place(2, "https://b.example/", "B")
        .place(3, "https://c.example/", "C")
        .place(4, "https://d.example/file.zip", "Zip")
        .place(5, "https://e.example/", "E")
        .place(6, "https://synced.example/")
        .visit(1, 1, 0, micro(now - 50), 1)   // link
        .visit(2, 2, 1, micro(now - 49), 5)   // permanent redirect from 1
        .visit(3, 3, 2, micro(now - 48), 6)   // temporary redirect from 2: lands on c
        .visit(4, 4, 0, micro(now - 40), 7)   // a download
        .visit(5, 5, 0, micro(now - 30), 3)   // opened from a bookmark
        .visit(6, 6, 0, micro(now - 20), 1, /*source=*/4)
        .input(1, "a.ex", 2.7);
    const auto facts = load();
    EXPECT_EQ(
        describe(hops(*facts)),
        QStringList({"a.example other", "b.example other", "c.example other", "d.example other", "e.example typed"}));
    // A redirect chain counts as one visit, to the page where it ends: 1 to 2 to 3 leaves
    // c.example, with a and b as steps. The download is only a step too, and the visit with source
    // 4 is dropped altogether.
    EXPECT_EQ(describe(facts->visits), QStringList({"c.example other", "e.example typed"}));
    EXPECT_EQ(facts->redirects, (QHash<QString, QHash<QString, qint64>>{{"a.example", {{"c.example", 1}}}}));
    EXPECT_EQ(facts->titles.value("https://c.example/"), "C");
    EXPECT_FALSE(facts->titles.contains("https://d.example/file.zip"));
    // The start is the time of a.example, so steps count towards it as well as visits.
    EXPECT_NEAR(facts->historyStart, now - 50, 1e-6);
    ASSERT_EQ(facts->typed.size(), 1);
    EXPECT_EQ(facts->typed[0].hits, 2);
    EXPECT_EQ(facts->typed[0].url, "https://a.example/");
}

TEST_F(FirefoxReader, ACyclicRedirectChainEndsAtTheBound) {
    FirefoxPlaces places(folder(), /*withSourceColumn=*/false);
    places.place(1, "https://loop.example/").place(2, "https://land.example/");
    // Visits 1 and 2 name each other as their source, so walking back from visit 3 never meets a
    // first visit and has to stop at a bound. Both are on loop.example, so the pair counted is the
    // same wherever the walk stops.
    places.visit(1, 1, 2, micro(now - 10), 5).visit(2, 1, 1, micro(now - 9), 5).visit(3, 2, 2, micro(now - 8), 6);
    const auto facts = load();   // must finish
    EXPECT_EQ(describe(facts->visits), QStringList({"land.example other"}));
    EXPECT_EQ(facts->redirects.value("loop.example").value("land.example"), 1);
}

TEST_F(FirefoxReader, CookiesAreSplitByContainerAndPartition) {
    FirefoxCookies(folder())
        .cookie(".a.example", "plain", micro(now - 100), 1900000000, true, "12345")
        .cookie("a.example", "work", micro(now - 100), 1900000000000, false, "1", "^userContextId=2")
        .cookie("a.example", "other", 0, 0, false, "1", "^userContextId=3")
        .cookie("widget.example", "framed", 0, 100000000000, false, "1", "^partitionKey=%28https%2Cother.example%29")
        .cookie("widget.example", "framed2", 0, 0, false, "1", "^partitionKey=(https,other.example)")
        .cookie("widget.example", "own", 0, 0, false, "1", "^partitionKey=(https,www.widget.example)");
    const auto profile = load(0);
    QStringList names;
    for (const Cookie& cookie : profile->cookies)
        names << cookie.name;
    EXPECT_EQ(names, QStringList({"plain", "framed", "own"}));
    EXPECT_EQ(profile->cookies[0].host, "a.example");
    EXPECT_EQ(profile->cookies[0].chars, 5);
    EXPECT_TRUE(profile->cookies[0].httpOnly);
    EXPECT_NEAR(profile->cookies[0].created, now - 100, 1e-6);
    EXPECT_EQ(profile->cookies[0].expires, 1900000000.0);     // seconds as written
    EXPECT_EQ(profile->cookies[1].expires, 100000000000.0);   // exactly 10^11 counts as seconds

    const auto work = load(1);
    ASSERT_EQ(work->cookies.size(), 1);
    EXPECT_EQ(work->cookies[0].name, "work");
    EXPECT_EQ(work->cookies[0].expires, 1900000000.0);   // milliseconds turned into seconds
}

TEST_F(FirefoxReader, AContainerGetsNoHistoryOrLogins) {
    FirefoxPlaces(folder()).place(1, "https://a.example/").visit(1, 1, 0, micro(now), 1);
    write("logins.json", R"({"logins":[{"hostname":"https://a.example","timeCreated":1000}]})");
    write("handlers.json", R"({"schemes":{"zoommtg":{"action":2,"ask":false}}})");
    const auto work = load(1);
    EXPECT_TRUE(work->visits.isEmpty() && work->steps.isEmpty() && work->savedLogins.isEmpty());
    EXPECT_TRUE(std::isinf(work->historyStart));
    // The file keeps one answer per scheme and names no site, so the set holds just "*". The
    // container gets it because the file belongs to the shared folder.
    EXPECT_EQ(work->appsAllowed.value("zoommtg"), QSet<QString>({"*"}));
}

TEST_F(FirefoxReader, LinkSchemesAndLoginTimes) {
    write("handlers.json", R"({"schemes":{
        "ZoomMtg":{"action":2,"ask":false}, "slack":{"action":4,"ask":false},
        "mailto":{"action":1,"ask":false}, "tel":{"action":2}, "irc":{"action":2,"ask":true},
        "empty":{}}})");
    write("logins.json", R"({"logins":[
        {"hostname":"https://Mail.Example.com","timeLastUsed":0,"timeCreated":1700000000000,"encryptedPassword":"x"},
        {"hostname":"https://shop.example","timeLastUsed":1700000500000,"timeCreated":1700000000000},
        {"hostname":"chrome://FirefoxAccounts"},
        {"hostname":"https://none.example"}]})");
    const auto facts = load();
    // A scheme needs action 2 or 4 together with ask false: mailto has action 1, irc asks, and tel
    // does not say, so none of them is allowed. Scheme names are turned to lower case.
    EXPECT_EQ(facts->appsAllowed, (QHash<QString, QSet<QString>>{{"zoommtg", {"*"}}, {"slack", {"*"}}}));
    ASSERT_EQ(facts->savedLogins.size(), 4);
    EXPECT_EQ(facts->savedLogins[0].host, "mail.example.com");
    // A last use of 0 falls back to the creation time, and milliseconds become seconds:
    // 1700000000000 / 1000. With neither time the login is kept with 0, as in the last entry.
    EXPECT_EQ(facts->savedLogins[0].time, 1700000000.0);
    EXPECT_EQ(facts->savedLogins[1].time, 1700000500.0);
    EXPECT_EQ(facts->savedLogins[2].host, "firefoxaccounts");
    EXPECT_EQ(facts->savedLogins[3].time, 0);
}

TEST_F(FirefoxReader, UnreadablePlacesIsNotedForBothStatements) {
    FirefoxPlaces(folder()).place(1, "https://a.example/").visit(1, 1, 0, micro(now), 1);
    Files::setCopyRefusalForTesting([](const QString& source) { return source.endsWith("places.sqlite"); });
    const auto facts = load();
    EXPECT_EQ(facts->unreadable, QStringList({folder() + "/places.sqlite", folder() + "/places.sqlite"}));
    EXPECT_TRUE(facts->visits.isEmpty());
}

TEST_F(FirefoxReader, APlantedHistoryIsRefusedQuicklyAndInLittleMemory) {
    // SQLite computes such a query row by row without end, and a view can stand where the reader
    // expects a table, so reading it to the end would never finish.
    const char* endless = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) ";
    const struct {
        const char* name;
        std::vector<QString> plant;
    } cases[] = {
        {"an endless view of small rows under the visits' name",
         {"DROP TABLE moz_historyvisits",
          QString("CREATE VIEW moz_historyvisits AS ") + endless
              + "SELECT i AS id, 0 AS from_visit, 1 AS place_id, i AS visit_date, 1 AS visit_type, 0 AS source "
                "FROM n"}},
        {"an endless view of 1 MB rows under the places' name",
         {"DROP TABLE moz_places",
          QString("CREATE VIEW moz_places AS ") + endless
              + "SELECT 1 AS id, 'https://a.example/' || printf('%.*c', 1000000, 'x') AS url, 'A' AS title FROM n"}},
        {"a 100 MB address",
         {"INSERT INTO moz_places (id, url, title) "
          "VALUES (2, 'https://b.example/' || printf('%.*c', 100000000, 'x'), '')",
          "INSERT INTO moz_historyvisits (id, from_visit, place_id, visit_date, visit_type) VALUES (2, 0, 2, 1, 1)"}},
    };
    for (const auto& c : cases) {
        QFile::remove(folder() + "/places.sqlite");
        FirefoxPlaces(folder()).place(1, "https://a.example/").visit(1, 1, 0, micro(now), 1);
        {
            SqliteFixture planted(folder() + "/places.sqlite");
            for (const QString& statement : c.plant)
                planted.exec(statement);
        }
        FactsPtr facts;
        // 64 MiB is less than the 100,000,000 characters of the long address, so loading that
        // value whole already breaks the limit.
        expectBoundedRead([&] { facts = load(); }, 64u << 20, c.name);
        EXPECT_TRUE(facts->unreadable.contains(folder() + "/places.sqlite")) << c.name;
        // The third case still holds a good visit to a.example, yet nothing is kept: a refused
        // read leaves no partial history.
        EXPECT_TRUE(facts->visits.isEmpty()) << c.name;
    }
}

TEST_F(FirefoxReader, DamagedFilesNeverCrashTheReader) {
    FirefoxPlaces(folder()).place(1, "https://a.example/", "A").visit(1, 1, 0, micro(now), 1).input(1, "a", 1);
    FirefoxCookies(folder()).cookie("a.example", "x", 0, 0, false, "v", "^userContextId=2");
    write("logins.json", R"({"logins":[{"hostname":"https://a.example","timeCreated":1000}]})");
    write("handlers.json", R"({"schemes":{"x":{"action":2,"ask":false}}})");
    for (const char* name : {"places.sqlite", "cookies.sqlite", "logins.json", "handlers.json"}) {
        // Nothing is compared: the test passes if both profiles load from every damaged copy
        // without a crash. The two take different ways through the reader, since a container gets
        // no history or logins.
        readDamagedCopies(folder() + "/" + name, [&] {
            load(0);
            load(1);
        });
    }
}
