/*
 * Checks how scored profiles are ordered for a site and how that order becomes a decision to move
 * or stay. Candidates are built by hand with chosen scores, put in order by the tie-break or by a
 * service's boosts, and then judged for doubt, path leads and a target profile. The steps are
 * linked through the reasons list: the "open now" entry added while ordering is what later tells
 * the service that a close call is settled.
 */
#include "Ranking/Candidate.h"
#include "Ranking/Service.h"

#include <gtest/gtest.h>

namespace {

// Three profiles of one browser, which the tests refer to by position: 0 is A (Work), 1 is B
// (Home) and 2 is C (Club). The ids show up in describe() and order(), the names in the reasons
// for staying, so changing either changes the expected texts.
struct Three {
    BrowserPtr browser = Browser::make("Chrome", "com.google.Chrome", "", Family::chromium, "/x");
    std::vector<ProfilePtr> p;
    Three() {
        browser->setProfiles({{"A", "Work", "", "", "/x/A", std::nullopt, std::nullopt},
                              {"B", "Home", "", "", "/x/B", std::nullopt, std::nullopt},
                              {"C", "Club", "", "", "/x/C", std::nullopt, std::nullopt}});
        p = browser->profiles();
    }
    Candidate with(int which, double score, QString status = "used", bool pathLead = false) const {
        return Candidate{p[std::size_t(which)], score, 0, status, "u", {}, pathLead};
    }
};

// "move A" or "stay <reason> / instead A".
QString describe(const Service::Decision& decision) {
    if (const auto* move = std::get_if<Service::Move>(&decision))
        return "move " + move->candidate.profile->id();
    // std::get throws if the decision holds neither a Move nor a Stay, so a further alternative
    // would fail here and not be described wrongly.
    const auto& stay = std::get<Service::Stay>(decision);
    return "stay " + stay.reason + (stay.instead ? " / instead " + stay.instead->profile->id() : QString());
}

// A star after the id marks a candidate that carries the "open now" reason, so one comparison
// covers both the order and the marking.
QStringList order(const QList<Candidate>& list) {
    QStringList out;
    for (const Candidate& c : list)
        out << c.profile->id() + (c.reasons.contains(openNowReason) ? "*" : "");
    return out;
}

}

// The lifted score is the best rival's score divided by 0.85, plus 1.01, unless the candidate's
// own score is higher. Against a rival at 10 that is 11.7647 + 1.01 = 12.7747. The candidate's own
// entry in the list is no rival: alone at 0.5 it gets 0 + 1.01, and alone at 5 it keeps its 5.
TEST(Candidate, LiftedJustBeyondTheBand) {
    Three t;
    EXPECT_DOUBLE_EQ(t.with(0, 2).lifted({t.with(0, 2), t.with(1, 10), t.with(2, 3)}).score, 12.774705882352942);
    EXPECT_EQ(t.with(0, 0.5).lifted({t.with(0, 0.5)}).score, 1.01);
    EXPECT_EQ(t.with(0, 5).lifted({t.with(0, 5)}).score, 5);
    EXPECT_TRUE(t.with(0, 5).lifted({}).pathLead);
}

// The near group is measured from the top score: it takes in scores of at least 85% of the top or
// less than 1 below it. With a top of 10 the limit is 8.5, so 8.6 is in and 8.4 is out, however
// close those two are to each other.
TEST(BreakTies, OpenProfilesLeadOnlyInsideTheNearGroup) {
    Three t;
    const struct {
        double a, b, c;
        OpenMap open;
        QStringList order;
    } cases[] = {
        {10, 8.6, 8.4, {{t.p[1], 1}}, {"B*", "A", "C"}},
        {10, 8.6, 8.4, {{t.p[2], 0}}, {"A", "B", "C"}},     // C is outside the band
        {1.5, 0.6, 0.1, {{t.p[1], 1}}, {"B*", "A", "C"}},   // less than 1 apart
        {10, 9, 9.5, {{t.p[1], 1}, {t.p[2], 0}}, {"C*", "B*", "A"}},
        {10, 2, 1, {}, {"A", "B", "C"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(order(breakTies({t.with(0, c.a), t.with(1, c.b), t.with(2, c.c)}, c.open)), c.order)
            << c.a << " " << c.b;
    EXPECT_EQ(order(breakTies({t.with(0, 3)}, {{t.p[0], 0}})), QStringList({"A"}));   // alone: no "open now"
    EXPECT_TRUE(breakTies({}, {}).isEmpty());
    // C is lifted to about 12.77, whose band ends near 10.86. A at 10 falls outside it, so being
    // open cannot bring A past the lifted candidate.
    const Candidate lifted = t.with(2, 1).lifted({t.with(0, 10), t.with(1, 9.9), t.with(2, 1)});
    EXPECT_EQ(order(breakTies({t.with(0, 10), t.with(1, 9.9), lifted}, {{t.p[0], 0}})).front(), "C");
}

TEST(Service, UnsureOnlyForACloseCallWithNoOpenProfile) {
    Three t;
    const auto service = [&](QList<Candidate> list) { return Service{"s", {}, 1, "link", list}; };
    EXPECT_FALSE(service({t.with(0, 10)}).unsure());
    EXPECT_FALSE(service({t.with(0, 10), t.with(1, 5)}).unsure());
    EXPECT_TRUE(service({t.with(0, 10), t.with(1, 9)}).unsure());
    Candidate open = t.with(1, 9);
    // unsure() takes no open profiles as an argument. It sees only this reason, so the ordering
    // step that adds it has to come first.
    open.reasons.append(openNowReason);
    EXPECT_FALSE(service({t.with(0, 10), open}).unsure());
}

TEST(Service, BoostsKeepOrClearThePathLead) {
    Three t;
    Candidate leader = t.with(0, 20);
    leader.pathLead = true;
    leader.reasons = {"open now", "x"};
    const Service base{"s", {}, 1, "link", {leader, t.with(1, 5)}};
    const auto factor = [&](double f) {
        // f is captured by value because the returned lambda outlives the call that f belongs to.
        return [&t, f](const ProfilePtr& p) { return Service::Learned{p == t.p[0] ? f : 1.0, std::nullopt}; };
    };
    // Halving leaves the leader at 10 against 5, still well ahead, yet the flag goes. It is the
    // factor that clears the lead here, not the resulting order.
    EXPECT_FALSE(base.boosted(factor(0.5), {}, std::nullopt).candidates.front().pathLead);
    const Service kept = base.boosted(factor(0.75), {}, std::nullopt);
    EXPECT_TRUE(kept.candidates.front().pathLead);
    EXPECT_EQ(kept.candidates.front().score, 15);   // already beyond the band of 5
    // Here no score changes. Naming another profile in the last argument is enough to take the
    // path lead away.
    const Service other = base.boosted(factor(1), {}, t.p[1]);
    EXPECT_FALSE(
        std::any_of(other.candidates.begin(), other.candidates.end(), [](const Candidate& c) { return c.pathLead; }));

    // "open now" is never carried twice, and a learned reason is appended.
    const Service close{"s", {}, 1, "link", {t.with(0, 10), t.with(1, 9.5)}};
    const auto taught = [&](const ProfilePtr& p) {
        return Service::Learned{1.0, p == t.p[1] ? std::optional<QString>("you picked it") : std::nullopt};
    };
    const Service twice =
        close.boosted(taught, {{t.p[1], 1}}, std::nullopt).boosted(taught, {{t.p[1], 1}}, std::nullopt);
    EXPECT_EQ(twice.candidates.front().profile, t.p[1]);
    EXPECT_EQ(twice.candidates.front().reasons.count(openNowReason), 1);
    // Unlike "open now", a learned reason is added again by each boost, so boosting an already
    // boosted service repeats it.
    EXPECT_EQ(twice.candidates.front().reasons.count("you picked it"), 2);
}

TEST(ServiceDecide, EveryStepInItsOrder) {
    Three t;
    // The rows pin the order of the checks by letting two of them apply at once. With scores 10
    // and 6, for example, the half-score rule alone would stay, since 6 is more than 5, but a
    // followed path leader is checked earlier and moves.
    const struct {
        const char* name;
        QList<Candidate> candidates;
        // Index into Three::p of the profile that the decision is asked for. It need not be among
        // the candidates.
        int from;
        bool followPath;
        QString expected;
    } cases[] = {
        {"no candidates", {}, 1, true, "stay no profile has used site.example"},
        {"top score not above 0", {t.with(0, 0)}, 1, true, "stay no profile has used site.example"},
        {"already in the top profile",
         {t.with(0, 10), t.with(1, 2)},
         0,
         true,
         "stay Work is where you use site.example most"},
        // A near tie with nothing open: the ranking would ask, so even an unranked profile keeps it.
        {"unsure keeps an unranked profile",
         {t.with(0, 10), t.with(1, 9.5)},
         2,
         true,
         "stay not sure: site.example fits more than one profile / instead A"},
        {"not ranked at all", {t.with(0, 10), t.with(1, 2)}, 2, false, "move A"},
        {"signed in beats the path leader",
         {t.with(0, 10, "used", true), t.with(1, 2, "signed in")},
         1,
         true,
         "stay Home is signed in to site.example too / instead A"},
        {"path leader beats the half-score rule", {t.with(0, 10, "used", true), t.with(1, 6)}, 1, true, "move A"},
        {"path leader ignored when not followed",
         {t.with(0, 10, "used", true), t.with(1, 6)},
         1,
         false,
         "stay Home uses site.example almost as much as Work / instead A"},
        // The test is strictly greater: exactly half moves.
        {"exactly half moves", {t.with(0, 10), t.with(1, 5)}, 1, false, "move A"},
        {"a little more than half stays",
         {t.with(0, 10), t.with(1, 5.01)},
         1,
         false,
         "stay Home uses site.example almost as much as Work / instead A"},
    };
    for (const auto& c : cases) {
        const Service service{"site.example", {"site.example"}, 1, "link", c.candidates};
        EXPECT_EQ(describe(service.decide(t.p[std::size_t(c.from)], c.followPath)), c.expected) << c.name;
        // moveTarget() must agree with decide(): it has a value exactly when the decision is a
        // move.
        const auto target = service.moveTarget(t.p[std::size_t(c.from)], c.followPath);
        EXPECT_EQ(target.has_value(), c.expected.startsWith("move")) << c.name;
    }
}
