#include "Service.h"

#include <gtest/gtest.h>

namespace {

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
        return Candidate{p[std::size_t(which)], score, 0, status, "https://site.example/", {}, pathLead};
    }
    Service service(QList<Candidate> candidates) const {
        return Service{"site.example", {"site.example"}, 1, "link", std::move(candidates)};
    }
};

// "move A" or "stay <reason> / instead A".
QString describe(const Service::Decision& decision) {
    if (const auto* move = std::get_if<Service::Move>(&decision))
        return "move " + move->candidate.profile->id();
    const auto& stay = std::get<Service::Stay>(decision);
    return "stay " + stay.reason + (stay.instead ? " / instead " + stay.instead->profile->id() : QString());
}

}

TEST(ServiceDecide, EveryStepInItsOrder) {
    Three t;
    const struct {
        const char* name;
        QList<Candidate> candidates;
        int from;
        bool followPath;
        QString expected;
    } cases[] = {
        {"no candidates", {}, 1, true, "stay no profile has used site.example"},
        {"top score not above 0", {t.with(0, 0)}, 1, true, "stay no profile has used site.example"},
        {"already in the top profile", {t.with(0, 10), t.with(1, 2)}, 0, true,
         "stay Work is where you use site.example most"},
        // A near tie with nothing open: the ranking would ask, so even an unranked profile keeps it.
        {"unsure keeps an unranked profile", {t.with(0, 10), t.with(1, 9.5)}, 2, true,
         "stay not sure: site.example fits more than one profile / instead A"},
        {"not ranked at all", {t.with(0, 10), t.with(1, 2)}, 2, false, "move A"},
        {"signed in beats the path leader", {t.with(0, 10, "used", true), t.with(1, 2, "signed in")}, 1, true,
         "stay Home is signed in to site.example too / instead A"},
        {"path leader beats the half-score rule", {t.with(0, 10, "used", true), t.with(1, 6)}, 1, true, "move A"},
        {"path leader ignored when not followed", {t.with(0, 10, "used", true), t.with(1, 6)}, 1, false,
         "stay Home uses site.example almost as much as Work / instead A"},
        // The test is strictly greater: exactly half moves.
        {"exactly half moves", {t.with(0, 10), t.with(1, 5)}, 1, false, "move A"},
        {"a little more than half stays", {t.with(0, 10), t.with(1, 5.01)}, 1, false,
         "stay Home uses site.example almost as much as Work / instead A"},
    };
    for (const auto& c : cases) {
        const Service service = t.service(c.candidates);
        EXPECT_EQ(describe(service.decide(t.p[std::size_t(c.from)], c.followPath)), c.expected) << c.name;
        const auto target = service.moveTarget(t.p[std::size_t(c.from)], c.followPath);
        EXPECT_EQ(target.has_value(), c.expected.startsWith("move")) << c.name;
    }
}
