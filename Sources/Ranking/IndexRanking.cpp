/*
 * Scores the profiles for a site or a link and picks the address each would open. candidates() is
 * the centre: for each profile it joins usage, login evidence and saved passwords into one score,
 * then, when a link is given, lets pathLeader() raise the profile that uses that path most.
 * forURL() enters it with a link, and a text search enters it without one, in which case bestURL()
 * chooses the address. The per-profile tables are mostly read with at(), which throws for a
 * missing key, so they must be filled for every ranked profile beforehand.
 */
#include "Ranking/Index.h"

#include "Base/Sites.h"
#include "Base/Text.h"
#include "Platform/Clock.h"
#include "Ranking/AddressKeys.h"

#include <QCoreApplication>

#include <cmath>

namespace {

// A factor on the whole score in candidates(), so it scales usage too. The 1 after the switch is
// neutral and is reached only by a value outside the listed ones.
double boost(LoginStatus status) {
    switch (status) {
    case LoginStatus::signedIn:
        return 2.0;
    case LoginStatus::signedInBefore:
        return 1.3;
    case LoginStatus::signedOut:
        return 0.25;
    }
    return 1;
}

QString number(double value) {
    return QString::number(qint64(std::round(value)));
}

// The host of a key that names an origin or an address; nothing when it has none.
std::optional<QString> keyHost(const QString& key) {
    return hostOf(key);
}

}

QString Index::landingHost(const QString& host) const {
    const auto targets = landing_.constFind(host);
    if (targets == landing_.constEnd() || targets->isEmpty())
        return host;
    QString best;
    qint64 count = -1;
    for (auto it = targets->begin(); it != targets->end(); ++it) {
        // The count starts at -1 so that the first target is taken even with a count of 0. Equal
        // counts go to the smaller name, since the hash has no fixed order.
        if (it.value() > count || (it.value() == count && Text::plainLess(it.key(), best))) {
            best = it.key();
            count = it.value();
        }
    }
    const auto own = arrivals_.constFind(host);
    // The host gives way only if its best target has strictly more than its own arrivals: 5
    // against 3 moves, 5 against 5 stays. Without an arrivals entry, any positive count is enough.
    // The target is not looked up in turn, so a chain of hosts is followed for one step only.
    const bool moved = own != arrivals_.constEnd() ? *own < count : count > 0;
    return moved ? best : host;
}

// Resolves keys and addresses to hosts ahead of time, so usageScore() only has to compare host
// names. Typed entries are moved to their landing host, while engagement and media stay under the
// host they were recorded for.
Index::UsageEntries Index::usageEntries(const Facts& facts) const {
    UsageEntries entries;
    for (auto it = facts.engagement.begin(); it != facts.engagement.end(); ++it) {
        if (const auto host = keyHost(it.key()))
            entries.engagement.push_back({*host, it.value()});
    }
    for (auto it = facts.media.begin(); it != facts.media.end(); ++it) {
        if (const auto host = keyHost(it.key()))
            entries.media.push_back({*host, double(it.value())});
    }
    for (const Typed& entry : facts.typed) {
        // Typing that only led to a search for the typed text says nothing about the site.
        if (!isSearch(entry.url, entry.text))
            entries.typed.push_back({landingHost(hostOf(entry.url).value_or(QString())), double(entry.hits)});
    }
    return entries;
}

Index::UsageScore Index::usageScore(const ProfilePtr& profile, const QSet<QString>& hosts) const {
    const UsageEntries& entries = usageEntries_.at(profile);
    const auto& weights = visits_.at(profile);
    const auto& counts = ever_.at(profile);
    double recent = 0;
    double ever = 0;
    for (const QString& host : hosts) {
        recent += weights.value(host);
        ever += double(counts.value(host));
    }
    const auto sum = [&hosts](const std::vector<HostAmount>& amounts) {
        double total = 0;
        for (const HostAmount& each : amounts) {
            if (hosts.contains(each.host))
                total += each.amount;
        }
        return total;
    };
    const double activity = sum(entries.engagement);
    const double media = sum(entries.media);
    const double typed = sum(entries.typed);

    UsageScore result;
    // Recent visits count in full, while the logarithms flatten typing, media and old visits and
    // add nothing at zero. With recent 4, activity 20, typed 3, no media and ever 100 the score is
    // 4 + 2 + 1.39 + 0 + 0.46, about 7.85.
    result.score = recent + activity / 10 + std::log(1 + typed) + std::log(1 + media) + 0.1 * std::log(1 + ever);
    // From 0.5 upwards the rounded number shows at least 1. Below that the reason falls back to
    // the count of all visits, and with neither there is no visit reason, which candidates() takes
    // into account when it chooses a status.
    if (recent >= 0.5)
        result.reasons.append(QCoreApplication::translate("Ranking", "%1 recent visits").arg(number(recent)));
    else if (ever >= 1)
        result.reasons.append(QCoreApplication::translate("Ranking", "%1 visits, none recent").arg(number(ever)));
    if (activity >= 1)
        result.reasons.append(QCoreApplication::translate("Ranking", "activity score %1").arg(number(activity)));
    if (typed > 0)
        result.reasons.append(QCoreApplication::translate("Ranking", "you typed it %1×").arg(number(typed)));
    if (media > 0)
        result.reasons.append(QCoreApplication::translate("Ranking", "you played media %1×").arg(number(media)));
    return result;
}

std::optional<QString> Index::savedLogin(const ProfilePtr& profile, const QString& site) const {
    std::optional<double> latest;
    for (const SavedLogin& login : facts_.at(profile)->savedLogins) {
        if (siteOf(login.host) == site)
            latest = latest ? std::max(*latest, login.time) : login.time;
    }
    if (!latest)
        return std::nullopt;
    // Written as a negation so that NaN lands here as well as zero and negative times: the
    // password is known, its last use is not.
    if (!(*latest > 0))
        return QCoreApplication::translate("Ranking", "password saved");
    const double days = (Clock::now() - *latest) / 86400;
    // The negation also catches a time in the future, which gives negative days. A day here is 24
    // hours back from now, not a calendar date.
    if (!(days >= 1))
        return QCoreApplication::translate("Ranking", "password saved, last used today");
    if (days < 2)
        return QCoreApplication::translate("Ranking", "password saved, last used yesterday");
    if (days < 60)
        return QCoreApplication::translate("Ranking", "password saved, last used %1 days ago")
            .arg(QString::number(qint64(std::floor(days))));
    // Months are 30 whole days: 75.5 days becomes 75 and then 2 months. The branch starts at 60
    // days, so the number is at least 2.
    return QCoreApplication::translate("Ranking", "password saved, last used %1 months ago")
        .arg(QString::number(qint64(std::floor(std::floor(days) / 30))));
}

QList<Candidate> Index::candidates(const QString& site, const QSet<QString>& hosts, const QString& query,
                                   const std::optional<QString>& url, const OpenMap& open) const {
    QList<Candidate> list;
    for (const ProfilePtr& profile : profiles_) {
        const UsageScore use = usageScore(profile, hosts);
        Logins::Evidence evidence = logins_->evidence(profile, site);
        const auto saved = savedLogin(profile, site);
        // With a usage score of 8, signed in gives (1 + 8) × 2 = 18, signed in before 11.7, no
        // evidence 9 and signed out 8 × 0.25 = 2. A base of 0 means a signed-out profile without
        // usage scores nothing.
        double base = 1, factor = 1;
        if (evidence.status) {
            base = *evidence.status == LoginStatus::signedOut ? 0 : 1;
            factor = boost(*evidence.status);
        }
        double score = (base + use.score) * factor;
        if (saved) {
            evidence.reasons.append(*saved);
            // An empty status also differs from signedIn, so a saved password raises profiles
            // without login evidence too.
            if (evidence.status != LoginStatus::signedIn)
                score *= 1.25;
        }
        // The first case that holds names the status, and a profile with no evidence, usage or
        // password is left out. Code further down compares these texts, such as "signed out" and
        // "signed in", so they must change together with what rawValue() returns.
        QString status;
        if (evidence.status)
            status = rawValue(*evidence.status);
        else if (use.score >= 0.5)
            status = QStringLiteral("used");
        else if (!use.reasons.isEmpty())
            status = QStringLiteral("used before");
        else if (saved)
            status = QStringLiteral("password saved");
        else
            continue;
        const QString address = url ? *url : bestURL(profile, hosts, query);
        list.append(Candidate{profile, score, use.score, status, address, evidence.reasons + use.reasons, false});
    }

    if (url) {
        QList<Candidate> among;
        for (const Candidate& candidate : list) {
            if (candidate.status != u"signed out")
                among.append(candidate);
        }
        if (const auto lead = pathLeader(*url, hosts, among)) {
            // The lead is looked up by profile because among holds copies, and the change has to
            // reach the entry in list.
            const auto found =
                std::find_if(list.begin(), list.end(), [&](const Candidate& c) { return c.profile == lead->profile; });
            if (found != list.end()) {
                const QString uses =
                    QCoreApplication::translate("Ranking", "uses %1 most (%2 of %3 visits)")
                        .arg(lead->prefix, QString::number(lead->visits), QString::number(lead->total));
                // A clear lead is replaced by what lifted() makes of it against the whole list,
                // while a weaker one only has its score doubled and may still stay behind another
                // profile.
                if (lead->clear) {
                    *found = found->lifted(list);
                    found->reasons.append(uses);
                } else {
                    found->score *= 2;
                    found->pathLead = false;
                    found->reasons.append(
                        lead->visits == lead->total
                            ? QCoreApplication::translate("Ranking", "the only one that uses %1").arg(lead->prefix)
                            : uses);
                }
            }
        }
    }
    return breakTies(list, open);
}

// Finds the profile that uses the link's path most, or nothing when fewer than two candidates
// compete or none has paths on the link's host. It compares recent weights key by key and then
// checks the winner against the logins and scores of the others.
std::optional<Index::PathLead> Index::pathLeader(const QString& address, const QSet<QString>& hosts,
                                                 const QList<Candidate>& among) const {
    if (among.size() < 2)
        return std::nullopt;
    const auto linkHost = hostOf(address);
    if (!linkHost)
        return std::nullopt;
    const QString& h = *linkHost;
    const QString bare = h.startsWith(u"www.") ? h.mid(4) : h;
    QSet<QString> siteSet = hosts;
    siteSet.insert(h);
    QStringList linkHosts;
    for (const QString& host : siteSet) {
        if (host == bare || host == QStringLiteral("www.") + bare)
            linkHosts.append(host);
    }
    // The set has no fixed order, and sums of doubles can depend on the order of adding, so the
    // hosts are sorted to give the same weights each time.
    std::sort(linkHosts.begin(), linkHosts.end());

    // Tables are read in place: a link is ranked many times a minute, and copies cost.
    static const QSet<QString> noHosts;
    const auto pathHostsOf = [&](const ProfilePtr& profile) -> const QSet<QString>& {
        const auto found = pathHosts_.find(profile);
        return found == pathHosts_.end() ? noHosts : found->second;
    };
    QList<Candidate> pathProfiles, outsiders;
    bool newcomer = false;
    for (const Candidate& candidate : among) {
        const QSet<QString>& own = pathHostsOf(candidate.profile);
        const bool onLink =
            std::any_of(linkHosts.begin(), linkHosts.end(), [&](const QString& host) { return own.contains(host); });
        (onLink ? pathProfiles : outsiders).append(candidate);
        // A candidate with no paths on any host of the site is a newcomer. One of them is enough
        // to rule out a sole visitor below.
        if (!own.intersects(siteSet))
            newcomer = true;
    }
    if (pathProfiles.isEmpty())
        return std::nullopt;

    // Returns a reference to the profile's table, or to a static empty one that outlives the call.
    // Without the explicit reference in the return type each lookup would copy a whole table.
    const auto table = [](const auto& map, const ProfilePtr& profile) -> const auto& {
        using Table = typename std::decay_t<decltype(map)>::mapped_type;
        static const Table none;
        const auto found = map.find(profile);
        return found == map.end() ? none : found->second;
    };
    QHash<const Profile*, double> siteWeight;
    double siteTotal = 0;
    for (const Candidate& candidate : pathProfiles) {
        const auto& recent = table(recentHosts_, candidate.profile);
        double weight = 0;
        for (const QString& host : linkHosts)
            weight += recent.value(host);
        siteWeight.insert(candidate.profile.get(), weight);
        siteTotal += weight;
    }

    std::optional<PathLead> clearLead, unclearLead, soleVisitor;
    QStringList keys;
    for (const QString& key : pathKeys(address, h)) {
        // The path is put behind both the bare and the www host, so visits under either spelling
        // count together.
        const QString path = key.mid(h.size());
        keys.clear();
        for (const QString& host : linkHosts)
            keys.append(host + path);
        struct Standing {
            const Candidate* candidate;
            qint64 count;
            double weight;
        };
        std::vector<Standing> standings;
        qint64 total = 0;
        double sum = 0;
        for (const Candidate& candidate : pathProfiles) {
            const auto& counts = table(paths_, candidate.profile);
            const auto& weights = table(recentPaths_, candidate.profile);
            qint64 count = 0;
            double weight = 0;
            for (const QString& each : keys) {
                count += counts.value(each);
                weight += weights.value(each);
            }
            standings.push_back({&candidate, count, weight});
            total += count;
            sum += weight;
        }
        std::stable_sort(standings.begin(), standings.end(),
                         [](const Standing& a, const Standing& b) { return a.weight > b.weight; });
        const Standing& top = standings.front();
        const double w1 = top.weight;
        const double w2 = standings.size() > 1 ? standings[1].weight : 0;
        // The first key without any recent weight ends the search, and leads found for earlier
        // keys stand.
        if (!(w1 > 0))
            break;
        // The profile must stand out on the path more than it does on the hosts as a whole. Path
        // weights 6 to 4 give 1.5: with host weights 10 to 20 the bar is 0.75 and it passes, with
        // 30 to 20 the bar is 2.25 and it fails. The tiny bounds avoid dividing by nearly zero.
        bool share = true;
        const double othersPath = sum - w1;
        if (othersPath >= 1e-9) {
            const double topSite = siteWeight.value(top.candidate->profile.get());
            const double othersSite = siteTotal - topSite;
            share = othersSite >= 1e-9 && w1 / othersPath >= 1.5 * (topSite / othersSite);
        }
        // Standings are ordered by recent weight, but the lead carries the plain visit counts,
        // which candidates() shows in its reason.
        const PathLead lead{top.candidate->profile, bare + path, top.count, total, false};
        // Weights 7 and 3 give a clear lead, as 7 reaches 60% of 10. With 6, 3 and 3 the top one
        // still beats the runner-up by 1.5 but has only half, so the lead is unclear. A later key
        // overwrites an earlier lead of the same kind.
        if (w1 >= 3 && w1 >= 1.5 * w2 && share) {
            (w1 >= 0.6 * sum ? clearLead : unclearLead) = lead;
        } else if (w2 == 0 && !newcomer) {
            soleVisitor = lead;
        }
    }

    const auto rank = [](const QString& status) {
        return status == u"signed in" ? 2 : status == u"signed in before" ? 1 : 0;
    };
    int best = 0;
    for (const Candidate& candidate : among)
        best = std::max(best, rank(candidate.status));
    // A lead counts only if no candidate has a better sign-in state and its score is strictly
    // above that of every candidate without paths on the link's host.
    const auto accepted = [&](const std::optional<PathLead>& lead) {
        if (!lead)
            return false;
        const auto found =
            std::find_if(among.begin(), among.end(), [&](const Candidate& c) { return c.profile == lead->profile; });
        return found != among.end() && rank(found->status) >= best
            && std::all_of(outsiders.begin(), outsiders.end(),
                           [&](const Candidate& o) { return found->score > o.score; });
    };
    if (accepted(clearLead)) {
        PathLead lead = *clearLead;
        lead.clear = true;
        return lead;
    }
    if (accepted(unclearLead))
        return unclearLead;
    // The sole visitor is returned without the checks in accepted(), and is empty when no key
    // produced one.
    return soleVisitor;
}

QString Index::bestURL(const ProfilePtr& profile, const QSet<QString>& hosts, const QString& query) const {
    const Facts& facts = *facts_.at(profile);
    const QString wanted = norm(query);
    const Typed* chosen = nullptr;
    for (const Typed& entry : facts.typed) {
        if (!norm(entry.text).startsWith(wanted) || isSearch(entry.url, entry.text))
            continue;
        if (!hosts.contains(landingHost(hostOf(entry.url).value_or(QString()))))
            continue;
        // Most hits win, then the smaller address. The pointer leads into the profile's facts,
        // which stay in place during the call.
        if (!chosen || entry.hits > chosen->hits
            || (entry.hits == chosen->hits && Text::plainLess(entry.url, chosen->url)))
            chosen = &entry;
    }
    // Typed three times or more: the user's own way into the site.
    if (chosen && chosen->hits >= 3)
        return chosen->url;

    // Engagement first, then a tenth for each visit one by one: the sums come out exactly as
    // adding them visit by visit does, so ties fall the same way.
    QHash<QString, double> origins;
    const QHash<QString, HostOrigins>& byHost = hostOrigins_.at(profile);
    for (const QString& host : hosts) {
        if (const auto found = byHost.constFind(host); found != byHost.constEnd()) {
            for (auto it = found->engagement.begin(); it != found->engagement.end(); ++it)
                origins[it.key()] += it.value();
        }
    }
    for (const QString& host : hosts) {
        if (const auto found = byHost.constFind(host); found != byHost.constEnd()) {
            for (auto it = found->visits.begin(); it != found->visits.end(); ++it) {
                double& sum = origins[it.key()];
                for (qint64 n = 0; n < it.value(); ++n)
                    sum += 0.1;
            }
        }
    }
    if (!origins.isEmpty()) {
        auto best = origins.constBegin();
        for (auto it = origins.constBegin(); it != origins.constEnd(); ++it) {
            if (it.value() > best.value() || (it.value() == best.value() && Text::plainLess(it.key(), best.key())))
                best = it;
        }
        return best.key() + u'/';
    }

    // Without any origin for this profile, the host with the most visit weight over all profiles
    // is used. The weight starts at -1 so that a host nobody visited can still be taken, and hosts
    // must not be empty or the address would have no host.
    QString top;
    double weight = -1;
    for (const QString& host : hosts) {
        double sum = 0;
        for (const ProfilePtr& each : profiles_)
            sum += visits_.at(each).value(host);
        if (sum > weight || (sum == weight && Text::plainLess(host, top))) {
            top = host;
            weight = sum;
        }
    }
    return QStringLiteral("https://") + top + u'/';
}

Service Index::forURL(const QString& link, const OpenMap& open) const {
    const QString host = hostOf(link).value_or(QString());
    QString site = siteOfHost(host);
    QSet<QString> hosts = hostsOf_.value(site);
    // The set is a copy, so adding the link's host leaves the index unchanged. It lets a host that
    // is new to a known site take part in the ranking.
    if (!host.isEmpty())
        hosts.insert(host);
    QList<Candidate> list;
    if (!host.isEmpty())
        list = candidates(site, hosts, QString(), link, open);
    // With no ranked profile, an open one is offered at score 0: the one with the smallest number
    // in the map, then the smaller label, so the choice does not depend on the map's order.
    if (list.isEmpty() && !open.empty()) {
        const std::pair<const ProfilePtr, int>* pick = nullptr;
        for (const auto& entry : open) {
            if (!pick || entry.second < pick->second
                || (entry.second == pick->second && Text::plainLess(entry.first->label(), pick->first->label())))
                pick = &entry;
        }
        list.append(Candidate{pick->first,
                              0,
                              0,
                              QStringLiteral("open now"),
                              link,
                              {QCoreApplication::translate("Ranking", "no history for this site anywhere")},
                              false});
    }
    // A link that yields no site is listed under its own text, so the result still has a name.
    if (site.isEmpty())
        site = link;
    return Service{site, hosts, 1.0, QStringLiteral("link"), list};
}
