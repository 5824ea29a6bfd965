#pragma once

#include "Ranking/Candidate.h"

#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <variant>

// The ranking result for one site.
struct Service {
    // What the user taught the system about a profile: a factor and perhaps a reason.
    struct Learned {
        double factor = 1;
        std::optional<QString> reason;
    };
    using LearnedFor = std::function<Learned(const ProfilePtr&)>;

    QString site;
    QSet<QString> hosts;
    double match = 1.0;            // 1 for a link; the match strength for a typed query
    QString how;                   // "link", or how a typed query matched
    QList<Candidate> candidates;   // best first

    // Whether the top of the list is too close to call, so that the user should be asked.
    bool unsure() const;

    // The candidates re-ranked with the learned factors and the profile of a learned path rule.
    Service boosted(const LearnedFor& learned, const OpenMap& open, const std::optional<ProfilePtr>& pathPick) const;

    // For a link clicked inside a profile: move it to the top candidate, or let it stay, with a
    // reason for the extension and, when moving was a near thing, the candidate it came close to.
    struct Move {
        Candidate candidate;
    };
    struct Stay {
        QString reason;
        std::optional<Candidate> instead;
    };
    using Decision = std::variant<Move, Stay>;

    // Whether another profile is clearly better for the link than from, the one it is in.
    // With followPath a clear leader of the link's path wins over a close second.
    Decision decide(const ProfilePtr& from, bool followPath) const;
    std::optional<Candidate> moveTarget(const ProfilePtr& from, bool followPath) const;
};
