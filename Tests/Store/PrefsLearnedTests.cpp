/*
 * Checks what Prefs makes of recorded picks and undos: a factor with a reason for one profile, a
 * single profile chosen by a link's path, and a summary per site. The tests store Learned records
 * with Prefs::setLearned, mostly built from short Given rows, and ask the same Prefs for the
 * answer. Times count back from the fixture's fixed now, so ages and fading come out the same in
 * every run. The steady profile of a site is also tested on bare LearnedSite values, without
 * preferences.
 */
#include "Store/PrefsFixture.h"

#include <cmath>

namespace {

// Seconds, like the times in the records, so 60 * day is 5184000.
constexpr double day = 86400;

// One learned pick for the table: which profile, its weight, how long ago, on which site and path,
// from which app.
struct Given {
    // Index into LearnedTest::profiles, so 0 to 2.
    int profile;
    // Above zero for a pick, below zero for an undo; 0 counts as neither but still dates the site.
    double weight;
    // Seconds before now; a negative value puts the record in the future.
    double ago = 0;
    const char* site = "github.com";
    const char* path = nullptr;     // nullptr: learned without a link
    const char* source = nullptr;   // nullptr: no source app
};

class LearnedTest : public PrefsTest {
protected:
    // The order matters: the tables below name these profiles by index.
    std::vector<ProfilePtr> profiles = makeProfiles(
        "com.google.Chrome", {{"Default", "Me", ""}, {"Profile 1", "Work", ""}, {"Profile 2", "Club", ""}});

    // A nullptr source or path becomes an absent value, not an empty text, since the records keep
    // the two apart.
    QList<Learned> picks(const std::vector<Given>& given) const {
        QList<Learned> list;
        for (const Given& g : given) {
            list.append(Learned{g.site, g.source ? std::optional<QString>(g.source) : std::nullopt,
                                profiles[g.profile]->key(), g.weight, now - g.ago,
                                g.path ? std::optional<QString>(g.path) : std::nullopt});
        }
        return list;
    }
};

// The expected factors fit 1 + 0.4 times the summed weights of the profile's records for the site.
// Three picks give 1 + 0.4 * 3 = 2.2; five undos would give -1 but stop at the floor of 0.2. A
// record sharing the link's first path segment counts double (1.8), one on another path half (1 +
// 0.4 * 1.5 = 1.6), and 60 days halve a weight (1.2).
TEST_F(LearnedTest, BoostFollowsPicksPathsAgeAndSourceApp) {
    const std::optional<QString> none;
    // A source app multiplies the factor by 1 plus half the profile's share of that app's records:
    // 3 of 4 Mail picks give 1 + 0.75 / 2 = 1.375. A lone record from the app changes nothing, and
    // the app supplies the reason only where the site gives none.
    const struct {
        const char* name;
        std::vector<Given> given;
        int profile;
        std::optional<QString> source;
        std::optional<QString> link;
        double factor;
        std::optional<QString> reason;
    } cases[] = {
        {"nothing learned", {}, 0, none, none, 1.0, none},
        {"one pick", {{0, 1}}, 0, none, none, 1.4, "you picked it for github.com"},
        {"three picks", {{0, 1}, {0, 1}, {0, 1}}, 0, none, none, 2.2, "you picked it for github.com 3×"},
        {"one pick sharing a path segment",
         {{0, 1, 0, "github.com", "acme/tools"}},
         0,
         none,
         "https://github.com/Acme/web?x=1",
         1.8,
         "you picked it for github.com/acme"},
        {"three picks on another first segment",
         {{0, 1, 0, "github.com", "acme/tools"},
          {1, 1, 0, "github.com", "other/a"},
          {1, 1, 0, "github.com", "other/b"},
          {1, 1, 0, "github.com", "other/c"}},
         1,
         none,
         "https://github.com/acme/web",
         1.6,
         "you picked it for github.com 3×"},
        {"a pick and an undo on other paths",
         {{0, 1, 0, "github.com", "x/1"}, {0, -1, 0, "github.com", "y/2"}},
         0,
         none,
         "https://github.com/acme/z",
         1.0,
         none},
        {"two undos", {{0, -1}, {0, -1}}, 0, none, none, 0.2, "you undid it for github.com"},
        {"five undos",
         {{0, -1}, {0, -1}, {0, -1}, {0, -1}, {0, -1}},
         0,
         none,
         none,
         0.2,
         "you undid it for github.com"},
        {"a pick 60 days old", {{0, 1, 60 * day}}, 0, none, none, 1.2, "you picked it for github.com"},
        {"a pick of another profile or site", {{1, 1}, {0, 1, 0, "gitlab.com"}}, 0, none, none, 1.0, none},
        {"the source app's share",
         {{0, 1, 0, "a.example", nullptr, "Mail"},
          {0, 1, 0, "b.example", nullptr, "Mail"},
          {0, 1, 0, "c.example", nullptr, "Mail"},
          {1, 1, 0, "d.example", nullptr, "Mail"}},
         0,
         "Mail",
         none,
         1.375,
         "you open Mail links here"},
        {"the source app's share after a reason",
         {{0, 1, 0, "github.com", nullptr, "Mail"}, {0, 1, 0, "a.example", nullptr, "Mail"}},
         0,
         "Mail",
         none,
         1.4 * 1.5,
         "you picked it for github.com"},
        {"one pick from the source app", {{0, 1, 0, "a.example", nullptr, "Mail"}}, 0, "Mail", none, 1.0, none},
        {"a pick dated in the future counts as made now",
         {{0, 1, -1e300, "github.com", nullptr, "Mail"}, {0, 1, -1e300, "a.example", nullptr, "Mail"}},
         0,
         "Mail",
         none,
         1.4 * 1.5,
         "you picked it for github.com"},
    };
    for (const auto& c : cases) {
        // The cases share one suite, but setLearned replaces the whole list, so nothing of an
        // earlier case is left.
        Prefs prefs(defaults());
        prefs.setLearned(picks(c.given));
        // The site asked for is fixed, so records of other sites can count only through the source
        // app.
        const Service::Learned boost = prefs.learnedBoost(*profiles[c.profile], "github.com", c.source, c.link);
        EXPECT_NEAR(boost.factor, c.factor, 1e-9) << c.name;
        EXPECT_EQ(boost.reason, c.reason) << c.name;
    }
}

// A profile's sum takes only records of the site whose path shares the link's first segment. A
// weight halves every 5184000 seconds, so after log2(2.5) such spans it is 1 / 2.5 = 0.4, too
// little to decide. In the last case the undo brings profile 0 to 1 - 1 = 0, which leaves profile
// 1 ahead with 1.
TEST_F(LearnedTest, PathPickNeedsAClearLeaderAmongTheProfiles) {
    // A pick this old counts 0.4.
    const double fading = 5184000 * std::log2(2.5);
    const auto link = QStringLiteral("https://github.com/acme/web");
    const struct {
        const char* name;
        std::vector<Given> given;
        QString link;
        // Leaves the third profile out of the candidates, so its stored pick must not win.
        bool onlyFirstTwo;
        int pick;   // -1: none
    } cases[] = {
        {"a clear leader", {{1, 1, 0, "github.com", "acme/x"}, {0, 1, 0, "github.com", "other"}}, link, false, 1},
        {"a tie", {{0, 1, 0, "github.com", "acme"}, {1, 1, 0, "github.com", "acme/y"}}, link, false, -1},
        {"below 0.5", {{0, 1, fading, "github.com", "acme"}}, link, false, -1},
        {"the leader is not among the profiles", {{2, 1, 0, "github.com", "acme"}}, link, true, -1},
        {"picks without a path never count", {{0, 1}, {0, 1}}, link, false, -1},
        {"picks of another site", {{0, 1, 0, "gitlab.com", "acme"}}, link, false, -1},
        {"a link without a path", {{0, 1, 0, "github.com", "acme"}}, "https://github.com/", false, -1},
        {"undos lower a sum",
         {{0, 1, 0, "github.com", "acme"}, {0, -1, 0, "github.com", "acme"}, {1, 1, 0, "github.com", "acme"}},
         link,
         false,
         1},
    };
    for (const auto& c : cases) {
        Prefs prefs(defaults());
        prefs.setLearned(picks(c.given));
        const std::vector<ProfilePtr> among =
            c.onlyFirstTwo ? std::vector<ProfilePtr>{profiles[0], profiles[1]} : profiles;
        const auto pick = prefs.pathPick("github.com", c.link, among);
        if (c.pick < 0)
            EXPECT_FALSE(pick) << c.name;
        else
            EXPECT_EQ(pick, std::optional(profiles[c.pick])) << c.name;
    }
}

// The list is filled exactly to the bound with times 0, 1, 2 and so on, so one more record must
// push out the one with time 0.
TEST_F(LearnedTest, LearnKeepsTheNewest500AndForgetRemovesOneSite) {
    Prefs prefs(defaults());
    QList<Learned> full;
    for (int i = 0; i < Learned::keepAtMost; ++i)
        full.append(Learned{"old.example", std::nullopt, profiles[0]->key(), 1, double(i), std::nullopt});
    prefs.setLearned(full);

    // The path is stored in lower case without its outer slashes: /Acme/Web/ becomes acme/web.
    prefs.learn("github.com", "Mail", *profiles[1], -1, "https://github.com/Acme/Web/");
    ASSERT_EQ(prefs.learned().size(), Learned::keepAtMost);
    EXPECT_EQ(prefs.learned().front().time, 1);
    EXPECT_EQ(prefs.learned().back(), (Learned{"github.com", "Mail", profiles[1]->key(), -1, now, "acme/web"}));
    prefs.learn("github.com", std::nullopt, *profiles[0], 1, std::nullopt);
    EXPECT_EQ(prefs.learned().back().path, std::nullopt);

    // Both github.com records survive, so forgetting goes by site and not by age.
    prefs.forget("old.example");
    ASSERT_EQ(prefs.learned().size(), 2);
    EXPECT_EQ(Prefs(defaults()).learned(), prefs.learned());   // written to the defaults
}

// Sites come by their latest record: c.example now, a.example a day ago, b.example two days ago.
// The record of weight 0 adds neither a pick nor an undo, yet its site and profile are listed.
TEST_F(LearnedTest, SitesSumUpPicksPerProfileWithTheSteadyOne) {
    Prefs prefs(defaults());
    prefs.setLearned(picks({
        {0, 1, 5 * day, "a.example", nullptr, "Mail"},
        {0, 1, 4 * day, "a.example", nullptr, "Chat"},
        {0, 1, 4 * day, "a.example"},
        {0, -1, 3 * day, "a.example"},
        {1, 1, 1 * day, "a.example", nullptr, "Mail"},
        {1, 1, 2 * day, "b.example"},
        {1, 1, 2 * day, "b.example"},
        {2, -1, 9 * day, "b.example"},
        {2, 0, 0, "c.example"},
    }));
    const QList<LearnedSite> sites = prefs.learnedSites();
    ASSERT_EQ(sites.size(), 3);

    EXPECT_EQ(sites[0].site, "c.example");   // the most recent first
    EXPECT_EQ(sites[0].picks, (QList<LearnedSite::Pick>{{profiles[2]->key(), 0, 0, now}}));
    EXPECT_EQ(sites[0].steady(), std::nullopt);

    EXPECT_EQ(sites[1].site, "a.example");
    EXPECT_EQ(
        sites[1].picks,
        (QList<LearnedSite::Pick>{{profiles[0]->key(), 3, 1, now - 3 * day}, {profiles[1]->key(), 1, 0, now - day}}));
    // Each app is listed once and in alphabetical order, not in the order of the records; the pick
    // without a source adds none.
    EXPECT_EQ(sites[1].apps, (QStringList{"Chat", "Mail"}));
    EXPECT_EQ(sites[1].last, now - day);
    EXPECT_EQ(sites[1].steady(), std::nullopt);   // the first profile was once undone

    EXPECT_EQ(sites[2].site, "b.example");
    EXPECT_EQ(sites[2].picks.size(), 2);
    EXPECT_EQ(sites[2].steady(), profiles[1]->key());   // the other profile has only an undo
    EXPECT_TRUE(sites[2].apps.isEmpty());
}

// Undos of another profile do not matter, but one pick of another profile, or one undo of the
// profile itself, is enough to leave the site without a steady one.
TEST(LearnedSteady, NeedsTwoPicksAndNoOtherPickedProfile) {
    using Pick = LearnedSite::Pick;
    const struct {
        QList<Pick> picks;
        std::optional<QString> steady;
    } cases[] = {
        {{}, std::nullopt},
        {{{"a", 1, 0, 0}}, std::nullopt},
        {{{"a", 2, 0, 0}}, "a"},
        {{{"a", 2, 0, 0}, {"b", 0, 3, 0}}, "a"},
        {{{"a", 3, 0, 0}, {"b", 1, 0, 0}}, std::nullopt},
        {{{"a", 3, 1, 0}}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ((LearnedSite{"s", c.picks, {}, 0}.steady()), c.steady) << c.picks.size();
}

}
