#include "Ranking/Index.h"

#include "Base/Sites.h"
#include "BrowserData/LoadFacts.h"
#include "Platform/Clock.h"
#include "Ranking/AddressKeys.h"

#include <QElapsedTimer>
#include <QThread>
#include <QThreadPool>

#include <cmath>
#include <exception>
#include <functional>
#include <mutex>
#include <vector>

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

// Per profile key, the normal addresses of links taken back from it, with the moments.
using TakenTimes = QHash<QString, QHash<QString, QList<double>>>;

TakenTimes takenTimes(const QList<TakenBack>& takenBack) {
    TakenTimes taken;
    for (const TakenBack& record : takenBack)
        taken[record.profile][TakenBack::address(record.url)].append(record.time);
    return taken;
}

// Whether a visit is of a link taken back from its profile a moment later.
bool takenBackVisit(const Visit& visit, const QHash<QString, QList<double>>& taken) {
    const auto times = taken.constFind(TakenBack::address(visit.url));
    return times != taken.constEnd() && std::any_of(times->begin(), times->end(), [&](double time) {
               return time - takenBackBefore <= visit.time && visit.time <= time + takenBackAfter;
           });
}

// One profile's share of the build. Tables that span profiles are made here for this profile
// alone and summed afterwards: their entries are counts and sets, so the order of joining them
// changes nothing.
struct ProfileTables {
    QHash<QString, QHash<QString, qint64>> landing;
    QHash<QString, qint64> arrivals;
    QHash<QString, QSet<QString>> hostsOf;
    QHash<QString, double> hostWeights;
    QHash<QString, qint64> hostCounts;
    QHash<QString, qint64> pathCounts;
    QHash<QString, double> pathWeights;
    QSet<QString> pathHosts;
    Usage usage;
    QHash<QString, qint64> titledPages;
    QHash<QString, QHash<QString, qint64>> titlePieces;
    QList<SignInMoment> moments;
};

// What a visit's host and address give, worked out once per host and address rather than per visit.
// The totals are kept in lists, in the order hosts and keys first count, and go into the tables
// once all visits are counted: each total still adds its visits in their own order.
struct HostFacts {
    bool isPublic = false;
    std::size_t total = 0;   // a public host's place in the host totals
};
struct HostTotal {
    QString host;
    QString site;
    qint64 count = 0;
    double weight = 0;
};
struct AddressFacts {
    QString host;                    // the host the keys were made with
    std::vector<std::size_t> keys;   // places in the key totals
};
struct KeyTotal {
    QString key;
    qint64 count = 0;
    double weight = 0;
};

ProfileTables profileTables(const Profile& profile, const Facts& facts, const TakenTimes& taken, double now,
                            double offset) {
    ProfileTables out;
    out.moments = signInMoments(facts);
    for (auto from = facts.redirects.begin(); from != facts.redirects.end(); ++from) {
        for (auto to = from.value().begin(); to != from.value().end(); ++to) {
            if (isPublic(to.key()))
                out.landing[from.key()][to.key()] += to.value();
        }
    }

    const auto mine = taken.constFind(profile.key());
    QHash<QString, HostFacts> hosts;
    std::vector<HostTotal> hostTotals;
    QHash<QString, AddressFacts> addresses;
    QHash<QString, std::size_t> keyPlaces;
    std::vector<KeyTotal> keyTotals;
    for (const Visit& visit : facts.visits) {
        if (!visit.url.startsWith(u"http"))
            continue;
        if (mine != taken.constEnd() && takenBackVisit(visit, *mine))
            continue;
        // Times from browser files may be anything; a time that is no moment counts nowhere.
        if (!Usage::isUsableTime(visit.time))
            continue;
        const double weight = Index::decayedWeight(visit.time, now);
        out.usage.last = std::max(out.usage.last, visit.time);
        const Usage::Slot slot = Usage::slot(visit.time, offset);
        out.usage.total += weight;
        out.usage.hours[std::size_t(slot.row)][std::size_t(slot.hour)] += weight;
        auto host = hosts.constFind(visit.host);
        if (host == hosts.constEnd()) {
            const bool known = isPublic(visit.host);
            host = hosts.insert(visit.host, HostFacts{known, hostTotals.size()});
            if (known)
                hostTotals.push_back(HostTotal{visit.host, siteOf(visit.host), 0, 0});
        }
        if (!host->isPublic)
            continue;   // an address, a single label or a port: counts for usage only
        HostTotal& hostTotal = hostTotals[host->total];
        hostTotal.count += 1;
        hostTotal.weight += weight;
        auto address = addresses.constFind(visit.url);
        if (address == addresses.constEnd() || address->host != visit.host) {
            AddressFacts made{visit.host, {}};
            for (const QString& key : pathKeys(visit.url, visit.host)) {
                auto place = keyPlaces.constFind(key);
                if (place == keyPlaces.constEnd()) {
                    place = keyPlaces.insert(key, keyTotals.size());
                    keyTotals.push_back(KeyTotal{key, 0, 0});
                }
                made.keys.push_back(*place);
            }
            address = addresses.insert(visit.url, std::move(made));
        }
        for (const std::size_t place : address->keys) {
            keyTotals[place].count += 1;
            keyTotals[place].weight += weight;
        }
    }
    for (const HostTotal& total : hostTotals) {
        out.arrivals.insert(total.host, total.count);
        out.hostsOf[total.site].insert(total.host);
        out.hostWeights.insert(total.host, total.weight);
        out.hostCounts.insert(total.host, total.count);
    }
    for (const KeyTotal& total : keyTotals) {
        out.pathCounts.insert(total.key, total.count);
        out.pathWeights.insert(total.key, total.weight);
    }
    for (auto it = out.pathCounts.begin(); it != out.pathCounts.end(); ++it)
        out.pathHosts.insert(it.key().section(u'/', 0, 0));

    for (auto it = facts.titles.begin(); it != facts.titles.end(); ++it) {
        const auto host = hostOf(it.key());
        if (!host || !isPublic(*host))
            continue;
        QStringList pieces = it.value().split(titleSeparators());
        pieces.append(it.value());
        const QString& address = it.key();
        // Only an address with a query can be a search page.
        if (address.contains(u'?') && std::any_of(pieces.begin(), pieces.end(), [&](const QString& piece) {
                return isSearch(address, piece);
            }))
            continue;
        out.titledPages[*host] += 1;
        QSet<QString> seen;
        QHash<QString, qint64>& counts = out.titlePieces[*host];
        for (const QString& piece : pieces) {
            const QString normal = norm(piece);
            if (!normal.isEmpty() && !seen.contains(normal)) {
                seen.insert(normal);
                counts[normal] += 1;
            }
        }
    }
    return out;
}

// Runs one task per slot: in parallel on a pool of its own (the caller may itself run on the
// global pool, which must not wait on itself), or on this thread for threads 1. The first
// exception a task threw is thrown here once every task has finished.
void forEachSlot(std::size_t count, int threads, const std::function<void(std::size_t)>& task) {
    if (threads == 1 || count < 2) {
        for (std::size_t slot = 0; slot < count; ++slot)
            task(slot);
        return;
    }
    std::exception_ptr failure;
    std::mutex lock;
    QThreadPool pool;
    pool.setMaxThreadCount(threads > 0 ? threads : std::max(1, QThread::idealThreadCount()));
    for (std::size_t slot = 0; slot < count; ++slot) {
        pool.start([slot, &task, &failure, &lock] {
            try {
                task(slot);
            } catch (...) {
                std::lock_guard guard(lock);
                if (!failure)
                    failure = std::current_exception();
            }
        });
    }
    pool.waitForDone();
    if (failure)
        std::rethrow_exception(failure);
}

// What ranking reads of a profile's facts once the tables are made; the rest (steps, redirects,
// titles, cookies, bookmarks, ...) lives on only in the tables built from it.
FactsPtr rankingFacts(const Facts& facts) {
    auto kept = std::make_shared<Facts>();
    kept->engagement = facts.engagement;
    kept->media = facts.media;
    kept->typed = facts.typed;
    kept->visits = facts.visits;
    kept->savedLogins = facts.savedLogins;
    kept->historyStart = facts.historyStart;
    kept->fromTabs = facts.fromTabs;
    kept->historyStopped = facts.historyStopped;
    kept->unreadable = facts.unreadable;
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
             const QList<TakenBack>& takenBack, int threads)
    : browsers_(std::move(browsers)), builtAt_(Clock::now()), ownsBrowsers_(ownsBrowsers) {
    profiles_ = profilesOf(browsers_);
    if (pages) {
        QElapsedTimer timer;
        timer.start();
        auto built = std::make_shared<PageIndex>(profiles_, facts, threads);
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
    for (const auto& [profile, each] : facts_) {
        for (auto it = each->appsAllowed.begin(); it != each->appsAllowed.end(); ++it)
            appsAllowed_[it.key()].unite(it.value());
    }

    // Each profile's tables and sign-in moments are made on their own, in parallel; only the
    // joining below sees them all.
    const double offset = Clock::zoneOffset(Clock::now());
    const TakenTimes taken = takenTimes(takenBack);
    std::vector<std::pair<ProfilePtr, const Facts*>> entries;
    entries.reserve(facts_.size());
    for (const auto& [profile, each] : facts_)
        entries.emplace_back(profile, each.get());
    std::vector<ProfileTables> tables(entries.size());
    forEachSlot(entries.size(), threads, [&](std::size_t slot) {
        tables[slot] = profileTables(*entries[slot].first, *entries[slot].second, taken, now, offset);
    });

    Logins::Moments moments;
    for (std::size_t slot = 0; slot < entries.size(); ++slot)
        moments.emplace(entries[slot].first, std::move(tables[slot].moments));
    logins_ = std::make_shared<const Logins>(facts_, now, moments);
    moments.clear();

    QHash<QString, qint64> titledPages;                   // host → titled pages
    QHash<QString, QHash<QString, qint64>> titlePieces;   // host → normalised piece → pages
    for (std::size_t slot = 0; slot < entries.size(); ++slot) {
        const ProfilePtr& profile = entries[slot].first;
        ProfileTables& one = tables[slot];
        for (auto from = one.landing.begin(); from != one.landing.end(); ++from) {
            QHash<QString, qint64>& into = landing_[from.key()];
            for (auto to = from.value().begin(); to != from.value().end(); ++to)
                into[to.key()] += to.value();
        }
        for (auto it = one.arrivals.begin(); it != one.arrivals.end(); ++it)
            arrivals_[it.key()] += it.value();
        for (auto it = one.hostsOf.begin(); it != one.hostsOf.end(); ++it)
            hostsOf_[it.key()].unite(it.value());
        for (auto it = one.titledPages.begin(); it != one.titledPages.end(); ++it)
            titledPages[it.key()] += it.value();
        for (auto host = one.titlePieces.begin(); host != one.titlePieces.end(); ++host) {
            QHash<QString, qint64>& into = titlePieces[host.key()];
            for (auto piece = host.value().begin(); piece != host.value().end(); ++piece)
                into[piece.key()] += piece.value();
        }
        visits_.emplace(profile, one.hostWeights);
        recentHosts_.emplace(profile, std::move(one.hostWeights));
        ever_.emplace(profile, std::move(one.hostCounts));
        paths_.emplace(profile, std::move(one.pathCounts));
        recentPaths_.emplace(profile, std::move(one.pathWeights));
        pathHosts_.emplace(profile, std::move(one.pathHosts));
        usage_.emplace(profile, one.usage);
        one = {};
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

    for (auto& [profile, each] : facts_)
        each = rankingFacts(*each);
}
