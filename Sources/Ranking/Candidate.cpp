/*
 * Orders scored candidates and settles near ties for the first place by which profiles are open.
 * lifted() builds on the same notion of nearness, raising a candidate far enough that rivals from
 * other profiles no longer count as tied.
 */
#include "Ranking/Candidate.h"

#include <algorithm>

namespace {

constexpr double nearFactor = 1 - tieMargin;
constexpr double nearGap = 1.0;
// The rank of a profile that is not open: behind every open one.
constexpr int notOpen = 9;

}

bool isNear(double score, double top) {
    // Either test is enough: the ratio widens with the score, while the fixed gap serves small
    // scores.
    return score >= nearFactor * top || top - score < nearGap;
}

Candidate Candidate::lifted(const QList<Candidate>& over) const {
    std::optional<double> best;
    for (const Candidate& other : over) {
        if (other.profile != profile)
            best = best ? std::max(*best, other.score) : other.score;
    }
    // Inverts both tests of isNear(). With a factor of 0.9 and a best rival of 9, the lift is 10 +
    // 1.01 = 11.01: the ratio then asks for 9.909 and the gap is 2.01, so the rival fails both.
    const double lift = best ? *best / nearFactor + nearGap + 0.01 : 1.01;
    Candidate raised = *this;
    raised.score = std::max(score, lift);
    raised.pathLead = true;
    return raised;
}

QList<Candidate> breakTies(QList<Candidate> list, const OpenMap& open) {
    std::stable_sort(list.begin(), list.end(),
                     [](const Candidate& a, const Candidate& b) { return a.score > b.score; });
    if (list.isEmpty())
        return list;
    const double top = list.front().score;
    qsizetype near = 0;
    // Sorted scores make the near ones a prefix, each measured against the top rather than its
    // neighbour.
    while (near < list.size() && isNear(list[near].score, top))
        ++near;
    const auto rank = [&](const Candidate& candidate) {
        const auto found = open.find(candidate.profile);
        return found == open.end() ? notOpen : found->second;
    };
    if (near >= 2) {
        for (qsizetype i = 0; i < near; ++i) {
            if (open.count(list[i].profile))
                list[i].reasons.append(openNowReason);
        }
    }
    // Only the prefix is reordered: lower open rank first, then higher score.
    std::stable_sort(list.begin(), list.begin() + near, [&](const Candidate& a, const Candidate& b) {
        const int ra = rank(a), rb = rank(b);
        return ra != rb ? ra < rb : a.score > b.score;
    });
    return list;
}
