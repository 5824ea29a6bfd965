#pragma once

#include "BrowserData/Facts.h"
#include "BrowserData/Logins.h"
#include "BrowserData/Profile.h"
#include "Ranking/Candidate.h"
#include "Ranking/Service.h"
#include "Ranking/TakenBack.h"
#include "Ranking/Usage.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "Ranking/PageIndex.h"

template <typename T>
using PerProfile = std::unordered_map<ProfilePtr, T>;

// The ranking index: every profile's facts at one moment with the tables computed from them
// once, so that ranking is a matter of look-ups. Never changed after construction; each
// refresh builds a new one. Safe to read from any thread.
class Index {
public:
    // Loads every profile's facts (bookmarks too when pages is true) and builds the index.
    Index(std::vector<BrowserPtr> browsers, bool pages, const QList<TakenBack>& takenBack);

    // Builds the index from facts already loaded, one entry per profile of the browsers, weighing
    // visits and judging sign-ins against now (seconds since 1970). The profiles' tables are made
    // on up to threads threads (0: one per core); the result never depends on how many. The
    // index keeps of the facts only what ranking reads (facts()); the rest lives on only in
    // its tables.
    Index(std::vector<BrowserPtr> browsers, PerProfile<FactsPtr> facts, double now, bool ownsBrowsers, bool pages,
          const QList<TakenBack>& takenBack, int threads = 0);

    Index(const Index&) = delete;
    Index& operator=(const Index&) = delete;

    // Prepares the site search (each site's label and host names, the typed entries), which the
    // first search does otherwise. From any thread, as often as wanted: the work is done once.
    void prepareSearch() const;

    const std::vector<BrowserPtr>& browsers() const { return browsers_; }
    const std::vector<ProfilePtr>& profiles() const { return profiles_; }
    double builtAt() const { return builtAt_; }
    // Of each profile's facts, what ranking reads: engagement, media, typed entries, visits,
    // saved logins, and the history's start, stop, tab count and unreadable files.
    const PerProfile<FactsPtr>& facts() const { return facts_; }
    const Logins& logins() const { return *logins_; }
    const PerProfile<QStringList>& unreadable() const { return unreadable_; }
    const PerProfile<double>& historyStopped() const { return historyStopped_; }
    const PerProfile<qint64>& fromTabs() const { return fromTabs_; }
    const PerProfile<Usage>& usage() const { return usage_; }
    const std::shared_ptr<const PageIndex>& pageIndex() const { return pageIndex_; }
    const QHash<QString, QSet<QString>>& appsAllowed() const { return appsAllowed_; }
    bool ownsBrowsers() const { return ownsBrowsers_; }

    // The ranking tables.
    const QHash<QString, QHash<QString, qint64>>& landing() const { return landing_; }   // start → end host → chains
    const QHash<QString, qint64>& arrivals() const { return arrivals_; }                 // host → counted visits
    const PerProfile<QHash<QString, double>>& visits() const { return visits_; }         // host → decayed weight
    const PerProfile<QHash<QString, qint64>>& ever() const { return ever_; }             // host → counted visits
    const PerProfile<QHash<QString, qint64>>& paths() const { return paths_; }           // path key → visits
    const PerProfile<QHash<QString, double>>& recentPaths() const { return recentPaths_; }   // path key → weight
    const PerProfile<QHash<QString, double>>& recentHosts() const { return recentHosts_; }   // host → weight
    const PerProfile<QSet<QString>>& pathHosts() const { return pathHosts_; }
    const QHash<QString, QSet<QString>>& hostsOf() const { return hostsOf_; }         // site → hosts
    const QHash<QString, QSet<QString>>& titleNames() const { return titleNames_; }   // host → name pieces

    // A visit's weight at build time now: halved every 14 days of age, 1 at or after now.
    static double decayedWeight(double time, double now);

    // Ranking.

    struct UsageScore {
        double score = 0;
        QStringList reasons;
    };
    // A profile's use of a set of hosts: recent visits, engagement, typed entries, media, all visits.
    UsageScore usageScore(const ProfilePtr& profile, const QSet<QString>& hosts) const;

    // The reason for a saved password on the site, with when it was last used; none without one.
    std::optional<QString> savedLogin(const ProfilePtr& profile, const QString& site) const;

    // Every profile with something to do with the site, scored and in their final order. With a
    // link (url) the path leader is lifted; with a typed query each gets its best address.
    QList<Candidate> candidates(const QString& site, const QSet<QString>& hosts, const QString& query,
                                const std::optional<QString>& url, const OpenMap& open) const;

    struct PathLead {
        ProfilePtr profile;
        QString prefix;   // "docs.site/team/alpha"
        qint64 visits = 0;
        qint64 total = 0;
        bool clear = false;
    };
    // The profile that dominates the deepest path prefix of the link, if one does.
    std::optional<PathLead> pathLeader(const QString& address, const QSet<QString>& hosts,
                                       const QList<Candidate>& among) const;

    // The address to offer in a profile for a site: what it typed, its main origin, or the host
    // that all profiles visited most.
    QString bestURL(const ProfilePtr& profile, const QSet<QString>& hosts, const QString& query) const;

    // Which profile should open a link, and how clear that is.
    Service forURL(const QString& link, const OpenMap& open) const;

    // Queries.

    struct Match {
        QSet<QString> hosts;   // the site's hosts the match concerns
        double strength = 0;   // above 0, at most 1
        QString how;           // "you type “…”", "domain", "host name", "page titles"
    };
    // The sites a typed query may mean, each with its strongest match.
    QHash<QString, Match> matches(const QString& query) const;

    // Sites for typed text, each with its ranked profiles, best first.
    QList<Service> search(const QString& query, const OpenMap& open) const;

    // Page search, passed through to the page index (nothing without one).
    PageResults pages(const QString& query, int limit, const std::optional<QString>& except) const;
    bool hasPages() const { return pageIndex_ != nullptr; }
    struct PageStats {
        qint64 pages = 0;
        qint64 words = 0;
        double seconds = 0;
    };
    std::optional<PageStats> pageStats() const;

    QSet<QString> visitedSites() const;
    QSet<QString> hosts(const QString& site) const;

    // The newest distinct https pages visited on these hosts, in any profile.
    QStringList recentPages(const QSet<QString>& hosts, int limit) const;

    struct TopSite {
        QString site;
        QString url;
        qint64 visits = 0;   // decayed: a visit 14 days old counts one half
    };
    QList<TopSite> topSites(const ProfilePtr& profile, int limit) const;

    // One profile's share of the build that its facts alone give, whatever the moment of the
    // build: made as soon as the profile is loaded, while the others still load. Only the index
    // looks inside.
    struct FactTables;

    // What a profile's best address for a site is chosen from, by host: worked out once at the
    // build rather than from every visit on each keystroke of a search. Only the index looks inside.
    struct HostOrigins {
        QHash<QString, double> engagement;   // origin → engagement
        QHash<QString, qint64> visits;       // origin → visits on the host
    };

private:
    // Facts, what they alone give, and the moment they are judged at, read once loading has finished.
    struct Loaded {
        PerProfile<FactsPtr> facts;
        PerProfile<std::shared_ptr<FactTables>> early;
        double now = 0;
    };
    static Loaded load(const std::vector<BrowserPtr>& browsers, bool pages, const QList<TakenBack>& takenBack);
    Index(std::vector<BrowserPtr> browsers, Loaded loaded, bool pages, const QList<TakenBack>& takenBack);
    // The designated construction with the fact tables made so far; it makes the missing ones.
    Index(std::vector<BrowserPtr> browsers, PerProfile<FactsPtr> facts, PerProfile<std::shared_ptr<FactTables>> early,
          double now, bool ownsBrowsers, bool pages, const QList<TakenBack>& takenBack, int threads);

    // Where typing this host really leads: the host most of its redirects end on, when they
    // outnumber its own visits.
    QString landingHost(const QString& host) const;

    // What a search reads of the sites and typed entries, worked out once at the build rather than
    // on each keystroke: the sites in plain order, each with its first label normalised and its
    // hosts in plain order with the normalised labels before the site; and the typed entries
    // that can match at all, in profile order.
    struct SearchHost {
        QString host;
        QStringList pieces;   // normalised, "www" left out
    };
    struct SearchSite {
        QString site;
        QString label;
        qsizetype labelLength = 0;
        std::vector<SearchHost> hosts;
    };
    struct SearchTyped {
        QString text;
        QString normal;
        qsizetype length = 0;
        QString host;
    };
    void buildSearch() const;

    std::vector<BrowserPtr> browsers_;
    std::vector<ProfilePtr> profiles_;
    double builtAt_ = 0;
    PerProfile<FactsPtr> facts_;
    std::shared_ptr<const Logins> logins_;
    PerProfile<QStringList> unreadable_;
    PerProfile<double> historyStopped_;
    PerProfile<qint64> fromTabs_;
    PerProfile<Usage> usage_;
    std::shared_ptr<const PageIndex> pageIndex_;
    QHash<QString, QSet<QString>> appsAllowed_;
    QHash<QString, QHash<QString, qint64>> landing_;
    QHash<QString, qint64> arrivals_;
    PerProfile<QHash<QString, double>> visits_;
    PerProfile<QHash<QString, qint64>> ever_;
    PerProfile<QHash<QString, qint64>> paths_;
    PerProfile<QHash<QString, double>> recentPaths_;
    PerProfile<QHash<QString, double>> recentHosts_;
    PerProfile<QSet<QString>> pathHosts_;
    QHash<QString, QSet<QString>> hostsOf_;
    QHash<QString, QSet<QString>> titleNames_;
    PerProfile<QHash<QString, HostOrigins>> hostOrigins_;
    // What usageScore adds up, each entry's host worked out once by the build rather than at
    // every ranking, in the order of the facts: engagement and media plays by their key's host,
    // typed hits (searches left out) by the host they land on.
    struct HostAmount {
        QString host;
        double amount = 0;
    };
    struct UsageEntries {
        std::vector<HostAmount> engagement;
        std::vector<HostAmount> media;
        std::vector<HostAmount> typed;
    };
    UsageEntries usageEntries(const Facts& facts) const;
    PerProfile<UsageEntries> usageEntries_;
    // Made by the first search (or prepareSearch), not by the build: a refresh pays nothing
    // for a search nobody makes.
    mutable std::once_flag searchPrepared_;
    mutable std::vector<SearchSite> searchSites_;
    mutable std::vector<SearchTyped> searchTyped_;
    bool ownsBrowsers_ = false;
};

// The path key a pick is learned under: up to six lower-cased path segments, "" without a path.
QString learnedPath(const QString& link);

// How well a learned path fits a link's path: shared leading segments, and a weight from them.
struct PathRelevance {
    double weight = 1;
    int shared = 0;
    bool operator==(const PathRelevance&) const = default;
};
PathRelevance pathRelevance(const std::optional<QString>& learned, const QString& link);
