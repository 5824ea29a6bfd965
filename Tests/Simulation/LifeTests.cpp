/*
 * Checks what a Life holds once it is built from a persona, a random generator and a moment: page
 * loads made of hops, cookies, saved passwords, OAuth origins and engagement. Some tests take
 * personas from the everyday world over ranked fixture sites; others build one small persona with
 * the helpers below, and the sign-in tests call signIn on a Life that has no uses. The generator
 * moves on with each draw, so an exact expectation holds only for its seed and order of calls. A
 * FixedClock is set up before any Life is made and gives the zone.
 */
#include "Simulation/Life.h"

#include "Base/Numbers.h"
#include "Support/FixedClock.h"
#include "Support/RankedSites.h"
#include "Support/TestHome.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <cmath>

using namespace Simulation;

namespace {

constexpr double zone = 10 * 3600;             // ten hours east of GMT all year
constexpr double mondayMorning = 1709510400;   // 2024-03-04 10:00 in that zone
constexpr std::uint64_t seed = 0x5A112026;
// Each draw adds this to the generator's state in wrapping 64-bit arithmetic, so a state of seed +
// n * step means that n draws were made.
constexpr std::uint64_t step = 0x9E3779B97F4A7C15ull;

bool onWeekend(double at) {
    // The zone is added before the division so that days change at local midnight. For
    // mondayMorning, (1709510400 + 36000) / 86400 floors to day 19786.
    const auto days = toInt64(std::floor((at + zone) / 86400));
    // Day 19786 gives 19790 % 7 = 1, Monday. The second remainder is for days before 1970, where
    // C++ leaves a negative one: day -5 gives -1, then 6, a Saturday.
    const auto weekday = ((days + 4) % 7 + 7) % 7;   // 1970-01-01 was a Thursday; 0 is Sunday
    return weekday == 0 || weekday == 6;
}

// Only the login differs between callers. The session cookie is sid and lasts 14 days; the other
// three cover an HTTP-only cookie bound to its host, a one-day cookie and a year-long one, which
// the cookie test tells apart.
SimService exampleService(Login login) {
    return {"example.com",
            "www.example.com",
            "Example",
            std::move(login),
            "sid",
            14,
            {{"__Host-x", true, 30}, {"day", false, 1}, {"long", false, 365}},
            std::nullopt};
}

Persona personaWith(std::vector<Use> uses, std::vector<HourRange> hours = {{9, 17}}) {
    Persona persona;
    persona.dir = "Default";
    persona.name = "Test";
    persona.hours = std::move(hours);
    persona.uses = std::move(uses);
    return persona;
}

// A recent of 0 leaves a use with older visits only, as the engagement test shows; 0.6 gives it
// visits within ninety days.
Use useOf(const SimService& service, double recent, Account account = AccountNone{}) {
    Use use;
    use.service = service;
    use.pages = {{"/", service.name}, {"/inbox", "Inbox"}};
    use.recent = recent;
    use.account = account;
    return use;
}

// Flattens a life into lines that compare as a whole and print readably on a mismatch. Times are
// kept to the millisecond. Passwords, engagement and OAuth origins do not enter the comparison.
QStringList fingerprint(const Life& life) {
    QStringList out;
    for (const auto& load : life.loads)
        for (const auto& hop : load)
            out << QString::number(hop.time, 'f', 3) + " " + hop.url + " " + hop.title + " "
                    + QString::number(int(hop.kind)) + (hop.redirect ? " r" : "");
    for (const auto& [key, cookie] : life.cookies)
        out << key + " " + QString::number(cookie.created, 'f', 3) + " " + QString::number(cookie.length);
    return out;
}

}

TEST(Life, VisitsAreAMinuteOldAndWeekdayOnlyOnWeekdays) {
    TestHome home;
    const FixedClock clock(mondayMorning, zone);
    const auto world = World::everyday(rankedSites({}, 30));
    ASSERT_TRUE(world);
    // One generator serves all the personas in turn, so each life starts from the state that the
    // one before it left behind.
    Rng rng{seed};
    auto personas = world->personas;
    personas.push_back(world->firefox);
    for (const auto& persona : personas) {
        const Life life(persona, rng, mondayMorning);
        ASSERT_FALSE(life.loads.empty()) << persona.name.toStdString();
        for (const auto& load : life.loads) {
            // Only a load's first hop is held to the minute; later hops may follow it by a
            // fraction of a second, as the redirect after a sign-in does.
            EXPECT_LE(load.front().time, mondayMorning - 60)
                << persona.name.toStdString() << " " << load.front().url.toStdString();
            if (!persona.weekdaysOnly)
                continue;
            // Every hop is checked because a load that starts just before midnight on Friday could
            // end on Saturday.
            for (const auto& hop : load)
                EXPECT_FALSE(onWeekend(hop.time)) << persona.name.toStdString() << " " << hop.url.toStdString();
        }
    }
}

TEST(Life, SameSeedNowAndZoneGiveTheSameLives) {
    TestHome home;
    const FixedClock clock(mondayMorning, zone);
    const auto world = World::everyday(rankedSites({}, 30));
    ASSERT_TRUE(world);
    QStringList runs[2];
    for (auto& run : runs) {
        // The generator is made afresh inside the loop and the lives are built in the same order.
        // Sharing it between the runs would start the second one from a different state.
        Rng rng{seed};
        for (const auto& persona : world->personas)
            run << fingerprint(Life(persona, rng, mondayMorning));
        run << fingerprint(Life(world->firefox, rng, mondayMorning));
    }
    EXPECT_EQ(runs[0], runs[1]);
}

TEST(Life, FormSignInIsALinkThenASubmissionRedirectedHome) {
    const FixedClock clock(mondayMorning, zone);
    Rng rng{seed};
    // A persona without uses gives no loads and takes no draws, so the loads and the state checked
    // below come from signIn alone.
    Life life(personaWith({}), rng, mondayMorning);
    const double at = mondayMorning - 86400;
    life.signIn(hey(), at, rng);

    EXPECT_EQ(rng.state, seed);   // no draws
    ASSERT_EQ(life.loads.size(), 2u);
    // Times are relative to the moment of the submission: the login page opens 35 seconds before
    // it, and the home page follows 0.6 seconds after it within the same load.
    const struct {
        std::size_t load, hop;
        double time;
        const char* url;
        const char* title;
        Hop::Kind kind;
        bool redirect;
    } cases[] = {
        {0, 0, at - 35, "https://app.hey.com/login", "Sign in to HEY", Hop::Kind::link, false},
        {1, 0, at, "https://app.hey.com/sign_in", "", Hop::Kind::form, false},
        {1, 1, at + 0.6, "https://app.hey.com/", "HEY", Hop::Kind::form, true},
    };
    EXPECT_EQ(life.loads[1].size(), 2u);
    for (const auto& c : cases) {
        const Hop& hop = life.loads[c.load][c.hop];
        // A sum such as at + 0.6 is rounded to the nearest double, so the comparison allows for a
        // few units in the last place.
        EXPECT_DOUBLE_EQ(hop.time, c.time) << c.url;
        EXPECT_EQ(hop.url, c.url);
        EXPECT_EQ(hop.title, c.title) << c.url;
        EXPECT_EQ(hop.kind, c.kind) << c.url;
        EXPECT_EQ(hop.redirect, c.redirect) << c.url;
    }
    EXPECT_TRUE(life.oauthOrigins.empty());
}

TEST(Life, GoogleSignInGoesThroughGoogleWithOneState) {
    const FixedClock clock(mondayMorning, zone);
    Rng rng{seed};
    Life life(personaWith({}), rng, mondayMorning);
    const double at = mondayMorning - 86400;
    life.signIn(exampleService(LoginGoogle{"/auth/google/callback"}), at, rng);

    // Pins the number of draws at 117. One draw more or less here would shift every later value
    // taken from the same generator.
    EXPECT_EQ(rng.state, seed + 117 * step);
    ASSERT_EQ(life.loads.size(), 3u);
    // The third load holds two hops, the callback and the home page it redirects to; the login
    // page and Google's page are loads of their own.
    ASSERT_EQ(life.loads[2].size(), 2u);
    const Hop& login = life.loads[0][0];
    const Hop& google = life.loads[1][0];
    const Hop& callback = life.loads[2][0];
    const Hop& home = life.loads[2][1];

    EXPECT_EQ(login.time, at - 40);
    EXPECT_EQ(login.url, "https://www.example.com/login");
    EXPECT_EQ(login.title, "Log in – Example");

    EXPECT_EQ(google.time, at - 25);
    EXPECT_EQ(google.title, "Sign in - Google Accounts");
    EXPECT_TRUE(google.url.startsWith("https://accounts.google.com/o/oauth2/v2/auth?client_id="))
        << google.url.toStdString();
    // The redirect address is the service's host joined to the callback path, with its dots
    // percent-encoded as well as the colon and slashes.
    EXPECT_TRUE(google.url.contains(".apps.googleusercontent.com&redirect_uri="
                                    "https%3A%2F%2Fwww%2Eexample%2Ecom%2Fauth%2Fgoogle%2Fcallback"
                                    "&response_type=code&scope=openid%20email%20profile&state="));
    // The state is the last parameter, so everything after its name is the token.
    const QString state = google.url.section("&state=", 1);
    EXPECT_EQ(state.size(), 24);

    EXPECT_EQ(callback.time, at);
    EXPECT_TRUE(callback.url.startsWith("https://www.example.com/auth/google/callback?code=4%2F0A"));
    // OAuth uses the state to tie an answer to its request, so the callback has to carry the token
    // that was sent to Google.
    EXPECT_EQ(callback.url.section("&state=", 1), state);
    EXPECT_EQ(callback.title, "");
    EXPECT_FALSE(callback.redirect);
    EXPECT_EQ(home.time, at + 0.5);
    EXPECT_EQ(home.url, "https://www.example.com/");
    EXPECT_TRUE(home.redirect);
    for (const Hop* hop : {&login, &google, &callback, &home})
        EXPECT_EQ(hop->kind, Hop::Kind::link) << hop->url.toStdString();

    // The origin is scheme and host without the callback path. A form sign-in leaves this list
    // empty.
    EXPECT_EQ(life.oauthOrigins, std::vector<QString>{"https://www.example.com"});
}

TEST(Life, GoogleClientIdentifierDrawsItsNumberBeforeItsToken) {
    const FixedClock clock(mondayMorning, zone);
    // Building the Life uses its own generator, so that signIn starts exactly at state 12345 and
    // the literal below depends on nothing else.
    Rng lifeRng{seed};
    Life life(personaWith({}), lifeRng, mondayMorning);
    // The sign-in's state takes the first 24 draws; the client's number comes before its token.
    Rng rng{12345};
    life.signIn(exampleService(LoginGoogle{"/auth/google/callback"}), mondayMorning, rng);
    ASSERT_GE(life.loads.size(), 2u);
    const QString google = life.loads[1][0].url;
    // Cuts out what stands between the parameter's name and the fixed suffix: a twelve-digit
    // number, a hyphen and a 32-character token. Drawing the token first would change both parts.
    EXPECT_EQ(google.section("client_id=", 1).section(".apps.googleusercontent.com", 0, 0),
              "581390201051-5x14kismhchrrry2z8qe48loc8b6dml9")
        << google.toStdString();
}

TEST(Life, CookiesLandOnTheirHostsAndMoments) {
    const FixedClock clock(mondayMorning, zone);
    Rng rng{seed};
    const Life life(
        personaWith({useOf(exampleService(LoginForm{"www.example.com", "/signin"}), 3, AccountSignedIn{10})}), rng,
        mondayMorning);

    // The visits are the one-hop loads outside the sign-in.
    std::vector<double> visits;
    double signedInAt = 0;
    for (const auto& load : life.loads) {
        // The submission and its redirect make the only load of two hops. The login page is told
        // by its address, and what remains are visits to "/" or "/inbox".
        if (load.size() == 2)
            signedInAt = load.front().time;
        else if (!load.front().url.endsWith("/login"))
            visits.push_back(load.front().time);
    }
    ASSERT_FALSE(visits.empty());
    ASSERT_NE(signedInAt, 0);
    // Taking the ends as first and last visit relies on the loads being in order of time.
    const double first = visits.front(), last = visits.back();
    EXPECT_EQ(life.last, last);

    // Keys are host, a bar and the name. A browser accepts a __Host- cookie only without a domain,
    // hence the full host with no leading dot. The session cookie is dated 1.2 seconds after the
    // submission, which puts it after the redirect at 0.6.
    const struct {
        const char* key;
        const char* host;
        double created;
        bool httpOnly;
        qint64 minLength, maxLength;
    } cases[] = {
        {"www.example.com|__Host-x", "www.example.com", first, true, 32, 180},
        {".example.com|day", ".example.com", last, false, 8, 40},
        {".example.com|long", ".example.com", first, false, 8, 40},
        {".example.com|_gid", ".example.com", last, false, 8, 40},
        {".example.com|_ga", ".example.com", first, false, 8, 40},
        {".example.com|OptanonConsent", ".example.com", first, false, 8, 40},
        {".example.com|sid", ".example.com", signedInAt + 1.2, true, 32, 180},
    };
    // Three cookies come from the service's list and one from its session; _ga, _gid and
    // OptanonConsent are added by Life itself. The count catches any beyond these seven.
    EXPECT_EQ(life.cookies.size(), std::size(cases));
    for (const auto& c : cases) {
        const auto found = life.cookies.find(c.key);
        ASSERT_NE(found, life.cookies.end()) << c.key;
        const Baked& cookie = found->second;
        EXPECT_EQ(cookie.host, c.host) << c.key;
        EXPECT_DOUBLE_EQ(cookie.created, c.created) << c.key;
        EXPECT_EQ(cookie.httpOnly, c.httpOnly) << c.key;
        EXPECT_GE(cookie.length, c.minLength) << c.key;
        EXPECT_LE(cookie.length, c.maxLength) << c.key;
    }
    EXPECT_EQ(life.cookies.at(".example.com|sid").days, 14);
}

TEST(Life, SavedPasswordWithoutSignInSpansTheVisits) {
    const FixedClock clock(mondayMorning, zone);
    // Neither account leads to a sign-in, so the loads are visits only and the password has to
    // take its dates from the first and the last of them.
    for (const Account account : {Account(AccountNone{}), Account(AccountSignedOut{})}) {
        Rng rng{seed};
        Use use = useOf(hey(), 2, account);
        use.password = true;
        const Life life(personaWith({use}), rng, mondayMorning);
        ASSERT_FALSE(life.loads.empty());
        ASSERT_EQ(life.passwords.size(), 1u);
        EXPECT_EQ(life.passwords[0].host, "app.hey.com");
        EXPECT_EQ(life.passwords[0].created, life.loads.front().front().time);
        EXPECT_EQ(life.passwords[0].used, life.loads.back().front().time);
        EXPECT_TRUE(life.oauthOrigins.empty());
        // The session cookie could be keyed by the full host or by the dotted domain, so both
        // forms must be absent.
        EXPECT_EQ(life.cookies.count("app.hey.com|session_token") + life.cookies.count(".hey.com|session_token"), 0u);
    }
}

TEST(Life, ClientAskedForANotionSignInLinkThreeMinutesAgo) {
    TestHome home;
    const FixedClock clock(mondayMorning, zone);
    const auto world = World::everyday(rankedSites({}, 30));
    ASSERT_TRUE(world);
    Rng rng{seed};
    // The index relies on the order in which the everyday world lists its personas.
    const Life life(world->personas[2], rng, mondayMorning);
    const auto asked = std::find_if(life.loads.begin(), life.loads.end(),
                                    [](const auto& load) { return load.front().url == "https://www.notion.so/login"; });
    ASSERT_NE(asked, life.loads.end());
    EXPECT_EQ(asked->front().time, mondayMorning - 180);
    EXPECT_EQ(asked->front().title, "Log in – Notion");
}

TEST(Life, EngagementOnlyForVisitsWithinNinetyDays) {
    // 23:30 local, visits at midnight: an older visit's moment is never later than its date, so
    // every one lies more than 90 days back.
    constexpr double lateEvening = 1709731800;   // 2024-03-06 23:30 in the zone
    const FixedClock clock(lateEvening, zone);
    const SimService service = exampleService(LoginForm{"www.example.com", "/signin"});
    // Seed 3's first output is 3 mod 5: three older visits for the use without recent ones.
    const struct {
        double recent;
        bool engaged;
    } cases[] = {{0.6, true}, {0, false}};
    for (const auto& c : cases) {
        Rng rng{3};
        const Life life(personaWith({useOf(service, c.recent)}, {{0, 0}}), rng, lateEvening);
        ASSERT_FALSE(life.loads.empty()) << c.recent;
        // 7776000 seconds are 90 days. This checks that the case produced the kind of visit it is
        // meant to, before engagement is compared with it.
        const bool recentVisit = std::any_of(life.loads.begin(), life.loads.end(), [&](const auto& load) {
            return load.front().time > lateEvening - 7776000;
        });
        EXPECT_EQ(recentVisit, c.engaged) << c.recent;
        EXPECT_EQ(life.engagement.size(), c.engaged ? 1u : 0u) << c.recent;
        // A visit at midnight 240 days back lies 240 days and 23.5 hours before now and passes;
        // one on the date before that would not.
        for (const auto& load : life.loads)
            EXPECT_GE(load.front().time, lateEvening - 241 * 86400.0) << c.recent;
    }
}
