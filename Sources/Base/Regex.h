#pragma once

#include <QString>
#include <QStringView>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

struct URegularExpression;

// The moment a bounded search must give up, on the monotonic clock.
using Deadline = std::chrono::steady_clock::time_point;

// Thrown by the bounded searches when their deadline passes first.
struct TimeUp {};

// A compiled regular expression in ICU syntax, the syntax the published rule lists are written
// for. Compiled once and shared read-only; every match works on a clone of its own, so any
// number of threads may match at once.
class Regex {
public:
    // A piece of the searched text, in UTF-16 positions.
    struct Span {
        qsizetype start = 0;
        qsizetype length = 0;
        bool operator==(const Span&) const = default;
    };
    struct Match {
        Span whole;
        std::optional<Span> firstGroup;   // when the expression has one and it took part
    };

    static std::optional<Regex> compile(const QString& pattern, bool caseInsensitive = false);

    // Whether the expression matches anywhere in text. A match that runs away (catastrophic
    // backtracking on a crafted list) is abandoned and counts as no match.
    bool contains(QStringView text) const;

    // The first match in the whole text, or nothing. The deadline is checked inside ICU's
    // progress call-backs, so one runaway expression cannot overrun it. Throws TimeUp when the
    // deadline passed during the search, or when nothing matched and it has passed by the end.
    std::optional<Match> firstMatch(QStringView text, Deadline deadline) const;

    // Every match, left to right and not overlapping. Throws TimeUp when the deadline passes
    // before the last one is found.
    std::vector<Span> matches(QStringView text, Deadline deadline) const;

    const QString& pattern() const { return pattern_; }

private:
    struct Shared;
    class Lease;

    Regex(QString pattern, std::shared_ptr<Shared> shared) : pattern_(std::move(pattern)), shared_(std::move(shared)) {}

    QString pattern_;
    std::shared_ptr<Shared> shared_;
};
