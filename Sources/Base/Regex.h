#pragma once

#include <QString>
#include <QStringView>

#include <memory>
#include <optional>

struct URegularExpression;

// A compiled regular expression in ICU syntax, the syntax the published rule lists are written
// for. Compiled once and shared read-only; every match works on a clone of its own, so any
// number of threads may match at once.
class Regex {
public:
    static std::optional<Regex> compile(const QString& pattern, bool caseInsensitive = false);

    // Whether the expression matches anywhere in text. A match that runs away (catastrophic
    // backtracking on a crafted list) is abandoned and counts as no match.
    bool contains(QStringView text) const;

    const QString& pattern() const { return pattern_; }

private:
    Regex(QString pattern, std::shared_ptr<URegularExpression> compiled)
        : pattern_(std::move(pattern)), compiled_(std::move(compiled)) {}

    QString pattern_;
    std::shared_ptr<URegularExpression> compiled_;
};
