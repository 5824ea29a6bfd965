/*
 * Judges the ranked candidates of one site: whether the top is too close to call, how learned
 * factors change the ranking, and whether a clicked link should change profile. Everything reads
 * the list as best first, so the front is the one to beat. boosted builds a new Service and leaves
 * this one as it was, while moveTarget is decide with the reasons dropped.
 */
#include "Ranking/Service.h"

#include <QCoreApplication>

#include <algorithm>

bool Service::unsure() const {
    if (candidates.size() < 2)
        return false;
    const double top = candidates.front().score;
    int near = 0;
    bool open = false;
    for (const Candidate& candidate : candidates) {
        if (!isNear(candidate.score, top))
            continue;
        ++near;
        open = open || candidate.reasons.contains(openNowReason);
    }
    // An open profile settles a near tie.
    return near >= 2 && !open;
}

Service Service::boosted(const LearnedFor& learned, const OpenMap& open,
                         const std::optional<ProfilePtr>& pathPick) const {
    // A learned factor below this takes the path lead away.
    constexpr double keepsLead = 0.75;
    QList<Candidate> list;
    for (const Candidate& candidate : candidates) {
        const Learned taught = learned(candidate.profile);
        Candidate next = candidate;
        // A score of 10 with factor 0.8 becomes 8 and keeps its path lead; with 0.5 it becomes 5
        // and loses it.
        next.score = candidate.score * taught.factor;
        next.reasons.removeAll(openNowReason);
        if (taught.reason)
            next.reasons.append(*taught.reason);
        next.pathLead = candidate.pathLead && taught.factor >= keepsLead;
        list.append(next);
    }
    // A learned path rule for one profile cancels the lead of another, so that one is neither
    // lifted here nor followed by decide.
    if (pathPick && std::any_of(list.begin(), list.end(), [&](const Candidate& c) {
            return c.pathLead && c.profile != *pathPick;
        })) {
        for (Candidate& candidate : list)
            candidate.pathLead = false;
    }
    // Runs after all scores are reweighted, since lifted compares against the whole list; only the
    // first leader is lifted.
    for (Candidate& candidate : list) {
        if (candidate.pathLead) {
            candidate = candidate.lifted(list);
            break;
        }
    }
    return Service{site, hosts, match, how, breakTies(list, open)};
}

Service::Decision Service::decide(const ProfilePtr& from, bool followPath) const {
    // Written as a negation so that a NaN score also ends here.
    if (candidates.isEmpty() || !(candidates.front().score > 0))
        return Stay{QCoreApplication::translate("Ranking", "no profile has used %1").arg(site), std::nullopt};
    const Candidate& top = candidates.front();
    if (top.profile == from)
        return Stay{QCoreApplication::translate("Ranking", "%1 is where you use %2 most").arg(from->name(), site),
                    std::nullopt};
    // Asking is the picker's job; a link already in some profile is better left there.
    if (unsure())
        return Stay{QCoreApplication::translate("Ranking", "not sure: %1 fits more than one profile").arg(site), top};
    const auto here = std::find_if(candidates.begin(), candidates.end(),
                                   [&](const Candidate& candidate) { return candidate.profile == from; });
    // The current profile is no candidate for this site, so nothing speaks for staying.
    if (here == candidates.end())
        return Move{top};
    // The order matters: being signed in outweighs a path leader, which outweighs a close second.
    if (here->status == QStringLiteral("signed in"))
        return Stay{QCoreApplication::translate("Ranking", "%1 is signed in to %2 too").arg(from->name(), site), top};
    if (followPath && top.pathLead)
        return Move{top};
    // With a top score of 10, a score of 6 stays and exactly 5 moves.
    if (here->score > 0.5 * top.score)
        return Stay{QCoreApplication::translate("Ranking", "%1 uses %2 almost as much as %3")
                        .arg(from->name(), site, top.profile->name()),
                    top};
    return Move{top};
}

std::optional<Candidate> Service::moveTarget(const ProfilePtr& from, bool followPath) const {
    const Decision decision = decide(from, followPath);
    if (const Move* move = std::get_if<Move>(&decision))
        return move->candidate;
    return std::nullopt;
}
