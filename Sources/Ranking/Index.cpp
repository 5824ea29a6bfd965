#include "Ranking/Index.h"

#include "Base/Sites.h"
#include "Base/TaskGroup.h"
#include "Base/TextTable.h"
#include "BrowserData/LoadFacts.h"
#include "Platform/Clock.h"
#include "Ranking/AddressKeys.h"

#include <QElapsedTimer>

#include <cmath>
#include <cstdint>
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

}

// Tables that span profiles are made for each profile alone and summed afterwards: their entries
// are counts and sets, so the order of joining them changes nothing. Totals are kept in lists, in
// the order hosts and path keys first count, and go into tables once every visit is weighed:
// each total still adds its visits in their own order.
struct Index::FactTables {
    struct HostTotal {
        QString host;
        QString site;
        qint64 count = 0;
    };
    struct KeyTotal {
        QString key;
        qint64 count = 0;
    };
    // A visit that counts, with what its host and address give worked out once per host and
    // address rather than once per visit.
    struct Counted {
        double time = 0;
        std::int32_t host = 0;       // place in hosts; noHost: an address, a single label or a port
        std::uint32_t address = 0;   // the address's place in addressStart
    };
    static constexpr std::int32_t noHost = -1;

    QHash<QString, QHash<QString, qint64>> landing;
    QHash<QString, qint64> titledPages;
    QHash<QString, QHash<QString, qint64>> titlePieces;
    QList<SignInMoment> moments;
    std::vector<Counted> counted;   // in visit order
    std::vector<HostTotal> hosts;
    std::vector<KeyTotal> keys;
    // Each address's path keys, as places in keys: those of address a run from addressStart[a]
    // to addressStart[a + 1], in one list rather than a list per address.
    std::vector<std::uint32_t> addressKeys;
    std::vector<std::uint32_t> addressStart{0};
    QHash<QString, HostOrigins> origins;
};

namespace {

using FactTables = Index::FactTables;

// Where the profile's redirects land, and how many of each host's titled pages name each piece.
void landingAndTitles(const Facts& facts, FactTables& out) {
    for (auto from = facts.redirects.begin(); from != facts.redirects.end(); ++from) {
        for (auto to = from.value().begin(); to != from.value().end(); ++to) {
            if (isPublic(to.key()))
                out.landing[from.key()][to.key()] += to.value();
        }
    }

    for (auto it = facts.titles.begin(); it != facts.titles.end(); ++it) {
        const auto host = hostOf(it.key());
        if (!host || !isPublic(*host))
            continue;
        QStringList pieces = titlePieces(it.value());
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
}

// Whether an address is of the web; compared directly, as it is asked of every visit.
bool isHttp(const QString& address) {
    return address.size() >= 4 && address[0] == u'h' && address[1] == u't' && address[2] == u't' && address[3] == u'p';
}

// The visits that count, each with its host's and its path keys' places in the totals.
void countVisits(const Profile& profile, const Facts& facts, const TakenTimes& taken, FactTables& out) {
    // What an address gives, found by the address alone for all but its first visit.
    struct AddressFacts {
        QString host;                 // the host the place and keys were made with
        std::int32_t hostPlace = 0;   // place in out.hosts, or noHost
        std::uint32_t place = 0;      // the address's place in out.addressStart
    };
    const auto mine = taken.constFind(profile.key());
    TextTable<std::int32_t> hosts;   // place in out.hosts, noHost for a host that is not public
    TextTable<AddressFacts> addresses;
    QHash<QString, std::uint32_t> keyPlaces;
    out.counted.reserve(std::size_t(facts.visits.size()));
    for (const Visit& visit : facts.visits) {
        if (!isHttp(visit.url))
            continue;
        if (mine != taken.constEnd() && takenBackVisit(visit, *mine))
            continue;
        // Times from browser files may be anything; a time that is no moment counts nowhere.
        if (!Usage::isUsableTime(visit.time))
            continue;
        const AddressFacts* address = addresses.find(visit.url);
        if (!address || !sameText(address->host, visit.host)) {
            const std::int32_t* host = hosts.find(visit.host);
            if (!host) {
                std::int32_t made = FactTables::noHost;
                if (isPublic(visit.host)) {
                    made = std::int32_t(out.hosts.size());
                    out.hosts.push_back(FactTables::HostTotal{visit.host, siteOf(visit.host), 0});
                }
                host = &hosts.set(visit.host, made);
            }
            AddressFacts made{visit.host, *host, 0};
            if (made.hostPlace != FactTables::noHost) {
                for (const QString& key : pathKeys(visit.url, visit.host)) {
                    auto place = keyPlaces.constFind(key);
                    if (place == keyPlaces.constEnd()) {
                        place = keyPlaces.insert(key, std::uint32_t(out.keys.size()));
                        out.keys.push_back(FactTables::KeyTotal{key, 0});
                    }
                    out.addressKeys.push_back(*place);
                }
                made.place = std::uint32_t(out.addressStart.size() - 1);
                out.addressStart.push_back(std::uint32_t(out.addressKeys.size()));
            }
            address = &addresses.set(visit.url, std::move(made));
        }
        if (address->hostPlace == FactTables::noHost) {
            out.counted.push_back(FactTables::Counted{visit.time, FactTables::noHost, 0});
            continue;
        }
        out.hosts[std::size_t(address->hostPlace)].count += 1;
        for (std::uint32_t key = out.addressStart[address->place]; key < out.addressStart[address->place + 1]; ++key)
            out.keys[out.addressKeys[key]].count += 1;
        out.counted.push_back(FactTables::Counted{visit.time, address->hostPlace, address->place});
    }
}

// Each host's origins with their engagement and visits, as a profile's best address reads them.
QHash<QString, Index::HostOrigins> hostOrigins(const Facts& facts) {
    QHash<QString, Index::HostOrigins> out;
    for (auto it = facts.engagement.begin(); it != facts.engagement.end(); ++it) {
        if (const auto host = hostOf(it.key()))
            out[*host].engagement.insert(it.key(), it.value());
    }
    // Most addresses are visited many times over: the visits are counted per address first, and
    // each address's origin is worked out once.
    struct AddressVisits {
        const Visit* first = nullptr;
        qint64 count = 0;
    };
    TextTable<std::size_t> places;
    std::vector<AddressVisits> addresses;
    for (const Visit& visit : facts.visits) {
        const std::size_t* place = places.find(visit.url);
        if (place && sameText(addresses[*place].first->host, visit.host)) {
            ++addresses[*place].count;
            continue;
        }
        places.set(visit.url, addresses.size());
        addresses.push_back({&visit, 1});
    }
    for (const AddressVisits& address : addresses)
        out[address.first->host].visits[originString(address.first->url)] += address.count;
    return out;
}

// Starts making a profile's fact tables in the group, in parts that need nothing of each other.
void makeFactTables(TaskGroup& group, const ProfilePtr& profile, const FactsPtr& facts, const TakenTimes& taken,
                    const std::shared_ptr<FactTables>& out) {
    group.run([facts, out] { out->moments = signInMoments(*facts); });
    group.run([facts, out] { landingAndTitles(*facts, *out); });
    group.run([profile, facts, &taken, out] { countVisits(*profile, *facts, taken, *out); });
    group.run([facts, out] { out->origins = hostOrigins(*facts); });
}

// One profile's tables that weigh its visits against the moment of the build.
struct VisitTables {
    QHash<QString, qint64> arrivals;   // host → counted visits, the profile's share and its ever table too
    QHash<QString, QSet<QString>> hostsOf;
    QHash<QString, double> hostWeights;
    QHash<QString, qint64> pathCounts;
    QHash<QString, double> pathWeights;
    QSet<QString> pathHosts;
    Usage usage;
};

// The last to read the counted visits, it lets them go.
VisitTables visitTables(FactTables& early, double now, double offset) {
    VisitTables out;
    std::vector<double> hostWeights(early.hosts.size(), 0);
    std::vector<double> keyWeights(early.keys.size(), 0);
    for (const FactTables::Counted& visit : early.counted) {
        const double weight = Index::decayedWeight(visit.time, now);
        out.usage.last = std::max(out.usage.last, visit.time);
        const Usage::Slot slot = Usage::slot(visit.time, offset);
        out.usage.total += weight;
        out.usage.hours[std::size_t(slot.row)][std::size_t(slot.hour)] += weight;
        if (visit.host == FactTables::noHost)
            continue;   // counts for usage only
        hostWeights[std::size_t(visit.host)] += weight;
        for (std::uint32_t key = early.addressStart[visit.address]; key < early.addressStart[visit.address + 1]; ++key)
            keyWeights[early.addressKeys[key]] += weight;
    }
    out.arrivals.reserve(qsizetype(early.hosts.size()));
    out.hostWeights.reserve(qsizetype(early.hosts.size()));
    for (std::size_t place = 0; place < early.hosts.size(); ++place) {
        const FactTables::HostTotal& total = early.hosts[place];
        out.arrivals.insert(total.host, total.count);
        out.hostsOf[total.site].insert(total.host);
        out.hostWeights.insert(total.host, hostWeights[place]);
    }
    out.pathCounts.reserve(qsizetype(early.keys.size()));
    out.pathWeights.reserve(qsizetype(early.keys.size()));
    for (std::size_t place = 0; place < early.keys.size(); ++place) {
        const QString& key = early.keys[place].key;
        out.pathCounts.insert(key, early.keys[place].count);
        out.pathWeights.insert(key, keyWeights[place]);
        // A key's host is what comes before its first slash.
        const qsizetype slash = key.indexOf(u'/');
        out.pathHosts.insert(slash < 0 ? key : key.left(slash));
    }
    early.counted = {};
    early.addressKeys = {};
    early.addressStart = {};
    return out;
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

Index::Loaded Index::load(const std::vector<BrowserPtr>& browsers, bool pages, const QList<TakenBack>& takenBack) {
    Loaded loaded;
    const TakenTimes taken = takenTimes(takenBack);
    std::mutex lock;
    TaskGroup group;
    for (const ProfilePtr& profile : profilesOf(browsers)) {
        group.run([&group, &loaded, &lock, &taken, profile, pages] {
            const FactsPtr facts = loadProfileFacts(*profile, pages);
            const auto early = std::make_shared<FactTables>();
            {
                std::lock_guard guard(lock);
                loaded.facts.emplace(profile, facts);
                loaded.early.emplace(profile, early);
            }
            makeFactTables(group, profile, facts, taken, early);
        });
    }
    group.wait();
    // Only now: cookies that expired while a long load ran no longer count.
    loaded.now = Clock::now();
    return loaded;
}

Index::Index(std::vector<BrowserPtr> browsers, bool pages, const QList<TakenBack>& takenBack)
    : Index(browsers, load(browsers, pages, takenBack), pages, takenBack) {
}

Index::Index(std::vector<BrowserPtr> browsers, Loaded loaded, bool pages, const QList<TakenBack>& takenBack)
    : Index(std::move(browsers), std::move(loaded.facts), std::move(loaded.early), loaded.now, true, pages, takenBack,
            0) {
}

Index::Index(std::vector<BrowserPtr> browsers, PerProfile<FactsPtr> facts, double now, bool ownsBrowsers, bool pages,
             const QList<TakenBack>& takenBack, int threads)
    : Index(std::move(browsers), std::move(facts), {}, now, ownsBrowsers, pages, takenBack, threads) {
}

Index::Index(std::vector<BrowserPtr> browsers, PerProfile<FactsPtr> facts,
             PerProfile<std::shared_ptr<FactTables>> early, double now, bool ownsBrowsers, bool pages,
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

    // Each profile's tables are made on their own, in parallel: first what its facts alone give
    // (already made for a profile loaded here), then what weighs its visits against now. Only the
    // joining below sees them all.
    const double offset = Clock::zoneOffset(Clock::now());
    const TakenTimes taken = takenTimes(takenBack);
    std::vector<std::pair<ProfilePtr, std::shared_ptr<FactTables>>> entries;
    entries.reserve(facts_.size());
    std::vector<VisitTables> tables(facts_.size());
    Logins::Moments moments;
    // After everything its tasks use, so that it waits for them on every way out, a throw too.
    TaskGroup group(threads);
    for (const auto& [profile, each] : facts_) {
        auto made = early.find(profile);
        if (made == early.end() || !made->second) {
            made = early.insert_or_assign(profile, std::make_shared<FactTables>()).first;
            makeFactTables(group, profile, each, taken, made->second);
        }
        entries.emplace_back(profile, made->second);
    }
    early.clear();   // each profile's tables go once joined
    group.wait();

    // The visits are weighed while what needs only the fact tables is joined: each join fills
    // tables of its own, so they run side by side, and the sign-in evidence is gathered from the
    // facts meanwhile.
    for (std::size_t slot = 0; slot < entries.size(); ++slot)
        group.run([&, slot] { tables[slot] = visitTables(*entries[slot].second, now, offset); });
    for (const auto& [profile, made] : entries) {
        moments.emplace(profile, std::move(made->moments));
        hostOrigins_.emplace(profile, std::move(made->origins));
    }
    group.run([&] { logins_ = std::make_shared<const Logins>(facts_, now, moments); });
    group.run([&] {
        for (const auto& [profile, made] : entries) {
            for (auto from = made->landing.begin(); from != made->landing.end(); ++from) {
                QHash<QString, qint64>& into = landing_[from.key()];
                for (auto to = from.value().begin(); to != from.value().end(); ++to)
                    into[to.key()] += to.value();
            }
        }
    });
    group.run([&] {
        QHash<QString, qint64> titledPages;                   // host → titled pages
        QHash<QString, QHash<QString, qint64>> titlePieces;   // host → normalised piece → pages
        for (const auto& [profile, made] : entries) {
            for (auto it = made->titledPages.begin(); it != made->titledPages.end(); ++it)
                titledPages[it.key()] += it.value();
            for (auto host = made->titlePieces.begin(); host != made->titlePieces.end(); ++host) {
                QHash<QString, qint64>& into = titlePieces[host.key()];
                for (auto piece = host.value().begin(); piece != host.value().end(); ++piece)
                    into[piece.key()] += piece.value();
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
    });
    group.wait();

    for (std::size_t slot = 0; slot < entries.size(); ++slot) {
        const ProfilePtr& profile = entries[slot].first;
        VisitTables& one = tables[slot];
        for (auto it = one.arrivals.begin(); it != one.arrivals.end(); ++it)
            arrivals_[it.key()] += it.value();
        for (auto it = one.hostsOf.begin(); it != one.hostsOf.end(); ++it)
            hostsOf_[it.key()].unite(it.value());
        visits_.emplace(profile, one.hostWeights);
        recentHosts_.emplace(profile, std::move(one.hostWeights));
        ever_.emplace(profile, one.arrivals);
        paths_.emplace(profile, std::move(one.pathCounts));
        recentPaths_.emplace(profile, std::move(one.pathWeights));
        pathHosts_.emplace(profile, std::move(one.pathHosts));
        usage_.emplace(profile, one.usage);
    }

    // Of the facts, what ranking reads is kept; the rest, and each profile's share of the build,
    // go, each profile on its own.
    for (std::size_t slot = 0; slot < entries.size(); ++slot) {
        group.run([&, slot] {
            entries[slot].second.reset();
            tables[slot] = {};
        });
    }
    for (const auto& [profile, each] : facts_)
        usageEntries_.emplace(profile, UsageEntries());
    for (auto& [profile, each] : facts_) {
        UsageEntries& usage = usageEntries_.at(profile);
        group.run([this, &each, &usage] {
            each = rankingFacts(*each);
            usage = usageEntries(*each);
        });
    }
    group.wait();
}
