#include "BrowserData/Logins.h"

#include "Base/Sites.h"
#include "Base/Text.h"
#include "Base/TextTable.h"
#include "Base/Url.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// A form that lands on the page it was sent from this soon, with no other host between, was
// only redisplayed (a failed or repeated submission), not a sign-in.
constexpr double formReturnWindow = 60;
// An authorization request that hands its answer to an app leaves no callback visit; the next
// other site visited this soon is where it signed in.
constexpr double appCallbackWindow = 120;
// A session cookie is set during the sign-in's redirects, a little after the moment itself;
// the clock of the history and of the cookie store may also differ by a second or two.
constexpr double setBefore = 2;
constexpr double setAfter = 30;
// A name on this many sites is a generic framework cookie, not one site's session.
constexpr qsizetype genericNameSites = 5;
// A cookie meant to outlive this is a "remember me" or tracking cookie, not a session.
constexpr double longestSession = 7776000;   // 90 days
// Session tokens are long random values; shorter ones are flags and preferences.
constexpr qint64 shortestToken = 16;

bool setAround(double created, double moment) {
    const double offset = created - moment;
    return offset >= -setBefore && offset <= setAfter;
}

QStringList sortedNames(const QSet<QString>& names) {
    QStringList sorted(names.begin(), names.end());
    std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) {
        const int order = Text::plainCompare(a, b);
        return order != 0 ? order < 0 : a < b;   // names equal in plain order still sort the same way every time
    });
    return sorted;
}

QSet<QString> queryNames(const std::optional<std::vector<Url::QueryItem>>& items) {
    QSet<QString> names;
    if (items) {
        for (const Url::QueryItem& item : *items)
            names.insert(item.name);
    }
    return names;
}

struct PendingStart {
    double time = 0;
    QString site;
};

struct Shown {
    double time = 0;
    qint64 run = 0;   // 0 for a page not shown yet; runs count from 1
};

// What an address alone says about a sign-in.
enum class HopSign {
    none,
    appRequest,   // an authorization request whose answer goes to an app
    webRequest,   // one whose answer comes back to a web page: no sign-in of its own
    callback,     // the answer of an authorization, or a token in the fragment
};

struct HopAddress {
    QString host;       // the host the rest was worked out with
    bool web = false;   // an http or https address; others take no part
    QString site;
    std::size_t page = 0;   // the page (host and path) in the list of pages shown
    HopSign sign = HopSign::none;
};

// The sites of a history's few hosts, without taking the shared list's lock for every address.
using Sites = QHash<QString, QString>;

HopAddress hopAddress(const Visit& hop, Sites& sites, std::vector<Shown>& shown, QHash<QString, std::size_t>& pages) {
    HopAddress out;
    out.host = hop.host;
    const auto url = Url::parse(hop.url);
    if (!url)
        return out;
    const QString scheme = url->scheme().value_or(QString());
    if (scheme != u"http" && scheme != u"https")
        return out;
    out.web = true;
    auto site = sites.constFind(hop.host);
    if (site == sites.constEnd())
        site = sites.insert(hop.host, siteOf(hop.host));
    out.site = *site;

    QString path = url->path();
    if (path.endsWith(u'/'))
        path.chop(1);
    const QString key = hop.host + path;
    auto page = pages.constFind(key);
    if (page == pages.constEnd()) {
        page = pages.insert(key, shown.size());
        shown.push_back(Shown{});
    }
    out.page = *page;

    const auto items = url->queryItems();
    const QSet<QString> names = queryNames(items);
    QSet<QString> fragmentNames;
    if (const auto fragment = url->fragment()) {
        if (const auto inner = Url::parse(QString(QStringLiteral("x:?") + *fragment)))
            fragmentNames = queryNames(inner->queryItems());
    }
    if (names.contains(QStringLiteral("client_id")) && names.contains(QStringLiteral("redirect_uri"))) {
        QString redirect;
        for (const Url::QueryItem& item : *items) {
            if (item.name == u"redirect_uri") {
                redirect = item.value.value_or(QString());
                break;
            }
        }
        out.sign = redirect.startsWith(QStringLiteral("http")) ? HopSign::webRequest : HopSign::appRequest;
    } else if ((names.contains(QStringLiteral("code")) && names.contains(QStringLiteral("state")))
               || fragmentNames.contains(QStringLiteral("access_token"))
               || fragmentNames.contains(QStringLiteral("id_token"))) {
        out.sign = HopSign::callback;
    }
    return out;
}

}

QString rawValue(LoginStatus status) {
    switch (status) {
    case LoginStatus::signedIn:
        return QStringLiteral("signed in");
    case LoginStatus::signedOut:
        return QStringLiteral("signed out");
    case LoginStatus::signedInBefore:
        return QStringLiteral("signed in before");
    }
    return {};
}

std::optional<LoginStatus> loginStatusFromRaw(QStringView text) {
    for (LoginStatus status : {LoginStatus::signedIn, LoginStatus::signedOut, LoginStatus::signedInBefore}) {
        if (text == rawValue(status))
            return status;
    }
    return std::nullopt;
}

QList<SignInMoment> signInMoments(const Facts& facts) {
    QList<SignInMoment> moments;
    // A run is a stretch of consecutive hops on one host; a form only "returns" within its run.
    qint64 run = 0;
    const QString* lastHost = nullptr;
    // When each page (host and path) was last shown, by the page's place in this list.
    std::vector<Shown> shown;
    QHash<QString, std::size_t> pages;
    std::optional<PendingStart> pending;
    // A history names few addresses many times over: what an address says is worked out once.
    TextTable<HopAddress> addresses;
    Sites sites;

    // The hops are the facts' own visits, so a host's text stays where it is for the whole walk.
    forEachHop(facts, [&](const Visit& hop) {
        const HopAddress* address = addresses.find(hop.url);
        if (!address || !sameText(address->host, hop.host))
            address = &addresses.set(hop.url, hopAddress(hop, sites, shown, pages));
        if (!address->web)
            return;
        const QString& site = address->site;

        if (!lastHost || !sameText(hop.host, *lastHost)) {
            ++run;
            lastHost = &hop.host;
        }

        Shown& before = shown[address->page];
        const bool repeat = before.run != 0 && hop.time - before.time <= formReturnWindow && before.run == run;
        before = Shown{hop.time, run};

        if (pending && site != pending->site) {
            if (hop.time - pending->time <= appCallbackWindow)
                moments.append(SignInMoment{hop.time, site});
            pending.reset();
        }

        if (address->sign == HopSign::appRequest)
            pending = PendingStart{hop.time, site};
        else if (address->sign == HopSign::callback)
            moments.append(SignInMoment{hop.time, site});

        if (hop.kind == VisitKind::form && !repeat)
            moments.append(SignInMoment{hop.time, site});
    });

    for (const Passkey& passkey : facts.passkeys)
        moments.append(SignInMoment{passkey.time, siteOf(passkey.host)});
    return moments;
}

namespace {

Logins::Moments everyMoment(const std::unordered_map<ProfilePtr, FactsPtr>& facts) {
    Logins::Moments moments;
    for (const auto& [profile, profileFacts] : facts) {
        if (profileFacts)
            moments.emplace(profile, signInMoments(*profileFacts));
    }
    return moments;
}

}

Logins::Logins(const std::unordered_map<ProfilePtr, FactsPtr>& facts, double now)
    : Logins(facts, now, everyMoment(facts)) {
}

Logins::Logins(const std::unordered_map<ProfilePtr, FactsPtr>& facts, double now, const Moments& moments) {
    // The sites each cookie name is found on, over every profile and expired cookies too.
    QHash<QString, QSet<QString>> nameSites;
    // Each profile's cookie sites, in cookie order, so the lifetime pass need not ask again.
    std::unordered_map<ProfilePtr, QStringList> cookieSites;
    for (const auto& [profile, profileFacts] : facts) {
        if (!profileFacts)
            continue;
        QStringList& sites = cookieSites[profile];
        for (const Cookie& cookie : profileFacts->cookies) {
            const QString site = siteOf(cookie.host);
            sites.append(site);
            nameSites[cookie.name].insert(site);
            if (!cookie.expires || *cookie.expires > now)
                jars_[profile][site].append(cookie);
        }
        browserSignins_[profile] = profileFacts->browserSignins;
    }

    const auto jarOf = [this](const ProfilePtr& profile, const QString& site) -> const QList<Cookie>* {
        const auto jar = jars_.find(profile);
        if (jar == jars_.end())
            return nullptr;
        const auto cookies = jar->second.constFind(site);
        return cookies == jar->second.constEnd() ? nullptr : &*cookies;
    };

    QHash<QString, QSet<QString>> candidates;
    std::unordered_map<ProfilePtr, QHash<QString, QList<double>>> momentTimes;
    for (const auto& [profile, profileFacts] : facts) {
        if (!profileFacts)
            continue;
        const auto found = moments.find(profile);
        if (found == moments.end())
            continue;
        for (const SignInMoment& moment : found->second) {
            momentTimes[profile][moment.site].append(moment.time);
            signedInAt_[profile].insert(moment.site);
            const QList<Cookie>* jar = jarOf(profile, moment.site);
            if (!jar)
                continue;
            for (const Cookie& cookie : *jar) {
                if (setAround(cookie.created, moment.time) && cookie.httpOnly && cookie.chars >= shortestToken
                    && nameSites.value(cookie.name).size() < genericNameSites) {
                    candidates[moment.site].insert(cookie.name);
                    learnedIn_[moment.site][cookie.name].insert(profile);
                }
            }
        }
    }

    // A candidate that some profile received with no sign-in near it is set on other
    // occasions too. Cookies older than the history cannot be judged: their sign-in is not in it.
    QHash<QString, QSet<QString>> rejected;
    for (const auto& [profile, profileFacts] : facts) {
        if (!profileFacts)
            continue;
        const auto times = momentTimes.find(profile);
        for (auto site = candidates.cbegin(); site != candidates.cend(); ++site) {
            const QList<Cookie>* jar = jarOf(profile, site.key());
            if (!jar)
                continue;
            const QList<double> atSite = times == momentTimes.end() ? QList<double>() : times->second.value(site.key());
            for (const Cookie& cookie : *jar) {
                if (!site->contains(cookie.name) || !(cookie.created >= profileFacts->historyStart))
                    continue;
                const bool nearSignIn = std::any_of(atSite.cbegin(), atSite.cend(),
                                                    [&](double time) { return setAround(cookie.created, time); });
                if (!nearSignIn)
                    rejected[site.key()].insert(cookie.name);
            }
        }
    }

    QHash<QString, QSet<QString>> confirmed;
    for (auto site = candidates.cbegin(); site != candidates.cend(); ++site) {
        QSet<QString> names = *site - rejected.value(site.key());
        if (!names.isEmpty())
            confirmed.insert(site.key(), names);
    }

    // The shortest lifetime of each confirmed name, over every site it is confirmed on.
    QHash<QString, double> shortest;
    for (const auto& [profile, profileFacts] : facts) {
        if (!profileFacts)
            continue;
        const QStringList& sites = cookieSites[profile];
        for (qsizetype i = 0; i < profileFacts->cookies.size(); ++i) {
            const Cookie& cookie = profileFacts->cookies[i];
            const auto names = confirmed.constFind(sites[i]);
            if (names == confirmed.constEnd() || !names->contains(cookie.name))
                continue;
            const double lifetime = cookie.expires ? *cookie.expires - cookie.created : 0;
            // A NaN has no order; letting it in would make the result hang on the map's order.
            if (std::isnan(lifetime))
                continue;
            const auto known = shortest.find(cookie.name);
            if (known == shortest.end())
                shortest.insert(cookie.name, lifetime);
            else if (lifetime < *known)
                *known = lifetime;
        }
    }

    for (auto site = confirmed.cbegin(); site != confirmed.cend(); ++site) {
        QSet<QString> names;
        for (const QString& name : *site) {
            const auto lifetime = shortest.constFind(name);
            if (lifetime == shortest.constEnd() || !(*lifetime > longestSession))
                names.insert(name);
        }
        if (!names.isEmpty())
            sessionNames_.insert(site.key(), names);
    }
}

Logins::Evidence Logins::evidence(const ProfilePtr& profile, const QString& site) const {
    QList<Cookie> cookies;
    if (const auto jar = jars_.find(profile); jar != jars_.end())
        cookies = jar->second.value(site);
    QSet<QString> words;
    if (const auto found = browserSignins_.find(profile); found != browserSignins_.end())
        words = found->second.value(site);

    if (words.contains(QStringLiteral("device-bound")))
        return {LoginStatus::signedIn, {QCoreApplication::translate("Logins", "device-bound session")}};

    const QSet<QString> session = sessionNames_.value(site);
    if (!session.isEmpty()) {
        QSet<QString> present;
        for (const Cookie& cookie : cookies) {
            if (session.contains(cookie.name))
                present.insert(cookie.name);
        }
        if (!present.isEmpty())
            return {LoginStatus::signedIn,
                    {QCoreApplication::translate("Logins", "login cookie %1")
                         .arg(sortedNames(present).join(QStringLiteral(", ")))}};

        if (!cookies.isEmpty()) {
            // Where the names were never learned, their absence says nothing: this browser may
            // keep its session under names of its own.
            const auto at = signedInAt_.find(profile);
            const bool signedInHere = at != signedInAt_.end() && at->second.contains(site);
            const QHash<QString, ProfileSet> learned = learnedIn_.value(site);
            const bool learnedHere = std::any_of(session.cbegin(), session.cend(), [&](const QString& name) {
                const auto profiles = learned.constFind(name);
                return profiles != learned.constEnd() && profiles->count(profile) > 0;
            });
            if (!signedInHere || learnedHere)
                return {LoginStatus::signedOut,
                        {QCoreApplication::translate("Logins", "login cookie %1 is gone")
                             .arg(sortedNames(session).join(QStringLiteral(", ")))}};
        }
    }

    QStringList reasons;
    if (!session.isEmpty() && !cookies.isEmpty())
        reasons.append(QCoreApplication::translate("Logins", "signed in here before"));
    if (words.contains(QStringLiteral("login-status")))
        reasons.append(QCoreApplication::translate("Logins", "site said signed in"));
    if (words.contains(QStringLiteral("oauth")) && !cookies.isEmpty())
        reasons.append(QCoreApplication::translate("Logins", "browser saw a sign-in"));
    if (reasons.isEmpty())
        return {std::nullopt, {}};
    return {LoginStatus::signedInBefore, reasons};
}
