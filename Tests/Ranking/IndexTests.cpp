/*
 * Checks the tables the index derives from raw facts: decayed and plain counts per profile, and
 * redirects, title names and allowed apps merged over all profiles. Most tests hand the facts over
 * directly with a fixed time, while two let the index load them from browser files in a temporary
 * home. What is left out matters as much as what is counted, so odd hosts, broken times and
 * taken-back links have their own cases. The last test builds one large random history twice and
 * requires equal results however many threads do the work.
 */
#include "BrowserData/LoadFacts.h"
#include "Platform/Clock.h"
#include "Ranking/Index.h"
#include "Support/ChromiumFixtures.h"
#include "Support/HandFacts.h"
#include "Support/SameIndex.h"

#include <gtest/gtest.h>

#include <random>

namespace {

constexpr double now = HandFacts::now;
constexpr double day = 86400;

}

// at() throws for a missing key, so these checks also show that each table has an entry for the
// profile. Code that reads them can use at() without asking first.
TEST(Index, EveryProfileHasItsTablesEvenWithoutVisits) {
    HandFacts built;
    const auto index = built.build();
    const ProfilePtr& p = built.p[0];
    EXPECT_TRUE(index->visits().at(p).isEmpty() && index->ever().at(p).isEmpty() && index->paths().at(p).isEmpty());
    EXPECT_TRUE(index->recentPaths().at(p).isEmpty() && index->recentHosts().at(p).isEmpty());
    EXPECT_TRUE(index->pathHosts().at(p).isEmpty());
    const Usage& use = index->usage().at(p);
    EXPECT_EQ(use.last, 0);
    EXPECT_EQ(use.total, 0);
    for (const auto& row : use.hours)
        for (double cell : row)
            EXPECT_EQ(cell, 0);
    EXPECT_FALSE(index->pageIndex());
    // These three hold only profiles that have something to report, so they need find() or a size
    // check where the tables above do not.
    EXPECT_TRUE(index->unreadable().empty() && index->fromTabs().empty() && index->historyStopped().empty());
    EXPECT_EQ(index->profiles(), built.p);
}

// A visit in the future weighs 1 and not more, so a clock that was wrong cannot inflate a host.
TEST(Index, WeightsHalveEveryFourteenDays) {
    EXPECT_EQ(Index::decayedWeight(now + 100, now), 1);
    EXPECT_EQ(Index::decayedWeight(now - 1209600, now), 0.5);
    EXPECT_EQ(Index::decayedWeight(now - 2 * 1209600, now), 0.25);

    HandFacts built;
    // One visit counts for each level of its path: Guide/Start adds to both guide and guide/start,
    // in lower case and without the query. The host's weight is 0.5 for this visit plus 1 for the
    // next.
    built.visit(0, "https://docs.example.com/Guide/Start?x=1", now - 1209600);
    built.visit(0, "https://docs.example.com/guide", now + 5);
    const auto index = built.build();
    const ProfilePtr& p = built.p[0];
    EXPECT_EQ(index->visits().at(p).value("docs.example.com"), 1.5);
    EXPECT_EQ(index->visits().at(p), index->recentHosts().at(p));
    EXPECT_EQ(index->ever().at(p).value("docs.example.com"), 2);
    EXPECT_EQ(index->paths().at(p),
              (QHash<QString, qint64>{{"docs.example.com/guide", 2}, {"docs.example.com/guide/start", 1}}));
    EXPECT_EQ(index->recentPaths().at(p).value("docs.example.com/guide/start"), 0.5);
    EXPECT_EQ(index->pathHosts().at(p), QSet<QString>({"docs.example.com"}));
    EXPECT_EQ(index->usage().at(p).total, 1.5);
    // The weight of a future visit is capped, but its time is kept as it is.
    EXPECT_EQ(index->usage().at(p).last, now + 5);
}

TEST(Index, HostsThatAreNoPublicNameCountForUsageOnly) {
    HandFacts built;
    for (const char* url : {"http://192.168.1.4/admin", "http://intranet/x", "http://a.example:8080/x"})
        built.visit(0, url, now);
    built.visit(0, "file:///Users/a/x.html", now);
    // A NaN would turn any sum it entered into NaN, so the exact total of 3 below also shows that
    // this visit was dropped before adding.
    built.of(0).visits.append(
        Visit{std::numeric_limits<double>::quiet_NaN(), "https://nan.example/", "nan.example", VisitKind::link});
    const auto index = built.build();
    const ProfilePtr& p = built.p[0];
    EXPECT_EQ(index->usage().at(p).total, 3);   // the address, the single label, the port; no file, no NaN
    EXPECT_TRUE(index->ever().at(p).isEmpty());
    EXPECT_TRUE(index->arrivals().isEmpty());
    EXPECT_TRUE(index->hostsOf().isEmpty());
}

// Counts of arrivals and redirects are added over the profiles and the sets are united, while
// problems in reading stay with the profile that had them.
TEST(Index, TwoProfilesOnOneHost) {
    HandFacts built;
    built.visit(0, "https://mail.example.com/", now);
    built.visit(1, "https://mail.example.com/inbox", now);
    built.visit(1, "https://www.example.com/", now);
    built.of(0).redirects["short.example"]["www.example.com"] = 2;
    built.of(1).redirects["short.example"]["www.example.com"] = 1;
    // This is the largest count of all and must still not appear in landing(), because localhost
    // is no public name.
    built.of(1).redirects["short.example"]["localhost"] = 5;
    built.of(0).appsAllowed["zoommtg"] = {"a.example"};
    built.of(1).appsAllowed["zoommtg"] = {"b.example"};
    built.of(1).unreadable = {"/x/Cookies"};
    built.of(1).fromTabs = 3;
    built.of(1).historyStopped = now - day;
    const auto index = built.build();
    EXPECT_EQ(index->arrivals().value("mail.example.com"), 2);
    EXPECT_EQ(index->hostsOf().value("example.com"), QSet<QString>({"mail.example.com", "www.example.com"}));
    EXPECT_EQ(index->landing(), (QHash<QString, QHash<QString, qint64>>{{"short.example", {{"www.example.com", 3}}}}));
    EXPECT_EQ(index->appsAllowed().value("zoommtg"), QSet<QString>({"a.example", "b.example"}));
    EXPECT_EQ(index->unreadable().size(), 1u);
    EXPECT_EQ(index->unreadable().at(built.p[1]), QStringList({"/x/Cookies"}));
    EXPECT_EQ(index->fromTabs().at(built.p[1]), 3);
    EXPECT_EQ(index->historyStopped().at(built.p[1]), now - day);
}

// A taken-back link removes visits from 600 seconds before it to 60 seconds after it, both ends
// included. The rows sit on each limit and one second beyond. Fragments and trailing slashes are
// ignored in comparing addresses, so /x/#top and /x// both match /x#frag, but the profile key has
// to be the same.
TEST(Index, TakenBackLinksLeaveTheirVisitOut) {
    const double takenAt = now - 1000;
    const struct {
        double visitAt;
        const char* url;
        int profile;
        bool counted;
    } cases[] = {
        {takenAt - 600, "https://a.example/x/#top", 0, false},
        {takenAt - 601, "https://a.example/x", 0, true},
        {takenAt + 60, "https://a.example/x//", 0, false},
        {takenAt + 61, "https://a.example/x", 0, true},
        {takenAt, "https://a.example/x", 1, true},   // another profile's record
        {takenAt, "https://a.example/y", 0, true},
    };
    for (const auto& c : cases) {
        HandFacts built;
        built.visit(c.profile, c.url, c.visitAt);
        const auto index = built.build({TakenBack{built.p[0]->key(), "https://a.example/x#frag", takenAt}});
        const ProfilePtr& p = built.p[std::size_t(c.profile)];
        EXPECT_EQ(index->ever().at(p).value("a.example"), c.counted ? 1 : 0) << c.visitAt - takenAt << " " << c.url;
        // Usage is checked as well, because a visit that was left out of the host counts but kept
        // in the hours would still affect the profile.
        EXPECT_EQ(index->usage().at(p).total > 0, c.counted);
    }
}

// A title piece counts as a name of the host when at least a fifth of its titled pages carry it.
// Of 20 pages 4 are enough and 3 are not; of 12 pages a fifth is 2.4, so 3 are needed. Names are
// kept in normalised form, hence acmemail.
TEST(Index, TitleNamesRecurAcrossAHostsPages) {
    const struct {
        int pages;
        int withName;
        bool named;
    } cases[] = {
        {2, 1, true}, {10, 2, true}, {10, 1, false}, {20, 4, true}, {20, 3, false}, {12, 3, true}, {12, 2, false},
    };
    for (const auto& c : cases) {
        HandFacts built;
        for (int i = 0; i < c.pages; ++i) {
            const QString title = i < c.withName ? QString("Page %1 - Acme Mail").arg(i) : QString("Page %1").arg(i);
            built.of(0).titles.insert(QString("https://mail.example/%1").arg(i), title);
        }
        const auto index = built.build();
        EXPECT_EQ(index->titleNames().value("mail.example").contains("acmemail"), c.named)
            << c.pages << " " << c.withName;
    }
    HandFacts search;
    // The title repeats the query, so its pieces say what was searched for and not what the host
    // is called.
    search.of(0).titles.insert("https://s.example/?q=acme+mail", "acme mail - Search");
    search.of(0).titles.insert("http://10.0.0.1/", "Router");
    const auto index = search.build();
    EXPECT_TRUE(index->titleNames().isEmpty());
}

TEST(Index, LoadsEveryProfileWhenItOwnsItsBrowsers) {
    TestHome home;
    const QString folder = home.makeFolder("Chrome/Default");
    ChromiumHistory(folder)
        .url(1, "https://a.example/", "A")
        .visit(1, chromeTime(Clock::now() - 60), Transition::whole);
    auto chrome = Browser::make("Chrome", "com.google.Chrome", "", Family::chromium, home.path() + "/Chrome");
    chrome->setProfiles({{"Default", "A", "", "", folder, std::nullopt, std::nullopt}});
    // No facts and no time are passed here, so the index has to read the profile's files itself
    // and take the time from the clock.
    const Index index({chrome}, false, {});
    EXPECT_TRUE(index.ownsBrowsers());
    ASSERT_EQ(index.facts().size(), 1u);
    EXPECT_EQ(index.arrivals().value("a.example"), 1);
    // The minute of slack keeps the check from failing over the time the build takes.
    EXPECT_GE(index.builtAt(), Clock::now() - 60);
}

TEST(Index, JudgesCookiesAtTheMomentLoadingEnded) {
    TestHome home;
    const QString folder = home.makeFolder("Chrome/Default");
    const double start = 1700000000;
    // The clock moves on once it has been read: the load reads it first, so a build that read
    // its own moment before loading would see the earlier time.
    int reads = 0;
    // The cookie expires 30 seconds after the first clock reading and 30 seconds before the later
    // ones, so it counts or not depending on which reading the build uses.
    ChromiumCookies(folder, "Network/Cookies")
        .cookie(".a.example", "session", chromeTime(start - 3600), chromeTime(start + 30), true, true, 16);
    auto chrome = Browser::make("Chrome", "com.google.Chrome", "", Family::chromium, home.path() + "/Chrome");
    chrome->setProfiles({{"Default", "A", "", "", folder, std::nullopt, std::nullopt}});
    // The loader does hand the cookie over, so an empty jar further down comes from the index
    // judging it and not from a failed read.
    ASSERT_EQ(loadFacts(*chrome->profiles().front())->cookies.size(), 1);
    Clock::setForTesting([&reads, start] { return reads++ == 0 ? start : start + 60; }, [](double) { return 0.0; });
    const Index index({chrome}, false, {});
    // The clock is reset before the assertions because a failing ASSERT leaves the function at
    // once. The test clock refers to the local variable reads and would then outlive it.
    Clock::setForTesting();
    ASSERT_EQ(index.facts().size(), 1u);
    // Expired while the facts were loading: no longer a sign of being signed in.
    const auto& jars = index.logins().jars();
    const auto jar = jars.find(index.profiles().front());
    // Both a missing jar and an empty one mean that no cookie was kept.
    EXPECT_TRUE(jar == jars.end() || jar->second.isEmpty());
}

// Random histories with every kind of entry the build treats apart: hosts that are no public
// name, files, times in the future and NaN, titles with separators and of search pages,
// redirects, sign-ins with their cookies, taken-back links and bookmarks.
TEST(Index, IsTheSameOnOneThreadAndOnMany) {
    HandFacts built;
    // The fixed seed makes the history the same on each run. Numbers are drawn with the remainder
    // operator because the standard fixes the output of mt19937 but not that of its distributions.
    std::mt19937 random(11);
    const auto pick = [&](const QStringList& from) { return from[qsizetype(random() % std::size_t(from.size()))]; };
    const QStringList hosts = {"a.example", "www.a.example", "docs.a.example", "b.example.co.uk", "c.example",
                               "intranet",  "10.0.0.1",      "d.example:8080", "login.c.example"};
    const QStringList pieces = {"Docs", "guide", "Team", "alpha", "x", "Start", "api"};
    const QStringList titles = {"Garden - A Example", "Roses | A Example", "Inbox \u00B7 Mail", "garden roses", "",
                                "Start: Page",        "Docs \u2014 Team"};
    QList<TakenBack> takenBack;
    for (int which = 0; which < 2; ++which) {
        Facts& facts = built.of(which);
        for (int i = 0; i < 400; ++i) {
            const QString host = pick(hosts);
            QString url = QString(i % 17 == 0 ? "file:///" : random() % 2 ? "https://" : "http://") + host;
            for (std::size_t depth = random() % 8; depth > 0; --depth)
                url += "/" + pick(pieces);
            if (random() % 5 == 0)
                url += "?q=garden+roses";
            // Times run from 3 days ahead to about 57 days back, so both capped and decayed
            // weights occur.
            const double time = i % 97 == 0 ? std::numeric_limits<double>::quiet_NaN()
                                            : now + 3 * day - double(random() % 60) * day - double(random() % 86400);
            built.visit(which, url, time, 1 + int(random() % 3));
            if (random() % 3 == 0)
                facts.titles.insert(url, pick(titles));
            if (random() % 7 == 0)
                facts.redirects[host][pick(hosts)] += 1 + qint64(random() % 4);
            // The record lies between 600 seconds before the visit and 99 seconds after it. At 99
            // after, the visit falls in the window and is left out; at 600 before, the visit comes
            // too late for it and counts. The added /#x has the address comparison ignore a slash
            // and a fragment.
            if (random() % 11 == 0)
                takenBack.append(
                    {built.p[std::size_t(which)]->key(), url + "/#x", time + double(random() % 700) - 600});
            if (random() % 13 == 0)
                facts.bookmarks.append(Bookmark{url, pick(titles), now - day});
        }
        const double signIn = now - double(which + 1) * day;
        // An authorisation request, a callback with a code five seconds later and a cookie one
        // second after that make up a sign-in. Without such a sequence signedInAt() could stay
        // empty and the threads would have nothing to agree on there.
        facts.steps.append(Step{Visit{signIn, "https://login.c.example/auth?client_id=1&redirect_uri=app%3A%2F%2Fcb",
                                      "login.c.example", VisitKind::link},
                                facts.visits.size()});
        facts.steps.append(Step{Visit{signIn + 5, "https://c.example/cb?code=1&state=2", "c.example", VisitKind::link},
                                facts.visits.size()});
        facts.cookies.append(Cookie{"c.example", "sid", signIn + 6, now + day, true, 40});
        facts.cookies.append(Cookie{"a.example", "pref", signIn, std::nullopt, false, 3});
        facts.typed.append(Typed{"docs", "https://docs.a.example/", 3});
        facts.appsAllowed["zoommtg"].insert(which ? "c.example" : "*");
    }
    const std::vector<BrowserPtr> browsers{built.browser};
    // The two builds differ only in the last argument, the number of threads, so a difference in
    // the results can come from nothing else.
    const Index one(browsers, built.facts, now, false, true, takenBack, 1);
    const Index many(browsers, built.facts, now, false, true, takenBack, 2);
    // Two empty tables would be equal as well, so these checks make sure that the comparison has
    // something to compare.
    ASSERT_FALSE(one.titleNames().isEmpty());
    ASSERT_FALSE(one.landing().isEmpty());
    ASSERT_FALSE(one.logins().signedInAt().empty());
    expectSameIndex(one, many);
}
