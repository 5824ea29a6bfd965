/*
 * Turns the list of picks into per-site summaries, a score factor with its reason, and a clear
 * owner for part of a site. learn and forget build a changed copy of learned_ and hand it to
 * setLearned; the other Prefs methods here read the list and work out their answers afresh at each
 * call, so no derived figure has to be kept in step with it. learnedBoost and pathPick weigh picks
 * by age through decayed, so their answers shift with time even when the list does not.
 * learnedSites counts picks whatever their age, and LearnedSite::steady relies on the order it
 * sorts them into.
 */
#include "Store/Prefs.h"

#include "Base/Text.h"
#include "Platform/Clock.h"
#include "Ranking/Index.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace {

constexpr double halfLife = 5184000;   // 60 days

// How much a pick still counts: 1 now, 0.5 after 60 days. A pick dated after now (another
// computer's clock, an imported file) counts as made now, so that no weight grows without bound;
// a pick whose numbers are not finite counts for nothing.
double decayed(double time, double now) {
    // Without this a NaN or +infinite time would pass through std::max as age 0 and count in full.
    if (!std::isfinite(time))
        return 0;
    // A pick 120 days old: 10368000 / 5184000 = 2 half-lives, so 0.25.
    return std::exp2(-std::max(0.0, now - time) / halfLife);
}

// Zero in place of NaN or infinity keeps one bad pick from spoiling the whole sum it is added to.
double weightOf(const Learned& pick) {
    return std::isfinite(pick.weight) ? pick.weight : 0;
}

}

// The one profile picked for the site: at least two picks, no undo, and no pick of another
// profile. Others may have undos. Needs picks in the order of learnedSites, best first.
std::optional<QString> LearnedSite::steady() const {
    if (picks.isEmpty() || picks.front().picks < 2 || picks.front().undos != 0)
        return std::nullopt;
    for (qsizetype i = 1; i < picks.size(); ++i) {
        if (picks[i].picks != 0)
            return std::nullopt;
    }
    return picks.front().profile;
}

void Prefs::learn(const QString& site, const std::optional<QString>& source, const Profile& profile, double weight,
                  const std::optional<QString>& link) {
    // Links without a host (file links) share the empty site; a pick there says nothing of a site.
    if (site.isEmpty())
        return;
    QList<Learned> list = learned_;
    list.append(Learned{site, source, profile.key(), weight, Clock::now(),
                        link ? std::optional(learnedPath(*link)) : std::nullopt});
    // New picks are appended, so the surplus at the front is the oldest.
    if (list.size() > Learned::keepAtMost)
        list.remove(0, list.size() - Learned::keepAtMost);
    setLearned(list);
}

// Undos go with the picks, for all profiles; setLearned is called even when nothing matched.
void Prefs::forget(const QString& site) {
    QList<Learned> list;
    for (const Learned& pick : learned_) {
        if (pick.site != site)
            list.append(pick);
    }
    setLearned(list);
}

QList<LearnedSite> Prefs::learnedSites() const {
    struct Site {
        LearnedSite summary;
        QHash<QString, qsizetype> profiles;   // key → index in summary.picks
    };
    std::vector<Site> sites;
    // Holds indices, not pointers, because sites moves its elements as it grows.
    QHash<QString, std::size_t> bySite;
    for (const Learned& pick : learned_) {
        auto found = bySite.constFind(pick.site);
        if (found == bySite.constEnd()) {
            // The size before push_back is the index the new element gets.
            found = bySite.insert(pick.site, sites.size());
            Site fresh;
            fresh.summary.site = pick.site;
            fresh.summary.last = pick.time;
            sites.push_back(std::move(fresh));
        }
        Site& site = sites[*found];
        site.summary.last = std::max(site.summary.last, pick.time);
        if (pick.source && !site.summary.apps.contains(*pick.source))
            site.summary.apps.append(*pick.source);
        auto index = site.profiles.constFind(pick.profile);
        if (index == site.profiles.constEnd()) {
            index = site.profiles.insert(pick.profile, site.summary.picks.size());
            site.summary.picks.append(LearnedSite::Pick{pick.profile, 0, 0, pick.time});
        }
        LearnedSite::Pick& entry = site.summary.picks[*index];
        // A pick of weight 0 counts as neither, yet still gives the profile an entry and moves the
        // dates.
        if (pick.weight > 0)
            ++entry.picks;
        else if (pick.weight < 0)
            ++entry.undos;
        entry.last = std::max(entry.last, pick.time);
    }
    QList<LearnedSite> result;
    result.reserve(qsizetype(sites.size()));
    for (Site& site : sites) {
        LearnedSite& summary = site.summary;
        // Best net count first: 3 picks with 1 undo equal 2 picks with none, and then the later
        // date wins. The indices in site.profiles no longer fit after this.
        std::stable_sort(summary.picks.begin(), summary.picks.end(),
                         [](const LearnedSite::Pick& a, const LearnedSite::Pick& b) {
                             const int netA = a.picks - a.undos;
                             const int netB = b.picks - b.undos;
                             return netA != netB ? netA > netB : a.last > b.last;
                         });
        std::sort(summary.apps.begin(), summary.apps.end(),
                  [](const QString& a, const QString& b) { return Text::plainLess(a, b); });
        result.append(std::move(summary));
    }
    // Equal times leave the order open; the site's name settles it, so a list never reshuffles.
    std::sort(result.begin(), result.end(), [](const LearnedSite& a, const LearnedSite& b) {
        return a.last != b.last ? a.last > b.last : Text::plainLess(a.site, b.site);
    });
    return result;
}

Service::Learned Prefs::learnedBoost(const Profile& profile, const QString& site, const std::optional<QString>& source,
                                     const std::optional<QString>& link) const {
    const double now = Clock::now();
    const QString key = profile.key();
    // Worked out for the first pick that needs it: most links have none of their site.
    std::optional<QString> linkPath;
    const auto path = [&]() -> const QString& {
        if (!linkPath)
            linkPath = link ? learnedPath(*link) : QString();
        return *linkPath;
    };

    struct Mine {
        double weight;
        PathRelevance relevance;
    };
    std::vector<Mine> mine;
    double score = 0;
    int positives = 0;
    for (const Learned& pick : learned_) {
        if (pick.site != site || pick.profile != key)
            continue;
        const PathRelevance relevance = pathRelevance(pick.path, path());
        score += weightOf(pick) * decayed(pick.time, now) * relevance.weight;
        mine.push_back({weightOf(pick), relevance});
        if (pick.weight > 0)
            ++positives;
    }
    Service::Learned result;
    // A score of 1 gives 1.4; the clamp bounds this part to 0.2 and 2.2, and std::max keeps
    // rounding from slipping below 0.2.
    result.factor = std::max(0.2, 1 + 0.4 * std::clamp(score, -2.0, 3.0));

    // How deep into the link's path the picks that agree with the score reach.
    std::optional<int> depth;
    for (const Mine& pick : mine) {
        const bool agrees = score > 0 ? pick.weight > 0 : pick.weight <= 0;
        if (agrees)
            depth = std::max(depth.value_or(0), pick.relevance.shared);
    }
    QString place = site;
    // With depth 2, a path of docs/api/intro on example.com shows as example.com/docs/api.
    if (depth && *depth >= 1)
        place += u'/' + path().split(u'/', Qt::SkipEmptyParts).mid(0, *depth).join(u'/');

    // Between -0.5 and 0.5 the factor still moves (0.8 to 1.2) but no reason is given. The count
    // covers the whole site, so it is shown only when no path is named.
    if (score >= 0.5) {
        result.reason = depth.value_or(0) == 0 && positives >= 2
            ? tr("you picked it for %1 %2×").arg(place, QString::number(positives))
            : tr("you picked it for %1").arg(place);
    } else if (score <= -0.5) {
        result.reason = tr("you undid it for %1").arg(place);
    }

    // Habits of the source app, taken over all sites. Undos are left out, and a pick's weight
    // matters only by its sign.
    if (source) {
        double total = 0;
        double here = 0;
        for (const Learned& pick : learned_) {
            if (pick.source != source || !(pick.weight > 0))
                continue;
            const double weight = decayed(pick.time, now);
            total += weight;
            if (pick.profile == key)
                here += weight;
        }
        // Two picks a day old sum to about 1.98 and are not enough. The bound also keeps the
        // division from meeting zero.
        if (total >= 2) {
            const double share = here / total;
            // With 3 of 4 here the share is 0.75 and the factor grows by 1.375; at most 1.5, hence
            // 2.2 × 1.5 = 3.3 overall. A reason from the site itself takes precedence.
            result.factor *= 1 + 0.5 * share;
            if (share >= 0.6 && !result.reason)
                result.reason = tr("you open %1 links here").arg(*source);
        }
    }
    return result;
}

std::optional<ProfilePtr> Prefs::pathPick(const QString& site, const QString& link,
                                          const std::vector<ProfilePtr>& among) const {
    // Worked out at the first pick of the site with a path: most links have none.
    std::optional<QString> path;
    const double now = Clock::now();
    QHash<QString, double> sums;
    for (const Learned& pick : learned_) {
        if (pick.site != site || !pick.path)
            continue;
        if (!path)
            path = learnedPath(link);
        // A link without a path shares no segment with any pick, so the rest need not be looked
        // at.
        if (path->isEmpty())
            return std::nullopt;
        if (pathRelevance(pick.path, *path).shared <= 0)
            continue;
        // Undos have negative weight and lower the sum. The depth of the match does not count
        // here, unlike in learnedBoost.
        sums[pick.profile] += weightOf(pick) * decayed(pick.time, now);
    }
    // Points at a key inside sums, which must not change from here on.
    const QString* best = nullptr;
    double bestSum = 0;
    bool tie = false;
    for (auto entry = sums.cbegin(); entry != sums.cend(); ++entry) {
        const double sum = *entry;
        if (!best || sum > bestSum) {
            best = &entry.key();
            bestSum = sum;
            // A higher sum ends an earlier tie: 0.8, 0.8, 1.0 has a clear winner, in whatever
            // order the hash gives them.
            tie = false;
        } else if (sum == bestSum) {
            tie = true;
        }
    }
    if (!best || tie || !(bestSum >= 0.5))
        return std::nullopt;
    // When the winner is not among the given profiles, the runner-up is not tried.
    for (const ProfilePtr& profile : among) {
        if (profile->key() == *best)
            return profile;
    }
    return std::nullopt;
}
