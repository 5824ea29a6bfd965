/*
 * Checks the scores, statuses, reasons and addresses the index gives each profile for a site.
 * Visits, engagement, typed entries, saved passwords and sign-ins go into the hand-made facts, and
 * the expected numbers are worked out from the same terms. Usage comes first, then the status adds
 * to it, and for a full link the path can double a candidate or lift it to the top. Ages are
 * chosen by solving the half-life of 14 days for the wanted weight, so a different half-life would
 * invalidate most of these figures.
 */
#include "Support/HandFacts.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr double now = HandFacts::now;
constexpr double day = 86400;
// 3650 days are about 260 half-lives, so such a visit changes the count of visits without moving
// the recent weight.
constexpr double ancient = now - 3650 * day;   // weighs next to nothing, still counts as a visit

}

// Four terms add up: 0.5 for one visit 14 days old, 2 for an engagement of 20, ln(1 + 3) for three
// typed uses and 0.1 * ln(1 + 9) for nine visits of any age. The total is about 4.12. The recent
// weight of 0.5 is rounded up to "1 recent visits".
TEST(UsageScore, TheWorkedNumbersAndTheirReasons) {
    HandFacts r;
    r.visit(0, "https://a.example/", now - 1209600);
    r.visit(0, "https://a.example/", ancient, 8);
    r.of(0).engagement.insert("https://a.example", 20);
    r.of(0).typed.append(Typed{"a.ex", "https://a.example/", 3});
    const Index index = r.index();
    const auto use = index.usageScore(r.p[0], {"a.example"});
    EXPECT_NEAR(use.score, 0.5 + 2 + std::log(4.0) + 0.1 * std::log(10.0), 1e-9);
    EXPECT_EQ(use.reasons, QStringList({"1 recent visits", "activity score 20", "you typed it 3\u00D7"}));
}

// The two texts depend on different numbers. At a weight of 0.49 the reason still says "none
// recent", because 0.49 rounds to 0, but the three visits add 0.139 and the usage of 0.629 is
// enough for "used". At 0.2 the usage is only 0.339, so the status is "used before".
TEST(UsageScore, RecentWeightDecidesTheReasonAndUsageTheStatus) {
    const struct {
        double weight;
        const char* reason;
        const char* status;
        double usage;
    } cases[] = {
        {0.2, "3 visits, none recent", "used before", 0.2 + 0.1 * std::log(4.0)},
        {0.49, "3 visits, none recent", "used", 0.49 + 0.1 * std::log(4.0)},
    };
    for (const auto& c : cases) {
        HandFacts r;
        // The half-life formula solved for the age: a weight of 0.2 needs log2(5) = 2.32
        // half-lives, about 32.5 days.
        r.visit(0, "https://a.example/", now - 1209600 * std::log2(1 / c.weight));
        r.visit(0, "https://a.example/", ancient, 2);
        const Index index = r.index();
        const auto list = index.candidates("a.example", {"a.example"}, {}, QString("https://a.example/"), {});
        ASSERT_EQ(list.size(), 1);
        EXPECT_NEAR(list[0].usage, c.usage, 1e-9);
        EXPECT_EQ(list[0].status, c.status);
        EXPECT_EQ(list[0].reasons, QStringList({c.reason}));
    }
}

// A typed entry is credited to the landing host when redirects from its own host outnumber the
// visits there. Five redirects beat two visits, but five against five leaves the entry with the
// short host.
TEST(UsageScore, TypedEntriesFollowRedirectsAndSkipSearches) {
    const struct {
        int ownVisits;
        const char* credited;
    } cases[] = {{2, "land.example"}, {5, "short.example"}};
    for (const auto& c : cases) {
        HandFacts r;
        // The redirects and visits belong to the second profile and the typed entry to the first,
        // so this also checks that redirects are judged over all profiles together.
        r.of(1).redirects["short.example"]["land.example"] = 5;
        r.visit(1, "https://short.example/", now, c.ownVisits);
        r.of(0).typed.append(Typed{"short", "https://short.example/", 4});
        // If this search were counted, the landing host's reason would show more than 4 uses, or
        // would appear where none is expected.
        r.of(0).typed.append(Typed{"land stuff", "https://land.example/?q=land+stuff", 9});
        const Index index = r.index();
        const auto onLanding = index.usageScore(r.p[0], {"land.example"});
        const auto onShort = index.usageScore(r.p[0], {"short.example"});
        const bool landed = QString(c.credited) == "land.example";
        EXPECT_EQ(onLanding.reasons, landed ? QStringList({"you typed it 4\u00D7"}) : QStringList()) << c.ownVisits;
        EXPECT_EQ(onShort.reasons.filter("typed").size(), landed ? 0 : 1) << c.ownVisits;
    }
}

// Whole days are counted and the rest dropped, so 59.9 days is 59. From 60 days on the age is
// given in months of 30 days: 89 gives 2 and 365 gives 12. A time in the future reads as today.
TEST(SavedLogin, AgeTexts) {
    const struct {
        double daysAgo;
        const char* text;
    } cases[] = {
        {0.5, "password saved, last used today"},         {-3, "password saved, last used today"},
        {1.5, "password saved, last used yesterday"},     {59.9, "password saved, last used 59 days ago"},
        {60, "password saved, last used 2 months ago"},   {89, "password saved, last used 2 months ago"},
        {365, "password saved, last used 12 months ago"},
    };
    for (const auto& c : cases) {
        HandFacts r;
        r.of(0).savedLogins.append(SavedLogin{"mail.example.com", now - c.daysAgo * day});
        r.of(0).savedLogins.append(SavedLogin{"www.example.com", now - 400 * day});   // the later one decides
        EXPECT_EQ(r.index().savedLogin(r.p[0], "example.com"), QString(c.text)) << c.daysAgo;
    }
    HandFacts r;
    // A last use of 0 means that no time is known, so the text leaves the age out and does not
    // count from 1970.
    r.of(0).savedLogins.append(SavedLogin{"example.com", 0});
    const Index index = r.index();
    EXPECT_EQ(index.savedLogin(r.p[0], "example.com"), QString("password saved"));
    EXPECT_FALSE(index.savedLogin(r.p[1], "example.com"));
}

// There are no visits here, so the scores are the status values alone: 2 for signed in, 1.3 for
// signed in before and 1.25 for a saved password. Exact comparison works because nothing else is
// added.
TEST(Candidates, StatusScoresWithAndWithoutASavedLogin) {
    HandFacts r;
    r.of(0).savedLogins.append(SavedLogin{"example.com", 0});
    r.of(1).browserSignins["example.com"] = {"device-bound"};
    r.of(1).savedLogins.append(SavedLogin{"example.com", 0});
    auto list = r.index().candidates("example.com", {"example.com"}, {}, QString("https://example.com/"), {});
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].profile, r.p[1]);
    EXPECT_EQ(list[0].score, 2);   // signed in: no 1.25 for the saved password
    EXPECT_EQ(list[0].status, "signed in");
    EXPECT_EQ(list[0].reasons, QStringList({"device-bound session", "password saved"}));
    EXPECT_EQ(list[1].score, 1.25);
    EXPECT_EQ(list[1].status, "password saved");

    HandFacts before;
    before.of(0).browserSignins["example.com"] = {"login-status"};
    list = before.index().candidates("example.com", {"example.com"}, {}, QString("https://example.com/"), {});
    ASSERT_EQ(list.size(), 1);   // the other profile has no standing at all
    EXPECT_EQ(list[0].score, 1.3);
    EXPECT_EQ(list[0].status, "signed in before");
}

TEST(PathLeader, ClearSoleAndRefusedLeads) {
    {
        // Both profiles have five visits to the host and would be nearly tied. The link shares
        // only team/alpha with the first one's page, and that common part is what the reason names
        // and what makes the call a sure one.
        HandFacts r;
        r.visit(0, "https://docs.example.com/team/alpha/page", now, 5);
        r.visit(1, "https://docs.example.com/other", now, 5);
        const auto service = r.index().forURL("https://docs.example.com/team/alpha/x", {});
        ASSERT_EQ(service.candidates.size(), 2);
        const Candidate& top = service.candidates.front();
        EXPECT_EQ(top.profile, r.p[0]);
        EXPECT_TRUE(top.pathLead);
        EXPECT_EQ(top.reasons.last(), "uses docs.example.com/team/alpha most (5 of 5 visits)");
        EXPECT_FALSE(service.unsure());
    }
    {
        HandFacts r;   // too little weight to dominate, but the only visitor of the path
        // Four visits of weight 0.725 come to 2.9, just below the other profile's 3 on the same
        // host.
        r.visit(0, "https://www.example.com/deep/path", now - 1209600 * std::log2(1 / 0.725), 4);
        r.visit(1, "https://www.example.com/home", now, 3);
        const auto service = r.index().forURL("https://www.example.com/deep/path", {});
        // The candidate is looked up by profile because its place in the list is not what this
        // case is about.
        const auto leader = std::find_if(service.candidates.begin(), service.candidates.end(),
                                         [&](const Candidate& c) { return c.profile == r.p[0]; });
        ASSERT_NE(leader, service.candidates.end());
        EXPECT_FALSE(leader->pathLead);
        EXPECT_EQ(leader->reasons.last(), "the only one that uses example.com/deep/path");
        // The usage is 2.9 + 0.1 * ln(5) = 3.06, so the score is 2 * (1 + 3.06), about 8.12.
        EXPECT_NEAR(leader->score, 2 * (1 + leader->usage), 1e-9);   // doubled, not lifted
    }
    {
        HandFacts r;   // a clear lead by a profile that is merely used, against one signed in before
        r.visit(0, "https://docs.example.com/team/alpha", now, 5);
        r.visit(1, "https://docs.example.com/other", now, 5);
        // Apart from this sign-in the setup is like the first case. It alone keeps the path lead
        // from being given.
        r.of(1).browserSignins["example.com"] = {"login-status"};
        const auto service = r.index().forURL("https://docs.example.com/team/alpha", {});
        EXPECT_FALSE(std::any_of(service.candidates.begin(), service.candidates.end(),
                                 [](const Candidate& c) { return c.pathLead; }));
    }
}

// A typed address wins first, then the profile's own origins, then the most visited host. With the
// text mail, Mailbox is chosen over Webmail although it was used less, because the text has to be
// at the beginning. With no text the larger count of 9 decides. The entry used 20 times is a
// search and is passed over in both.
TEST(BestURL, TypedThenOriginsThenTheMostVisitedHost) {
    HandFacts r;
    r.of(0).typed.append(Typed{"Mailbox", "https://mail.example.com/inbox", 3});
    r.of(0).typed.append(Typed{"Webmail", "https://mail.example.com/web", 9});
    r.of(0).typed.append(Typed{"mail stuff", "https://mail.example.com/?q=mail+stuff", 20});
    r.of(1).engagement.insert("https://a.example.com", 0.3);
    r.visit(1, "https://a.example.com/x", now);
    r.visit(1, "https://b.example.com/x", now, 3);
    r.visit(1, "https://b.example.com/y", now, 3);
    const Index index = r.index();
    const QSet<QString> hosts{"mail.example.com", "a.example.com", "b.example.com"};
    EXPECT_EQ(index.bestURL(r.p[0], hosts, "mail"), "https://mail.example.com/inbox");
    EXPECT_EQ(index.bestURL(r.p[0], hosts, ""), "https://mail.example.com/web");
    EXPECT_EQ(index.bestURL(r.p[1], {"a.example.com"}, ""), "https://a.example.com/");
    // Six visits at a tenth each make 0.6 for b, while a has 0.3 of engagement and 0.1 for its one
    // visit.
    EXPECT_EQ(index.bestURL(r.p[1], hosts, ""), "https://b.example.com/");   // 0.6 beats 0.4
    // The first profile has nothing on these hosts, so the choice rests on the visits of the
    // second, six to b against one to a.
    EXPECT_EQ(index.bestURL(r.p[0], {"b.example.com", "a.example.com"}, "zzz"), "https://b.example.com/");
    // With no hosts at all the result is an address with an empty host, so callers should pass at
    // least one.
    EXPECT_EQ(index.bestURL(r.p[0], {}, ""), "https:///");

    // Ten visits come to a tenth at a time, just under 1: engagement of 1 on another origin still
    // wins, where a tie would have gone to the smaller address.
    HandFacts tenth;
    tenth.of(0).engagement.insert("https://b.example.com", 1.0);
    tenth.visit(0, "https://a.example.com/x", now, 10);
    EXPECT_EQ(tenth.index().bestURL(tenth.p[0], {"a.example.com", "b.example.com"}, ""), "https://b.example.com/");
}

TEST(ForURL, SitesHostsAndTheOpenFallback) {
    HandFacts r;
    r.visit(0, "https://mail.example.co.uk/", now);
    r.visit(1, "https://docs.example.co.uk/", now);
    const Index index = r.index();
    const Service sub = index.forURL("https://news.example.co.uk/a", {});
    // co.uk is a public suffix, so the site takes one more label than the last two.
    EXPECT_EQ(sub.site, "example.co.uk");
    // The link's own host joins the known hosts of the site even though nobody has visited it.
    EXPECT_EQ(sub.hosts, QSet<QString>({"mail.example.co.uk", "docs.example.co.uk", "news.example.co.uk"}));
    EXPECT_EQ(sub.how, "link");
    EXPECT_EQ(sub.match, 1.0);
    // A host that is no public name is its own site. The third piece between slashes is the host
    // with its port, and cutting at ":8080" removes the port without breaking [::1], which a cut
    // at the first colon would do.
    for (const char* link : {"http://192.168.1.4/x", "http://intranet/x", "http://[::1]:8080/"})
        EXPECT_EQ(index.forURL(link, {}).site, QString(link).section(u'/', 2, 2).section(":8080", 0, 0)) << link;

    const Service none = index.forURL("not a link", {});
    EXPECT_EQ(none.site, "not a link");
    EXPECT_TRUE(none.candidates.isEmpty() && none.hosts.isEmpty());
    // With no history anywhere, the open profile with the lowest number becomes the sole
    // candidate. On equal numbers, as in the last check, the profile that comes first in the
    // browser wins.
    const Service fallback = index.forURL("https://elsewhere.example/", {{r.p[0], 1}, {r.p[1], 0}});
    ASSERT_EQ(fallback.candidates.size(), 1);
    EXPECT_EQ(fallback.candidates[0].profile, r.p[1]);
    EXPECT_EQ(fallback.candidates[0].status, "open now");
    EXPECT_EQ(fallback.candidates[0].reasons, QStringList({"no history for this site anywhere"}));
    EXPECT_EQ(index.forURL("https://elsewhere.example/", {{r.p[1], 1}, {r.p[0], 1}}).candidates[0].profile, r.p[0]);
}
