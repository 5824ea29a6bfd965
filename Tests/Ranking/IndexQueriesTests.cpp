/*
 * Asks a finished index questions by text, host, profile and path, and compares the answers with
 * small histories written by hand. Each test first fills the facts of one or two profiles, then
 * builds the index from them, so facts have to be complete before index() is called. Text queries
 * find sites with a strength between 0 and 1, which search then weighs against usage. The last
 * test covers the path keys and the weights that go with learned choices.
 */
#include "Support/HandFacts.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr double now = HandFacts::now;

// The hosts are a set with no fixed order, so they are sorted to make the text comparable.
QString describe(const QHash<QString, Index::Match>& found, const QString& site) {
    const auto match = found.value(site);
    QStringList hosts(match.hosts.begin(), match.hosts.end());
    hosts.sort();
    return QString::number(match.strength) + " " + match.how + " " + hosts.join(",");
}

}

// A partial match is worth 0.9 times the shorter length over the longer one, counted in normalised
// text. gar against garden gives 0.9 * 3 / 6 = 0.45, and garden against gardencentre gives 0.9 * 6
// / 12. By the same sum ga would get 0.3, but it is too short to count.
TEST(Matches, TypedEntries) {
    const struct {
        const char* typed;
        const char* query;
        double strength;
    } cases[] = {
        {"garden", "garden", 1.0},
        {"gar", "garden", 0.45},
        {"ga", "garden", 0},
        {"Garden Centre", "garden", 0.9 * 6 / 12},
    };
    for (const auto& c : cases) {
        HandFacts q;
        q.of(0).typed.append(Typed{c.typed, "https://shop.garden.example/", 1});
        // This entry and the next must add no site: an address with a bare IP number belongs to no
        // domain, and one whose query repeats the typed text is a search.
        q.of(0).typed.append(Typed{c.typed, "http://10.0.0.1/", 1});
        q.of(0).typed.append(Typed{c.typed, "https://search.example/?q=" + QString(c.typed), 1});
        const auto found = q.index().matches(c.query);
        EXPECT_NEAR(found.value("garden.example").strength, c.strength, 1e-9) << c.typed;
        EXPECT_EQ(found.size(), c.strength > 0 ? 1 : 0) << c.typed;
    }
    // The same entry in two profiles is one match: the strength stays 1, and the text is shown as
    // the first profile typed it.
    HandFacts twice;
    twice.of(0).typed.append(Typed{"Docs", "https://docs.site.example/", 1});
    twice.of(1).typed.append(Typed{"docs", "https://docs.site.example/", 1});
    EXPECT_EQ(describe(twice.index().matches("docs"), "site.example"), "1 you type \u201CDocs\u201D docs.site.example");
    EXPECT_TRUE(HandFacts().index().matches(" -- ").isEmpty());
}

TEST(Matches, DomainsHostNamesAndTitles) {
    HandFacts q;
    q.visit(0, "https://mail.docs.site/");
    q.visit(0, "https://www.docs.site/");
    q.visit(1, "https://a.mail.docs.site/");
    q.of(0).titles.insert("https://www.docs.site/1", "Roadmap - Planner");
    q.of(0).titles.insert("https://www.docs.site/2", "Roadmap - Planner");
    const Index index = q.index();
    const QString all = "a.mail.docs.site,mail.docs.site,www.docs.site";
    EXPECT_EQ(describe(index.matches("Mail.Docs.Site"), "docs.site"), "1 domain a.mail.docs.site,mail.docs.site");
    EXPECT_EQ(describe(index.matches("www.docs.site"), "docs.site"), "1 domain " + all);
    EXPECT_EQ(describe(index.matches("news.docs.site"), "docs.site"), "0.8 domain " + all);
    EXPECT_TRUE(index.matches("never.example").isEmpty());
    EXPECT_EQ(describe(index.matches("doc"), "docs.site"), "0.6 domain " + all);
    EXPECT_EQ(describe(index.matches("Mail"), "docs.site"), "0.7 host name a.mail.docs.site");
    // www is no distinguishing host name, so it finds nothing although a visited host begins with
    // it.
    EXPECT_TRUE(index.matches("www").isEmpty());
    // A whole piece of a title gives 0.9, while plan, only the beginning of Planner, gives 0.6.
    EXPECT_EQ(describe(index.matches("roadmap"), "docs.site"), "0.9 page titles www.docs.site");
    EXPECT_EQ(describe(index.matches("plan"), "docs.site"), "0.6 page titles www.docs.site");
    EXPECT_TRUE(index.matches("d").isEmpty());
}

TEST(Search, OrderedByMatchTimesUsageThenSite) {
    HandFacts q;
    q.visit(0, "https://alpha.test/", now, 3);
    q.visit(0, "https://alpha.example/", now, 3);
    q.visit(1, "https://alpine.example/", now, 30);
    q.of(1).browserSignins["alpha.test"] = {"device-bound"};
    const auto services = q.index().search("alp", {});
    QStringList sites;
    for (const Service& service : services)
        sites << service.site;
    // alpine's weaker match is outweighed by its use; the two alpha sites tie and go by name.
    EXPECT_EQ(sites, QStringList({"alpine.example", "alpha.example", "alpha.test"}));
    // A sign-in adds a candidate and score, never usage: alpha.test keeps its place.
    EXPECT_EQ(services[2].candidates.size(), 2);
    EXPECT_EQ(services[0].how, "domain");
    EXPECT_TRUE(q.index().search("zzz", {}).isEmpty());
}

TEST(Queries, RecentPagesTopSitesAndPageSearchOff) {
    HandFacts q;
    q.visit(0, "https://a.example/1", now - 10);
    q.visit(1, "https://a.example/1", now - 5);
    q.visit(0, "http://a.example/plain", now);
    q.visit(1, "https://a.example/2", now - 20);
    q.visit(0, "https://www.b.example/", now - 1209600, 3);
    q.visit(0, "https://b.example/x", now - 1209600, 2);
    const Index index = q.index();
    // The page seen by both profiles is listed once and placed by its later visit, 5 seconds ago.
    // The http page is the newest of all and is still left out.
    EXPECT_EQ(index.recentPages({"a.example"}, 10), QStringList({"https://a.example/1", "https://a.example/2"}));
    EXPECT_TRUE(index.recentPages({"a.example"}, 0).isEmpty());
    EXPECT_TRUE(index.recentPages({}, 5).isEmpty());

    // b.example leads with 5 * 0.5 = 2.5 against nearly 2 for the two fresh visits to a.example.
    // Its address uses the www host because that has three of the five visits.
    const auto top = index.topSites(q.p[0], 5);
    ASSERT_EQ(top.size(), 2);
    EXPECT_EQ(top[0].site, "b.example");
    EXPECT_EQ(top[0].visits, 3);   // five visits 14 days old: 2.5, rounded up
    EXPECT_EQ(top[0].url, "https://www.b.example/");
    EXPECT_EQ(top[1].site, "a.example");
    EXPECT_TRUE(index.topSites(q.p[1], 0).isEmpty());

    // Without page search the calls still work and give empty answers, so callers need not ask
    // hasPages() first.
    EXPECT_FALSE(index.hasPages());
    EXPECT_FALSE(index.pageStats());
    EXPECT_EQ(index.pages("anything", 5, std::nullopt).total, 0);
    EXPECT_EQ(index.visitedSites(), QSet<QString>({"a.example", "b.example"}));
    EXPECT_EQ(index.hosts("b.example"), QSet<QString>({"www.b.example", "b.example"}));
    EXPECT_TRUE(index.hosts("c.example").isEmpty());
}

TEST(Queries, PageSearchWhenBuiltWithPages) {
    HandFacts q;
    q.visit(0, "https://docs.example/guide");
    q.of(0).titles.insert("https://docs.example/guide", "Documentation Guide");
    const Index index = q.index(true);
    // This must stop the test on failure, because pageStats() is dereferenced next and is empty in
    // an index built without pages.
    ASSERT_TRUE(index.hasPages());
    EXPECT_EQ(index.pageStats()->pages, 1);
    EXPECT_EQ(index.pages("docu", 5, std::nullopt).total, 1);
}

// The key is the lower-cased path without the host, at most six pieces deep, and empty for an
// address with no path or no scheme.
TEST(LearnedPath, KeysAndRelevance) {
    const struct {
        const char* link;
        const char* key;
    } cases[] = {
        {"https://a.example/Projects/Alpha/Board?x=1", "projects/alpha/board"},
        {"https://a.example/1/2/3/4/5/6/7/8", "1/2/3/4/5/6"},
        {"https://a.example/", ""},
        {"https://a.example?x=/y", ""},
        {"a.example/x", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(learnedPath(c.link), c.key) << c.link;
    // The result is a weight and the number of shared leading pieces. A learned path that contains
    // the link weighs 1 plus its depth, so projects/alpha gives 3 for anything below it. A link
    // elsewhere gets 0.5, while a missing learned path or a link without a path stays neutral at
    // 1.
    EXPECT_EQ(pathRelevance(std::nullopt, "a/b"), (PathRelevance{1, 0}));
    EXPECT_EQ(pathRelevance(QString("projects/alpha"), "projects/alpha/board"), (PathRelevance{3, 2}));
    EXPECT_EQ(pathRelevance(QString("projects/alpha"), "docs/alpha"), (PathRelevance{0.5, 0}));
    EXPECT_EQ(pathRelevance(QString("a/b/c"), "a/b/c"), (PathRelevance{4, 3}));
    EXPECT_EQ(pathRelevance(QString("a"), ""), (PathRelevance{1, 0}));
}
