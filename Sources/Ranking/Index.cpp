#include "Ranking/Index.h"

#include "Base/Sites.h"
#include "BrowserData/LoadFacts.h"
#include "Platform/Clock.h"
#include "Ranking/AddressKeys.h"

#include <QElapsedTimer>

#include <cmath>

namespace {

constexpr double halfLife = 1209600;   // 14 days
// A taken-back link's visit lies a little before the moment it was taken back.
constexpr double takenBackBefore = 600;
constexpr double takenBackAfter = 60;

std::vector<ProfilePtr> profilesOf(const std::vector<BrowserPtr>& browsers) {
    std::vector<ProfilePtr> profiles;
    for (const BrowserPtr& browser : browsers) {
        for (const ProfilePtr& profile : browser->profiles())
            profiles.push_back(profile);
    }
    return profiles;
}

// The profile's visits less those of links it had taken back from it.
QList<Visit> keptVisits(const Profile& profile, const Facts& facts, const QList<TakenBack>& takenBack) {
    QHash<QString, QList<double>> taken;   // normal address → times taken back
    const QString key = profile.key();
    for (const TakenBack& record : takenBack) {
        if (record.profile == key)
            taken[TakenBack::address(record.url)].append(record.time);
    }
    if (taken.isEmpty())
        return facts.visits;
    QList<Visit> kept;
    kept.reserve(facts.visits.size());
    for (const Visit& visit : facts.visits) {
        const auto times = taken.constFind(TakenBack::address(visit.url));
        const bool left = times != taken.constEnd() && std::any_of(times->begin(), times->end(), [&](double time) {
                              return time - takenBackBefore <= visit.time && visit.time <= time + takenBackAfter;
                          });
        if (!left)
            kept.append(visit);
    }
    return kept;
}

}

double Index::decayedWeight(double time, double now) {
    return std::exp2(-std::max(0.0, now - time) / halfLife);
}

Index::Loaded Index::load(const std::vector<BrowserPtr>& browsers, bool pages) {
    Loaded loaded;
    loaded.facts = loadAllFacts(profilesOf(browsers), pages);
    // Only now: cookies that expired while a long load ran no longer count.
    loaded.now = Clock::now();
    return loaded;
}

Index::Index(std::vector<BrowserPtr> browsers, bool pages, const QList<TakenBack>& takenBack)
    : Index(browsers, load(browsers, pages), pages, takenBack) {
}

Index::Index(std::vector<BrowserPtr> browsers, Loaded loaded, bool pages, const QList<TakenBack>& takenBack)
    : Index(std::move(browsers), std::move(loaded.facts), loaded.now, true, pages, takenBack) {
}

Index::Index(std::vector<BrowserPtr> browsers, PerProfile<FactsPtr> facts, double now, bool ownsBrowsers, bool pages,
             const QList<TakenBack>& takenBack)
    : browsers_(std::move(browsers)), builtAt_(Clock::now()), ownsBrowsers_(ownsBrowsers) {
    profiles_ = profilesOf(browsers_);
    if (pages) {
        QElapsedTimer timer;
        timer.start();
        auto built = std::make_shared<PageIndex>(profiles_, facts);
        built->setBuildTime(double(timer.nsecsElapsed()) / 1e9);
        pageIndex_ = std::move(built);
    }
    facts_ = std::move(facts);
    // Ranking reads the facts of every profile; one the caller left out simply has none.
    for (const ProfilePtr& profile : profiles_) {
        if (!facts_.count(profile) || !facts_.at(profile))
            facts_[profile] = std::make_shared<Facts>();
    }

    for (const auto& [profile, each] : facts_) {
        if (!each->unreadable.isEmpty())
            unreadable_.emplace(profile, each->unreadable);
        if (each->historyStopped)
            historyStopped_.emplace(profile, *each->historyStopped);
        if (each->fromTabs > 0)
            fromTabs_.emplace(profile, each->fromTabs);
    }
    logins_ = std::make_shared<const Logins>(facts_, now);
    for (const auto& [profile, each] : facts_) {
        for (auto it = each->appsAllowed.begin(); it != each->appsAllowed.end(); ++it)
            appsAllowed_[it.key()].unite(it.value());
    }

    const double offset = Clock::zoneOffset(Clock::now());
    QHash<QString, qint64> titledPages;                   // host → titled pages
    QHash<QString, QHash<QString, qint64>> titlePieces;   // host → normalised piece → pages

    for (const auto& [profile, each] : facts_) {
        for (auto from = each->redirects.begin(); from != each->redirects.end(); ++from) {
            for (auto to = from.value().begin(); to != from.value().end(); ++to) {
                if (isPublic(to.key()))
                    landing_[from.key()][to.key()] += to.value();
            }
        }

        const QList<Visit> kept = keptVisits(*profile, *each, takenBack);
        QHash<QString, double> hostWeights;
        QHash<QString, qint64> hostCounts;
        QHash<QString, qint64> pathCounts;
        QHash<QString, double> pathWeights;
        Usage use;
        for (const Visit& visit : kept) {
            if (!visit.url.startsWith(u"http"))
                continue;
            // Times from browser files may be anything; a time that is no moment counts nowhere.
            if (!Usage::isUsableTime(visit.time))
                continue;
            const double weight = decayedWeight(visit.time, now);
            use.last = std::max(use.last, visit.time);
            const Usage::Slot slot = Usage::slot(visit.time, offset);
            use.total += weight;
            use.hours[std::size_t(slot.row)][std::size_t(slot.hour)] += weight;
            if (!isPublic(visit.host))
                continue;   // an address, a single label or a port: counts for usage only
            arrivals_[visit.host] += 1;
            hostsOf_[siteOf(visit.host)].insert(visit.host);
            hostWeights[visit.host] += weight;
            hostCounts[visit.host] += 1;
            for (const QString& key : pathKeys(visit.url, visit.host)) {
                pathCounts[key] += 1;
                pathWeights[key] += weight;
            }
        }
        QSet<QString> hosts;
        for (auto it = pathCounts.begin(); it != pathCounts.end(); ++it)
            hosts.insert(it.key().section(u'/', 0, 0));
        visits_.emplace(profile, hostWeights);
        recentHosts_.emplace(profile, hostWeights);
        ever_.emplace(profile, std::move(hostCounts));
        paths_.emplace(profile, std::move(pathCounts));
        recentPaths_.emplace(profile, std::move(pathWeights));
        pathHosts_.emplace(profile, std::move(hosts));
        usage_.emplace(profile, use);

        for (auto it = each->titles.begin(); it != each->titles.end(); ++it) {
            const auto host = hostOf(it.key());
            if (!host || !isPublic(*host))
                continue;
            QStringList pieces = it.value().split(titleSeparators());
            pieces.append(it.value());
            const QString& address = it.key();
            if (std::any_of(pieces.begin(), pieces.end(),
                            [&](const QString& piece) { return isSearch(address, piece); }))
                continue;
            titledPages[*host] += 1;
            QSet<QString> seen;
            for (const QString& piece : pieces) {
                const QString normal = norm(piece);
                if (!normal.isEmpty() && !seen.contains(normal)) {
                    seen.insert(normal);
                    titlePieces[*host][normal] += 1;
                }
            }
        }
    }

    for (auto host = titlePieces.begin(); host != titlePieces.end(); ++host) {
        const qint64 titled = titledPages.value(host.key());
        QSet<QString> names;
        for (auto piece = host.value().begin(); piece != host.value().end(); ++piece) {
            if (titled < 3 || double(piece.value()) >= std::max(2.0, double(titled) / 5))
                names.insert(piece.key());
        }
        titleNames_.insert(host.key(), names);
    }
}
