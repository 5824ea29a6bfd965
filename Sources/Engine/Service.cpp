/*
 * Weighs a service's candidate profiles against each other. unsure() measures scores against the
 * front candidate, so it counts on the best one being first. boosted() leaves this object alone:
 * it rescales a copy of the list, settles which path lead survives, and returns a new Service
 * ordered by breakTies.
 */
#include "Service.h"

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

Service Service::boosted(const LearnedFor& learned, const OpenMap& open, const std::optional<ProfilePtr>& pathPick) const {
    // A learned factor below this takes the path lead away.
    constexpr double keepsLead = 0.75;
    QList<Candidate> list;
    for (const Candidate& candidate : candidates) {
        const Learned taught = learned(candidate.profile);
        Candidate next = candidate;
        next.score = candidate.score * taught.factor;
        next.reasons.removeAll(openNowReason);
        if (taught.reason)
            next.reasons.append(*taught.reason);
        // A factor of exactly 0.75 keeps the lead; 0.7 loses it.
        next.pathLead = candidate.pathLead && taught.factor >= keepsLead;
        list.append(next);
    }
    // One leader other than pathPick costs every candidate its lead, so the loop below then lifts
    // nobody.
    if (pathPick && std::any_of(list.begin(), list.end(), [&](const Candidate& c) { return c.pathLead && c.profile != *pathPick; })) {
        for (Candidate& candidate : list)
            candidate.pathLead = false;
    }
    for (Candidate& candidate : list) {
        if (candidate.pathLead) {
            candidate = candidate.lifted(list);
            break;
        }
    }
    return Service{site, hosts, match, how, breakTies(list, open)};
}
