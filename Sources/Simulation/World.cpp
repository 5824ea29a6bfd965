/*
 * Builds the cast of the simulated world: three browser personas and a Firefox one, each with the
 * services it uses, how often, and whether it is signed in. World::everyday first turns the ranked
 * list into a pool of free sites, then adds hand-written uses through add and fills up with drawn
 * sites through fillers and append. One generator with a fixed seed and one shrinking pool run
 * through all the draws, so the order of the fillers calls is part of the result: moving or
 * resizing one changes the sites every later one gets.
 */
#include "Simulation/World.h"

#include "Base/Sites.h"
#include "Base/Text.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace Simulation {
namespace {

const QString fullName = QStringLiteral("Maya Lindqvist");
const QString user = QStringLiteral("mayalindqvist");

// The values follow the member order of SimService. A cookie with 0 days, such as _gh_sess, ends
// with the browsing session, and the empty last value leaves a saved password with the host.
SimService githubService() {
    return {"github.com",
            "github.com",
            "GitHub",
            LoginForm{"github.com", "/session"},
            "user_session",
            14,
            {{"_gh_sess", true, 0}, {"logged_in", false, 365}, {"_octo", false, 365}},
            std::nullopt};
}

// Signing in goes through a Google account, so there is no form host here, only the path on
// linear.app that it returns to.
SimService linearService() {
    return {"linear.app",
            "linear.app",
            "Linear",
            LoginGoogle{"/auth/google/callback"},
            "lnr_session",
            60,
            {{"lnr_client", false, 365}},
            std::nullopt};
}

// The site is the registrable domain and the host is the one visited. They differ here, and it is
// the site that keeps figma.com out of the filler pool.
SimService figmaService() {
    return {"figma.com",
            "www.figma.com",
            "Figma",
            LoginForm{"www.figma.com", "/api/session/login"},
            "__Host-figma.authn",
            30,
            {{"figma.did", false, 365}},
            std::nullopt};
}

SimService notionService() {
    return {"notion.so",
            "www.notion.so",
            "Notion",
            LoginGoogle{"/loginwithgoogle"},
            "token_v2",
            60,
            {{"notion_browser_id", false, 365}, {"device_id", false, 365}},
            std::nullopt};
}

// Pages are on open.spotify.com but the form is posted to accounts.spotify.com, so passwordHost
// has to name the latter; without it a saved password would belong to the player's host.
SimService spotifyService() {
    return {"spotify.com",
            "open.spotify.com",
            "Spotify",
            LoginForm{"accounts.spotify.com", "/login/password"},
            "sp_dc",
            60,
            {{"sp_t", false, 365}, {"sp_landing", false, 1}},
            QString("accounts.spotify.com")};
}

// The site is google.com as a whole, so reserving this service also keeps google.com itself from
// being drawn as a filler.
SimService docsService() {
    return {"google.com",         "docs.google.com",
            "Google Docs",        LoginForm{"accounts.google.com", "/v3/signin/challenge/pwd"},
            "__Secure-3PSID",     400,
            {{"NID", true, 180}}, std::nullopt};
}

// A site still free to be drawn, with its place in the popular list.
struct PoolEntry {
    // The index in the full list, counted from 0. It keeps its gaps when sites are skipped, and
    // fillers sorts by it.
    qint64 rank = 0;
    QString site;
    QString host;
    QString label;   // the first label of the site
};

// Weighted towards the top of the ranking; the entry drawn leaves the pool, so no site is
// used twice. The caller makes sure the pool is not empty.
PoolEntry draw(std::vector<PoolEntry>& pool, Rng& rng) {
    // k is the present position in the pool, not the rank. Adding 3 flattens the head: the first
    // entry weighs about 1.5 times the second, where k + 1 would make it 2.8 times.
    const auto weight = [](std::size_t k) { return 1.0 / std::pow(double(k + 3), 1.5); };
    double total = 0;
    for (std::size_t k = 0; k < pool.size(); ++k)
        total += weight(k);
    // With three entries the weights are about 0.192, 0.125 and 0.089, in total 0.407. A fraction
    // of 0.5 starts at 0.203; the first weight leaves 0.011 and the second takes it below zero, so
    // the second entry is chosen.
    double remainder = rng.fraction() * total;
    std::size_t chosen = pool.size() - 1;   // rounding can leave a remainder past the last
    for (std::size_t k = 0; k < pool.size(); ++k) {
        remainder -= weight(k);
        if (remainder <= 0) {
            chosen = k;
            break;
        }
    }
    PoolEntry entry = std::move(pool[chosen]);
    // Erasing keeps the others in rank order, so the heaviest weight goes to the best site still
    // left. Swapping with the last entry would break that.
    pool.erase(pool.begin() + std::ptrdiff_t(chosen));
    return entry;
}

SimService fillerService(const PoolEntry& entry) {
    // Cut by grapheme, so a first character made of several code units isn't split; mid then goes
    // on exactly where it ended. The label "example" gives the name "Example" and the session
    // cookie "example_session".
    const QString first = Text::leftGraphemes(entry.label, 1);
    SimService service;
    service.site = entry.site;
    service.host = entry.host;
    service.name = Text::upper(first) + entry.label.mid(first.size());
    service.login = LoginForm{entry.host, "/login"};
    service.session = entry.label + "_session";
    service.sessionDays = 45;
    service.cookies = {{"_ga", false, 400}, {"_gid", false, 1}, {"OptanonConsent", false, 365}};
    return service;
}

// size sites drawn, used in rank order: the more popular, the more used; the first typedCount
// are typed, the first signedInCount signed in.
std::vector<Use> fillers(std::vector<PoolEntry>& pool, Rng& rng, int size, double top, int signedInCount,
                         int typedCount) {
    // All sites are drawn before any is used, because draws come in random order while use, typing
    // and sign-in go by rank.
    std::vector<PoolEntry> drawn;
    for (int i = 0; i < size; ++i)
        drawn.push_back(draw(pool, rng));
    std::stable_sort(drawn.begin(), drawn.end(), [](const auto& a, const auto& b) { return a.rank < b.rank; });

    std::vector<Use> uses;
    for (int i = 0; i < int(drawn.size()); ++i) {
        Use use;
        use.service = fillerService(drawn[std::size_t(i)]);
        use.pages = {{"/", use.service.name}};
        // With a top of 9 the first site gets 9, the second about 5.5 and the fourteenth about
        // 1.4. The floor of 0.6 keeps a longer tail from fading away.
        use.recent = std::max(0.6, top / std::pow(double(i + 1), 0.7));
        // Hits go 9, 6, 3, so a typedCount above 3 would give sites with none or fewer; the
        // largest used is 2.
        if (i < typedCount)
            use.typed = Use::Typed{Text::leftGraphemes(drawn[std::size_t(i)].label, 3), 9 - 3 * i};
        // Sign-ins lie 4, 13 and 22 days back, within the 45 days a filler's session lasts. That
        // holds up to a signedInCount of 5 (40 days); a sixth would be 49 days old.
        if (i < signedInCount)
            use.account = AccountSignedIn{9.0 * i + 4};
        uses.push_back(std::move(use));
    }
    return uses;
}

// A use with what every use has; the caller sets the rest.
Use& add(Persona& persona, const SimService& service, double recent, Account account, std::vector<SimPage> pages) {
    Use use;
    use.service = service;
    use.pages = std::move(pages);
    use.recent = recent;
    use.account = account;
    persona.uses.push_back(std::move(use));
    // The reference points into persona.uses, and the next add or append may move the elements, so
    // a caller must be done with it before adding again. The blocks in everyday end its scope in
    // time.
    return persona.uses.back();
}

// Takes its own copy of the list and moves out of that, so a list passed twice, like the shared
// one in everyday, stays whole for the second call.
void append(Persona& persona, std::vector<Use> uses) {
    for (auto& use : uses)
        persona.uses.push_back(std::move(use));
}

}

const SimService& hey() {
    static const SimService service{
        "hey.com", "app.hey.com",         "HEY", LoginForm{"app.hey.com", "/sign_in"}, "session_token", 30,
        {},        QString("app.hey.com")};
    return service;
}

const std::vector<SafariHome>& safariHomes() {
    static const std::vector<SafariHome> homes{
        {false, {{"https://www.apple.com/", "Apple", 12}, {"https://www.icloud.com/", "iCloud", 18}}},
        {true,
         {{"https://www.pinterest.com/", "Pinterest", 22}, {"https://www.etsy.com/", "Etsy - Shop for handmade", 9}}},
    };
    return homes;
}

// doc("1qR7vXk2", "Household budget", true) gives the path /spreadsheets/d/1qR7vXk2/edit and the
// title "Household budget - Google Sheets".
SimPage doc(const QString& id, const QString& title, bool sheet) {
    return {(sheet ? QStringLiteral("/spreadsheets/d/") : QStringLiteral("/document/d/")) + id + "/edit",
            title + " - Google " + (sheet ? "Sheets" : "Docs")};
}

std::optional<World> World::everyday(const std::vector<PopularSite>& sites) {
    Rng rng{0x5A112026};

    const SimService github = githubService(), linear = linearService(), figma = figmaService(),
                     notion = notionService(), spotify = spotifyService(), docs = docsService();

    // Sites with a fixed part in the world; drawing one as a filler would give it a second,
    // conflicting service.
    QSet<QString> taken{github.site, linear.site, figma.site, notion.site, spotify.site, docs.site, hey().site};
    for (const auto& home : safariHomes())
        for (const auto& page : home.sites)
            taken.insert(siteOf(hostOf(page.url).value_or(QString())));

    // One brand with many country domains counts once, at its best rank; a taken site still
    // claims its label, so none of its other domains stand in for it.
    std::vector<PoolEntry> pool;
    QSet<QString> labels;
    for (std::size_t rank = 0; rank < sites.size(); ++rank) {
        // The label is the first piece, so example.com and example.co.uk both count as "example"
        // and only the better ranked one can enter the pool.
        const QStringList pieces = sites[rank].site.split(u'.', Qt::SkipEmptyParts);
        if (pieces.isEmpty())
            continue;
        const QString& label = pieces.first();
        if (labels.contains(label))
            continue;
        labels.insert(label);
        if (taken.contains(sites[rank].site))
            continue;
        pool.push_back({qint64(rank), sites[rank].site, sites[rank].host, label});
    }
    // drawnSites must equal the sizes passed to fillers below: 14 + 5 + 3 + 4 + 1 = 27. Checking
    // once here is what lets draw assume a pool that isn't empty.
    if (pool.size() < std::size_t(drawnSites))
        return std::nullopt;

    Persona personal{"Default", "Personal", "maya@hey.com", 0x2F7DE1, {{7, 8}, {12, 13}, {19, 23}}, false, {}};
    {
        Use& use = add(personal, notion, 19, AccountSignedIn{12},
                       {{"/Reading-list-8c1e0f2b9a7d4e3f", "Reading list"},
                        {"/Lisbon-trip-5b2a9e71c0d84f16", "Lisbon trip"},
                        {"/Recipes-e47d10c3a25b4b89", "Recipes"}});
        use.typed = Use::Typed{"not", 6};
        // Setting engagement replaces the value otherwise derived from recent; uses that leave it
        // empty, like the fillers, get the derived one.
        use.engagement = 9;
    }
    {
        Use& use = add(personal, spotify, 15, AccountSignedIn{20},
                       {{"/", "Spotify – Web Player"},
                        {"/playlist/37i9dQZEVXcQ9COmYvdajy", "Discover Weekly | Spotify Playlist"},
                        {"/collection/tracks", "Liked Songs | Spotify"}});
        use.typed = Use::Typed{"spo", 12};
        use.engagement = 12;
        use.media = 37;
    }
    add(personal, docs, 11, AccountSignedIn{30},
        {doc("1qR7vXk2", "Household budget", true), doc("1Lm0pZ4c", "Lisbon itinerary"),
         doc("1aT9wBn3", "Apartment checklist")});
    add(personal, github, 4, AccountSignedIn{9},
        {{"/" + user + "/dotfiles", user + "/dotfiles: My macOS setup · GitHub"},
         {"/" + user, user + " (" + fullName + ") · GitHub"}});
    add(personal, hey(), 3, AccountSignedIn{25}, {{"/imbox", "Imbox – HEY"}, {"/feedbox", "The Feed – HEY"}}).password =
        true;
    // The first call on the full pool, so Personal has the best chance of the top sites. It must
    // also stay the last addition to this persona, because the loop near the end takes its final
    // three uses as fillers.
    append(personal, fillers(pool, rng, 14, 9, 3, 2));

    Persona work{"Profile 1", "Work (Acme)", "maya@acme.com", 0xE0662F, {{9, 12}, {13, 17}}, true, {}};
    {
        Use& use =
            add(work, github, 42, AccountSignedIn{5},
                {{"/acme/api/pulls", "Pull requests · acme/api · GitHub"},
                 {"/acme/api/pull/1843", "Retry webhooks with backoff by " + user + " · Pull Request #1843 · acme/api"},
                 {"/notifications", "Notifications · GitHub"},
                 {"/acme/web/actions", "Actions · acme/web · GitHub"}});
        use.typed = Use::Typed{"gith", 23};
        use.engagement = 38;
        use.password = true;
    }
    {
        Use& use = add(work, linear, 31, AccountSignedIn{3},
                       {{"/acme/team/ENG/active", "Active issues › Engineering – Linear"},
                        {"/acme/issue/ENG-2141/fix-webhook-retries", "ENG-2141 Fix webhook retries – Linear"},
                        {"/acme/view/my-issues", "My issues – Linear"}});
        use.typed = Use::Typed{"lin", 17};
        use.engagement = 26;
    }
    add(work, docs, 24, AccountSignedIn{45},
        {doc("1Zx4Ck8e", "Q3 roadmap"), doc("1Hn6Ty2r", "Interview notes – backend"),
         doc("1Pw3Jm7s", "On-call rotation", true)})
        .engagement = 14;
    add(work, figma, 11, AccountSignedIn{16},
        {{"/design/k2Fq9Lw1/Checkout-flow", "Checkout flow – Figma"}, {"/files/team/1180423/Acme", "Acme – Figma"}});
    // One of the five is signed in and none is typed; recent falls from 5 to about 1.6.
    append(work, fillers(pool, rng, 5, 5, 1, 0));

    Persona client{"Profile 3", "Client (Northwind)", "maya@northwind.com", 0x2FAE6B, {{10, 16}}, true, {}};
    {
        Use& use = add(client, figma, 28, AccountSignedIn{8},
                       {{"/design/Nw7tR2c5/Northwind-app-v2", "Northwind app v2 – Figma"},
                        {"/files/team/2291560/Northwind", "Northwind – Figma"}});
        use.typed = Use::Typed{"fig", 9};
        use.engagement = 21;
    }
    {
        Use& use = add(client, linear, 28, AccountSignedIn{10},
                       {{"/northwind/team/NW/active", "Active issues › Northwind – Linear"},
                        {"/northwind/issue/NW-318/onboarding-copy", "NW-318 Onboarding copy – Linear"}});
        use.typed = Use::Typed{"lin", 11};
        use.engagement = 24;
    }
    add(client, docs, 9, AccountSignedIn{60},
        {doc("1Vb8Qe5n", "Northwind – SOW v2"), doc("1Gd2Ks9u", "Weekly status")});
    // Signed out here while Personal is signed in to the same service: account state belongs to
    // the use, not to the service.
    add(client, notion, 6, AccountSignedOut{}, {{"/northwind/Project-brief-0f9e7d6c5b4a4c3d", "Project brief"}})
        .askedForLinkMinutesAgo = 3;
    append(client, fillers(pool, rng, 3, 3, 0, 0));

    // The empty email means no one is signed in to the browser itself.
    Persona firefox{"default-release", "default-release", "", 0, {{20, 23}}, false, {}};
    add(firefox, github, 3, AccountSignedOut{}, {{"/trending", "Trending repositories on GitHub today · GitHub"}});
    // A saved password without any sign-in, a pairing the other personas don't have.
    add(firefox, spotify, 2, AccountNone{}, {{"/", "Spotify – Web Player"}}).password = true;
    // The same document id as in Personal, so one page turns up in the history of both browsers.
    add(firefox, docs, 2, AccountNone{}, {doc("1Lm0pZ4c", "Lisbon itinerary")});
    add(firefox, notion, 1, AccountSignedIn{20}, {{"/Reading-list-8c1e0f2b9a7d4e3f", "Reading list"}});
    append(firefox, fillers(pool, rng, 4, 2, 0, 0));

    // One site both the client profile and the Firefox profile use.
    const auto shared = fillers(pool, rng, 1, 3, 0, 0);
    append(client, shared);
    append(firefox, shared);

    // The Personal persona's least popular fillers, seen again in Firefox without an account.
    for (auto i = personal.uses.size() - 3; i < personal.uses.size(); ++i) {
        const Use& original = personal.uses[i];
        // Copies the service and pages but takes nothing from the pool, so these three don't count
        // towards drawnSites. It adds to firefox.uses, a different vector, so original stays
        // valid.
        add(firefox, original.service, 0.7, AccountNone{}, original.pages);
    }

    return World{{std::move(personal), std::move(work), std::move(client)}, std::move(firefox)};
}

}
