/*
 * Checks the record that the browser readers fill and the helpers around it: merging visits with
 * steps in order, running a statement on a copy of a database, and building the condition that
 * leaves out synced visits. The tests make small SQLite files under a test home, run a helper on
 * them and compare both the rows and what was noted as unreadable. A refused copy is brought about
 * by a hook set in Files, which holds for the reads after it.
 */
#include "BrowserData/Facts.h"
#include "Platform/Files.h"
#include "Support/SqliteFixture.h"
#include "Support/TestHome.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(Facts, StartsEmpty) {
    const Facts facts;
    EXPECT_TRUE(facts.visits.isEmpty() && facts.steps.isEmpty() && facts.cookies.isEmpty());
    EXPECT_TRUE(facts.engagement.isEmpty() && facts.redirects.isEmpty() && facts.unreadable.isEmpty());
    EXPECT_TRUE(std::isinf(facts.historyStart) && facts.historyStart > 0);
    EXPECT_EQ(facts.fromTabs, 0);
    EXPECT_FALSE(facts.historyStopped);
}

TEST(Facts, HopsAreTheVisitsWithTheStepsWhereTheyFell) {
    const auto visit = [](const QString& host) { return Visit{0, "https://" + host + "/", host, VisitKind::link}; };
    // The number counts the visits that come before the step. In the fourth case s1 and s2 both
    // have 1, so they fall between v1 and v2 and keep their own order.
    const auto step = [&](const QString& host, qsizetype before) { return Step{visit(host), before}; };
    const struct {
        QStringList visits;
        QList<Step> steps;
        QStringList hops;
    } cases[] = {
        {{}, {}, {}},
        {{"v1", "v2"}, {}, {"v1", "v2"}},
        {{}, {step("s1", 0), step("s2", 0)}, {"s1", "s2"}},
        {{"v1", "v2", "v3"},
         {step("s0", 0), step("s1", 1), step("s2", 1), step("s3", 3)},
         {"s0", "v1", "s1", "s2", "v2", "v3", "s3"}},
        // a step that counts more visits than there are still comes after all of them
        {{"v1"}, {step("s1", 5)}, {"v1", "s1"}},
    };
    for (const auto& c : cases) {
        Facts facts;
        for (const QString& host : c.visits)
            facts.visits.append(visit(host));
        facts.steps = c.steps;
        QStringList seen;
        for (const Visit& hop : hops(facts))
            seen << hop.host;
        EXPECT_EQ(seen, c.hops) << c.hops.join(' ').toStdString();
    }
}

TEST(Facts, RowsNotesEveryRefusedReadAndNothingElse) {
    TestHome home;
    const QString cookies = home.path() + "/Cookies";
    SqliteFixture(cookies).exec("CREATE TABLE cookies (name TEXT)").exec("INSERT INTO cookies VALUES ('sid')");
    Facts facts;
    EXPECT_EQ(rows(facts, cookies, "SELECT name FROM cookies").size(), 1u);
    // A missing file and a statement that names an unknown column give no rows and no note, so an
    // empty result alone does not mean that a read was refused.
    EXPECT_TRUE(rows(facts, home.path() + "/Missing", "SELECT 1").empty());
    EXPECT_TRUE(rows(facts, cookies, "SELECT nope FROM cookies").empty());
    EXPECT_TRUE(facts.unreadable.isEmpty());

    Files::setCopyRefusalForTesting([](const QString&) { return true; });
    EXPECT_TRUE(rows(facts, cookies, "SELECT name FROM cookies").empty());
    EXPECT_TRUE(rows(facts, cookies, "SELECT name FROM cookies").empty());
    EXPECT_EQ(facts.unreadable, QStringList({cookies, cookies}));
}

TEST(Facts, ThisMacOnlyLooksForTheSyncColumn) {
    TestHome home;
    const QString chromeNew = home.path() + "/ChromeNew";
    SqliteFixture(chromeNew).exec("CREATE TABLE visits (id INTEGER, url INTEGER, originator_cache_guid TEXT)");
    const QString chromeOld = home.path() + "/ChromeOld";
    SqliteFixture(chromeOld).exec("CREATE TABLE visits (id INTEGER, url INTEGER)");
    const QString firefox = home.path() + "/places.sqlite";
    SqliteFixture(firefox).exec("CREATE TABLE moz_historyvisits (id INTEGER, source INTEGER)");
    const QString safari = home.path() + "/History.db";
    SqliteFixture(safari).exec("CREATE TABLE history_visits (id INTEGER, origin INTEGER)");

    const struct {
        QString location;
        Family family;
        // SQL for a WHERE clause. It calls the visits table v, so the query has to use that alias;
        // 1 lets every row through, as when the column or the whole file is missing.
        const char* condition;
    } cases[] = {
        {chromeNew, Family::chromium, "IFNULL(v.originator_cache_guid, '') = ''"},
        {chromeOld, Family::chromium, "1"},
        {home.path() + "/Missing", Family::chromium, "1"},
        {firefox, Family::firefox, "v.source != 4"},
        {safari, Family::safari, "v.origin = 0"},
        {chromeNew, Family::safari, "1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(thisMacOnly(DatabaseCopy(c.location), c.family), c.condition) << c.location.toStdString();
}

TEST(Facts, VisitRowsLookForTheSyncColumnOnTheCopyTheyRead) {
    TestHome home;
    const QString location = home.path() + "/History";
    SqliteFixture(location)
        .exec("CREATE TABLE visits (id INTEGER, originator_cache_guid TEXT)")
        .exec("INSERT INTO visits VALUES (1, ''), (2, 'other-device'), (3, NULL)");
    // The hook is asked about each source to be copied and returns false to let it go on. One
    // count means that the column lookup and the query share a copy, so they cannot see two
    // different states of the file.
    int copies = 0;
    Files::setCopyRefusalForTesting([&](const QString& source) {
        copies += source == location ? 1 : 0;
        return false;
    });
    Facts facts;
    std::vector<qint64> ids;
    for (const Row& row :
         visitRows(facts, location, Family::chromium, "SELECT v.id FROM visits v WHERE ", " ORDER BY v.id"))
        ids.push_back(row.asInt(0));
    // Row 1 has an empty text and row 3 NULL, which IFNULL turns into one; row 2 names another
    // device and is left out.
    EXPECT_EQ(ids, (std::vector<qint64>{1, 3}));
    EXPECT_EQ(copies, 1);
    EXPECT_TRUE(facts.unreadable.isEmpty());

    Files::setCopyRefusalForTesting([&](const QString& source) { return source == location; });
    EXPECT_TRUE(visitRows(facts, location, Family::chromium, "SELECT v.id FROM visits v WHERE ", "").empty());
    EXPECT_EQ(facts.unreadable, QStringList({location}));
}
