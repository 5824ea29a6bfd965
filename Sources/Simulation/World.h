#pragma once

#include "Simulation/Rng.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

namespace Simulation {

// One entry of a ranked popular-site list: the registrable domain and the host people use.
struct PopularSite {
    QString site;
    QString host;
};

// A page a persona visits.
struct SimPage {
    QString path;
    QString title;
};

// A cookie every visitor of a service gets; days 0 lasts for the browsing session.
struct SimCookie {
    QString name;
    bool httpOnly = false;
    double days = 0;
};

// How signing in to a service works.
struct LoginForm {   // a form posted to this host and path
    QString host;
    QString path;
};
struct LoginGoogle {   // a Google account, returning to this path on the service's host
    QString callback;
};
using Login = std::variant<LoginForm, LoginGoogle>;

// Whether a persona is signed in to a service; never and signed-out leave the same history.
struct AccountNone {};
struct AccountSignedIn {
    double daysAgo = 0;
};
struct AccountSignedOut {};
using Account = std::variant<AccountNone, AccountSignedIn, AccountSignedOut>;

struct SimService {
    QString site;   // the registrable domain
    QString host;   // the host the persona uses
    QString name;   // shown in page titles
    Login login;
    QString session;   // the cookie set at sign-in
    double sessionDays = 0;
    std::vector<SimCookie> cookies;
    std::optional<QString> passwordHost;   // none: the saved password belongs to host
};

// One service as one persona uses it.
struct Use {
    struct Typed {
        QString text;
        qint64 hits = 0;
    };

    SimService service;
    std::vector<SimPage> pages;   // the first is the usual entry page; never empty
    double recent = 0;            // weight of recent visits: today 1, halving every 14 days
    std::optional<Typed> typed;
    std::optional<double> engagement;   // none: derived from recent
    std::optional<qint64> media;
    Account account;
    bool password = false;
    std::optional<double> askedForLinkMinutesAgo;
};

// The hours of the day (0 to 23) in which a visit may begin, both ends included.
struct HourRange {
    qint64 lower = 0;
    qint64 upper = 0;
};

struct Persona {
    QString dir;   // the profile's folder in its browser
    QString name;
    QString email;                  // empty when not signed in to the browser
    std::uint32_t colour = 0;       // 0xRRGGBB
    std::vector<HourRange> hours;   // never empty
    bool weekdaysOnly = false;
    std::vector<Use> uses;
};

struct World {
    std::vector<Persona> personas;   // Personal, Work (Acme), Client (Northwind)
    Persona firefox;

    // The sites the fillers draw from a list, in all.
    static constexpr int drawnSites = 27;

    // The cast built from a ranked list of popular sites (best first). Only the filler sites
    // depend on the list, and they come from a generator seeded 0x5A112026, so one list always
    // gives one world. Nothing when the list leaves fewer than drawnSites sites to draw.
    static std::optional<World> everyday(const std::vector<PopularSite>& sites);
};

// The mail service, shared with the Safari data.
const SimService& hey();

struct SafariSite {
    QString url;
    QString title;
    qint64 count = 0;
};
struct SafariHome {
    bool family = false;   // the "Family" profile, else the default one
    std::vector<SafariSite> sites;
};
// The pages the Safari profiles have visited.
const std::vector<SafariHome>& safariHomes();

// A Google Docs page (a spreadsheet when sheet).
SimPage doc(const QString& id, const QString& title, bool sheet = false);

}
