/*
 * Turns typed text into ranked sites and answers plain lookups such as recent pages or a profile's
 * top sites. A search normalizes the query, has matches() score it against typed entries, site
 * labels, host pieces and title names, and then has candidates() supply the profiles for each
 * matching site. Sites are ordered by match strength weighed with usage. The lists that matches()
 * scans are built on first use and shared by later searches, so prepareSearch() has to run before
 * they are read.
 */
#include "Ranking/Index.h"

#include "Base/Sites.h"
#include "Base/Text.h"
#include "Ranking/AddressKeys.h"

#include <QCoreApplication>

#include <cmath>

namespace {

// The site a set of hosts mostly belongs to, with those hosts; the smaller site name on a tie.
std::optional<std::pair<QString, QSet<QString>>> largestSite(const QSet<QString>& hosts) {
    QHash<QString, QSet<QString>> bySite;
    for (const QString& host : hosts)
        bySite[siteOf(host)].insert(host);
    std::optional<std::pair<QString, QSet<QString>>> best;
    // QHash iterates in no fixed order, so without the tie rule on the name the same hosts could
    // give a different site from one run to the next.
    for (auto it = bySite.begin(); it != bySite.end(); ++it) {
        if (!best || it.value().size() > best->second.size()
            || (it.value().size() == best->second.size() && Text::plainLess(it.key(), best->first)))
            best = std::pair{it.key(), it.value()};
    }
    return best;
}

QString matchKey(const QString& site, const QSet<QString>& hosts) {
    QStringList sorted(hosts.begin(), hosts.end());
    std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) { return Text::plainLess(a, b); });
    return site + u'|' + sorted.join(u',');
}

QStringList sortedPlain(QStringList list) {
    std::sort(list.begin(), list.end(), [](const QString& a, const QString& b) { return Text::plainLess(a, b); });
    return list;
}

}

// buildSearch() appends to its lists, so a second run would double every entry. call_once also
// makes threads that arrive during the first build wait for it to finish.
void Index::prepareSearch() const {
    std::call_once(searchPrepared_, [this] { buildSearch(); });
}

void Index::buildSearch() const {
    for (const ProfilePtr& profile : profiles_) {
        for (const Typed& entry : facts_.at(profile)->typed) {
            const auto host = hostOf(entry.url);
            if (!host || !isPublic(*host) || isSearch(entry.url, entry.text))
                continue;
            const QString normal = norm(entry.text);
            // Lengths are counted in graphemes, the same unit matches() uses for the query,
            // because the two are divided by each other there.
            const qsizetype length = Text::graphemeCount(normal);
            if (length >= 2)
                searchTyped_.push_back({entry.text, normal, length, *host});
        }
    }
    for (const QString& site : sortedPlain(hostsOf_.keys())) {
        SearchSite each{site, norm(site.section(u'.', 0, 0)), 0, {}};
        each.labelLength = Text::graphemeCount(each.label);
        const QSet<QString>& siteHosts = hostsOf_[site];
        for (const QString& host : sortedPlain(QStringList(siteHosts.begin(), siteHosts.end()))) {
            // Cuts the site off the end of the host: mail.example.org less example.org leaves
            // "mail.", and so the single piece "mail". The lower bound of 0 matters because left()
            // returns the whole string for a negative length.
            const QString rest = host.left(std::max<qsizetype>(0, host.size() - site.size()));
            QStringList pieces;
            for (const QString& piece : rest.split(u'.', Qt::SkipEmptyParts)) {
                if (piece != u"www")
                    pieces.append(norm(piece));
            }
            each.hosts.push_back({host, pieces});
        }
        searchSites_.push_back(std::move(each));
    }
}

QHash<QString, Index::Match> Index::matches(const QString& query) const {
    const QString q = norm(query);
    if (q.isEmpty())
        return {};
    prepareSearch();
    const qsizetype qLength = Text::graphemeCount(q);
    QHash<QString, Match> working;
    // Hosts are first replaced by the ones they land on, and only those of the largest site are
    // kept. Matches with the same site and hosts share one key, where only a strictly stronger one
    // replaces the earlier, so on equal strength the first reason recorded stays.
    const auto record = [&](const QSet<QString>& hosts, double strength, const QString& how) {
        QSet<QString> landed;
        for (const QString& host : hosts)
            landed.insert(landingHost(host));
        const auto group = largestSite(landed);
        if (!group)
            return;
        const QString key = matchKey(group->first, group->second);
        const auto found = working.find(key);
        if (found == working.end())
            working.insert(key, Match{group->second, strength, how});
        else if (strength > found->strength)
            *found = Match{group->second, strength, how};
    };

    for (const SearchTyped& entry : searchTyped_) {
        const QString& n = entry.normal;
        if (!(n == q || n.startsWith(q) || (q.startsWith(n) && entry.length >= 3)))
            continue;
        // A partial match scores by how much of the longer text the shorter one covers: "git"
        // against "github" gives 0.9 × 3 / 6 = 0.45, always below an exact match.
        const double strength =
            n == q ? 1.0 : 0.9 * double(std::min(entry.length, qLength)) / double(std::max(entry.length, qLength));
        record({entry.host}, strength, QCoreApplication::translate("Ranking", "you type “%1”").arg(entry.text));
    }

    QString address = Text::lower(Text::trimmedHorizontal(query));
    if (address.contains(u'.')) {
        if (!address.contains(QStringLiteral("://")))
            address.prepend(QStringLiteral("https://"));
        const auto host = hostOf(address);
        if (host && isPublic(*host)) {
            const QString bare = host->startsWith(u"www.") ? host->mid(4) : *host;
            const auto siteHosts = hostsOf_.constFind(siteOf(bare));
            if (siteHosts != hostsOf_.constEnd()) {
                QSet<QString> near;
                for (const QString& each : *siteHosts) {
                    // The dot before bare keeps the match on whole labels: for mail.example.org,
                    // eu.mail.example.org counts but hotmail.example.org does not.
                    if (each == bare || each == QStringLiteral("www.") + bare || each.endsWith(u'.' + bare))
                        near.insert(each);
                }
                // When the site is known but none of its hosts fits the typed one, the whole site
                // is offered at a lower strength.
                if (!near.isEmpty())
                    record(near, 1.0, QStringLiteral("domain"));
                else
                    record(*siteHosts, 0.8, QStringLiteral("domain"));
            }
        }
    }

    for (const SearchSite& site : searchSites_) {
        const QString& m = site.label;
        // A label prefix needs two graphemes and scores by the share typed: "ex" for "example"
        // gives 0.8 × 2 / 7, about 0.23.
        if (m == q)
            record(hostsOf_[site.site], 1.0, QStringLiteral("domain"));
        else if (m.startsWith(q) && qLength >= 2)
            record(hostsOf_[site.site], 0.8 * double(qLength) / double(site.labelLength), QStringLiteral("domain"));
        for (const SearchHost& host : site.hosts) {
            if (host.pieces.contains(q))
                record({host.host}, 0.7, QStringLiteral("host name"));
            const auto names = titleNames_.constFind(host.host);
            if (names == titleNames_.constEnd())
                continue;
            // This check is independent of the host pieces above: a host recorded at 0.7 there
            // rises to 0.9 here when a title name equals the query as well.
            if (names->contains(q))
                record({host.host}, 0.9, QStringLiteral("page titles"));
            else if (qLength >= 3 && std::any_of(names->begin(), names->end(), [&](const QString& name) {
                         return name.startsWith(q);
                     }))
                record({host.host}, 0.6, QStringLiteral("page titles"));
        }
    }

    QHash<QString, Match> result;
    // One site can have several keys with different host sets, but the result holds one match per
    // site. Going through the keys in sorted order makes the first of them win on equal strength.
    for (const QString& key : sortedPlain(working.keys())) {
        const QString site = key.section(u'|', 0, 0);
        const auto held = result.constFind(site);
        if (held == result.constEnd() || held->strength < working[key].strength)
            result.insert(site, working[key]);
    }
    return result;
}

QList<Service> Index::search(const QString& query, const OpenMap& open) const {
    struct Ranked {
        Service service;
        double key;
    };
    std::vector<Ranked> ranked;
    const auto found = matches(query);
    for (auto it = found.begin(); it != found.end(); ++it) {
        const QList<Candidate> list = candidates(it.key(), it.value().hosts, query, std::nullopt, open);
        if (list.isEmpty())
            continue;
        double usage = 0;
        for (const Candidate& candidate : list)
            usage += candidate.usage;
        // The logarithm lets a good match beat heavier use: strength 1.0 with usage 10 gives about
        // 2.40, strength 0.5 with usage 100 about 2.31. With no usage the key is 0 whatever the
        // strength, and the site name decides.
        ranked.push_back({Service{it.key(), it.value().hosts, it.value().strength, it.value().how, list},
                          it.value().strength * std::log1p(usage)});
    }
    std::sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
        return a.key != b.key ? a.key > b.key : Text::plainLess(a.service.site, b.service.site);
    });
    QList<Service> services;
    for (Ranked& each : ranked)
        services.append(std::move(each.service));
    return services;
}

PageResults Index::pages(const QString& query, int limit, const std::optional<QString>& except) const {
    return pageIndex_ ? pageIndex_->search(query, limit, except) : PageResults::none();
}

std::optional<Index::PageStats> Index::pageStats() const {
    if (!pageIndex_)
        return std::nullopt;
    return PageStats{qint64(pageIndex_->pages().size()), qint64(pageIndex_->words().size()), pageIndex_->buildTime()};
}

QSet<QString> Index::visitedSites() const {
    return QSet<QString>(hostsOf_.keyBegin(), hostsOf_.keyEnd());
}

QSet<QString> Index::hosts(const QString& site) const {
    return hostsOf_.value(site);
}

QStringList Index::recentPages(const QSet<QString>& hosts, int limit) const {
    std::vector<const Visit*> found;
    for (const auto& [profile, facts] : facts_) {
        for (const Visit& visit : facts->visits) {
            if (hosts.contains(visit.host) && visit.url.startsWith(u"https://"))
                found.push_back(&visit);
        }
    }
    // Newest first, so the first time an address turns up below is its latest visit and later
    // repeats can be dropped. Visits with equal times keep the order they were collected in.
    std::stable_sort(found.begin(), found.end(), [](const Visit* a, const Visit* b) { return a->time > b->time; });
    QStringList addresses;
    QSet<QString> seen;
    for (const Visit* visit : found) {
        if (addresses.size() >= limit)
            break;
        if (!seen.contains(visit->url)) {
            seen.insert(visit->url);
            addresses.append(visit->url);
        }
    }
    return addresses;
}

QList<Index::TopSite> Index::topSites(const ProfilePtr& profile, int limit) const {
    QHash<QString, double> bySite;
    if (const auto weights = visits_.find(profile); weights != visits_.end()) {
        for (auto it = weights->second.begin(); it != weights->second.end(); ++it)
            bySite[siteOf(it.key())] += it.value();
    }
    std::vector<std::pair<QString, double>> sites;
    for (auto it = bySite.begin(); it != bySite.end(); ++it)
        sites.emplace_back(it.key(), it.value());
    std::sort(sites.begin(), sites.end(), [](const auto& a, const auto& b) {
        return a.second != b.second ? a.second > b.second : Text::plainLess(a.first, b.first);
    });
    QList<TopSite> top;
    for (const auto& [site, weight] : sites) {
        if (top.size() >= limit)
            break;
        // A site missing from the table stands in as its own host, so bestURL() still has a host
        // to build an address from.
        const auto known = hostsOf_.constFind(site);
        const QSet<QString> siteHosts = known != hostsOf_.constEnd() ? *known : QSet<QString>{site};
        top.append(TopSite{site, bestURL(profile, siteHosts, QString()), qint64(std::round(weight))});
    }
    return top;
}

QString learnedPath(const QString& link) {
    const QStringList keys = pathKeys(link, QString());
    return keys.isEmpty() ? QString() : keys.last().mid(1);
}

// Compares whole segments from the front: "team/docs" and "team/wiki" share one and give 2.0,
// while "team" and "teams" share none and give 0.5. Link is split as it comes, so it has to be a
// path like the one learnedPath() returns for the segments to line up.
PathRelevance pathRelevance(const std::optional<QString>& learned, const QString& link) {
    if (!learned || learned->isEmpty() || link.isEmpty())
        return {};
    const QStringList a = learned->split(u'/', Qt::SkipEmptyParts);
    const QStringList b = link.split(u'/', Qt::SkipEmptyParts);
    int shared = 0;
    while (shared < a.size() && shared < b.size() && a[shared] == b[shared])
        ++shared;
    return {shared >= 1 ? double(shared + 1) : 0.5, shared};
}
