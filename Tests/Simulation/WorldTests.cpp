/*
 * Builds the everyday world from a fixed ranked list and checks which sites each persona gets, in
 * what order and with what signs of use. Each persona's list starts with fixed services, followed
 * by fillers drawn from the pool. The Firefox persona then adds a filler shared with the client
 * persona and three echoes of personal fillers. The tests address uses by index, so a change to
 * the number of fixed services or fillers moves the positions they rely on.
 */
#include "Simulation/World.h"

#include "Support/RankedSites.h"
#include "Support/TestHome.h"

#include <QStringList>

#include <gtest/gtest.h>

using namespace Simulation;

namespace {

// Taken sites and a second domain of a brand near the top, then plain sites enough to draw
// from: the pool is amazon.com, t-mobile.com and s01.com ... s28.com.
std::vector<PopularSite> fixtureSites() {
    return rankedSites({"github.com", "google.com", "amazon.com", "google.de", "apple.com", "t-mobile.com",
                        "amazon.co.uk", ".", "apple.co.uk"},
                       28);
}

// Stops at the end of the list, so a list that is too short gives fewer names and fails the
// comparison instead of being read out of bounds.
QStringList sitesOf(const std::vector<Use>& uses, std::size_t from, std::size_t count) {
    QStringList out;
    for (std::size_t i = from; i < from + count && i < uses.size(); ++i)
        out << uses[i].service.site;
    return out;
}

// Everything that a draw decides, in order, to compare two builds.
QStringList fingerprint(const World& world) {
    // The Firefox persona is kept apart from the others, so it is appended to a copy to be
    // compared too. For an account just the kind is recorded, as the variant's index, and a use
    // without typed text leaves an empty field.
    QStringList out;
    auto personas = world.personas;
    personas.push_back(world.firefox);
    for (const auto& persona : personas)
        for (const auto& use : persona.uses)
            out << persona.name + "|" + use.service.site + "|" + use.service.host + "|" + QString::number(use.recent)
                    + "|" + (use.typed ? use.typed->text : "") + "|" + QString::number(use.account.index());
    return out;
}

}

TEST(World, PersonasHaveTheirUsesInOrder) {
    TestHome home;
    const auto world = World::everyday(fixtureSites());
    ASSERT_TRUE(world);
    ASSERT_EQ(world->personas.size(), 3u);

    // The totals count fixed services and fillers together: Personal has 5 + 14 = 19 uses, and
    // Firefox has 4 fixed, 4 fillers of its own, 1 shared and 3 echoes, which makes 12. The sites
    // listed here are the fixed ones at the front.
    const struct {
        const Persona* persona;
        const char* name;
        std::size_t uses;
        QStringList fixed;
    } cases[] = {
        {&world->personas[0], "Personal", 19, {"notion.so", "spotify.com", "google.com", "github.com", "hey.com"}},
        {&world->personas[1], "Work (Acme)", 9, {"github.com", "linear.app", "google.com", "figma.com"}},
        {&world->personas[2], "Client (Northwind)", 8, {"figma.com", "linear.app", "google.com", "notion.so"}},
        {&world->firefox, "default-release", 12, {"github.com", "spotify.com", "google.com", "notion.so"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.persona->name, c.name);
        EXPECT_EQ(c.persona->uses.size(), c.uses) << c.name;
        EXPECT_EQ(sitesOf(c.persona->uses, 0, std::size_t(c.fixed.size())), c.fixed) << c.name;
    }
}

// Expected draws computed apart from this code: the pool weights 1/(k+3)^1.5 walked with
// fractions of the generator seeded 0x5A112026, each block then sorted by rank.
TEST(World, FillersAreDistinctDrawsInRankOrder) {
    TestHome home;
    const auto world = World::everyday(fixtureSites());
    ASSERT_TRUE(world);
    const auto& personal = world->personas[0].uses;
    const auto& work = world->personas[1].uses;
    const auto& client = world->personas[2].uses;
    const auto& firefox = world->firefox.uses;

    // Index 5 is the first place after the fixed services. The four blocks and the shared s22.com
    // take 27 of the pool's 30 sites without repeating one; s07.com, s15.com and s26.com stay
    // undrawn. A change to the seed, the weights or the order of the draws can shift several
    // blocks at once.
    EXPECT_EQ(sitesOf(personal, 5, 14),
              QStringList({"amazon.com", "t-mobile.com", "s01.com", "s02.com", "s03.com", "s04.com", "s05.com",
                           "s06.com", "s09.com", "s12.com", "s14.com", "s16.com", "s18.com", "s28.com"}));
    EXPECT_EQ(sitesOf(work, 4, 5), QStringList({"s08.com", "s10.com", "s11.com", "s17.com", "s19.com"}));
    EXPECT_EQ(sitesOf(client, 4, 3), QStringList({"s13.com", "s20.com", "s25.com"}));
    EXPECT_EQ(sitesOf(firefox, 4, 4), QStringList({"s21.com", "s23.com", "s24.com", "s27.com"}));
    // The shared filler closes the client's list and follows the Firefox persona's own fillers.
    EXPECT_EQ(sitesOf(client, 7, 1), QStringList({"s22.com"}));
    EXPECT_EQ(sitesOf(firefox, 8, 1), QStringList({"s22.com"}));
}

TEST(World, FillerUsesFollowTheirPlace) {
    TestHome home;
    const auto world = World::everyday(fixtureSites());
    ASSERT_TRUE(world);
    const auto& personal = world->personas[0].uses;

    // The second filler, after five fixed services. Its hyphen shows that the name and the session
    // cookie take everything before the dot, and that just the first letter is raised.
    const Use& mobile = personal[6];
    EXPECT_EQ(mobile.service.name, "T-mobile");
    EXPECT_EQ(mobile.service.host, "www.t-mobile.com");
    EXPECT_EQ(mobile.service.session, "t-mobile_session");
    const auto* form = std::get_if<LoginForm>(&mobile.service.login);
    ASSERT_TRUE(form);
    EXPECT_EQ(form->host, "www.t-mobile.com");
    EXPECT_EQ(form->path, "/login");
    ASSERT_EQ(mobile.pages.size(), 1u);
    EXPECT_EQ(mobile.pages[0].path, "/");
    EXPECT_EQ(mobile.pages[0].title, "T-mobile");

    // Personal: top 9, three signed in, two typed.
    const struct {
        std::size_t index;
        const char* typed;
        qint64 hits;
        std::optional<double> signedInDaysAgo;
        double recent;
    } cases[] = {
        {5, "ama", 9, 4, 9},
        {6, "t-m", 6, 13, 9 / std::pow(2.0, 0.7)},
        {7, nullptr, 0, 22, 9 / std::pow(3.0, 0.7)},
        {8, nullptr, 0, std::nullopt, 9 / std::pow(4.0, 0.7)},
        {18, nullptr, 0, std::nullopt, 9 / std::pow(14.0, 0.7)},
    };
    for (const auto& c : cases) {
        const Use& use = personal[c.index];
        EXPECT_EQ(use.typed.has_value(), c.typed != nullptr) << c.index;
        // Both sides are tested again because a failed EXPECT does not end the test, and reading
        // an absent typed value would be undefined.
        if (use.typed && c.typed) {
            EXPECT_EQ(use.typed->text, c.typed);
            EXPECT_EQ(use.typed->hits, c.hits);
        }
        const auto* signedIn = std::get_if<AccountSignedIn>(&use.account);
        // An empty optional stands for an account that is not signed in, which keeps it distinct
        // from a sign-in zero days ago.
        EXPECT_EQ(signedIn ? std::optional(signedIn->daysAgo) : std::nullopt, c.signedInDaysAgo) << c.index;
        EXPECT_DOUBLE_EQ(use.recent, c.recent) << c.index;
    }
}

TEST(World, FirefoxEchoesThePersonalLeastPopularFillers) {
    TestHome home;
    const auto world = World::everyday(fixtureSites());
    ASSERT_TRUE(world);
    const auto& personal = world->personas[0].uses;
    const auto& firefox = world->firefox.uses;
    // Personal has 19 uses, so 16 to 18 are its last three: s16.com, s18.com and s28.com. They
    // land at 9 to 11 in Firefox, behind the shared filler. An echo keeps the service and the
    // number of pages but none of the stronger signs of use, and its recent is a flat 0.7.
    for (std::size_t i = 0; i < 3; ++i) {
        const Use& original = personal[16 + i];
        const Use& echo = firefox[9 + i];
        EXPECT_EQ(echo.service.site, original.service.site) << i;
        EXPECT_EQ(echo.pages.size(), original.pages.size()) << i;
        EXPECT_EQ(echo.recent, 0.7) << i;
        EXPECT_FALSE(echo.typed || echo.engagement || echo.media || echo.askedForLinkMinutesAgo) << i;
        EXPECT_TRUE(std::holds_alternative<AccountNone>(echo.account)) << i;
        EXPECT_FALSE(echo.password) << i;
    }
}

TEST(World, SameListGivesTheSameWorld) {
    TestHome home;
    const auto first = World::everyday(fixtureSites());
    // Built in the same process as the first, so generator state carried over from one call to the
    // next would show up as a difference.
    const auto second = World::everyday(fixtureSites());
    ASSERT_TRUE(first && second);
    EXPECT_EQ(fingerprint(*first), fingerprint(*second));
}

TEST(World, TooFewSitesToDrawGivesNothing) {
    TestHome home;
    auto sites = fixtureSites();
    // The personas need 14 + 5 + 3 + 4 fillers and the shared one, 27 distinct sites, so 26 is
    // just one short. The result is then empty, not a world with shorter lists.
    sites.resize(sites.size() - 4);   // 26 left in the pool
    EXPECT_FALSE(World::everyday(sites));
}

TEST(World, GoogleDocsPages) {
    // The third argument picks a spreadsheet; left out, the page is a text document. The choice
    // changes both the path and the title's ending.
    const SimPage sheet = doc("1qR7vXk2", "Budget", true), text = doc("1Lm0pZ4c", "Lisbon itinerary");
    EXPECT_EQ(sheet.path, "/spreadsheets/d/1qR7vXk2/edit");
    EXPECT_EQ(sheet.title, "Budget - Google Sheets");
    EXPECT_EQ(text.path, "/document/d/1Lm0pZ4c/edit");
    EXPECT_EQ(text.title, "Lisbon itinerary - Google Docs");
}
