#pragma once

#include "Base/Regex.h"
#include "Links/RuleLiterals.h"

#include <QByteArray>
#include <QList>

#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

// One provider of the link-cleaning rule list, compiled (every expression case-insensitive).
struct Provider {
    explicit Provider(Regex links) : pattern(std::move(links)) {}

    Regex pattern;               // the links it applies to
    QList<Regex> exceptions;     // links it leaves alone
    QList<Regex> redirections;   // first capture group: a wrapped target link
    QList<Regex> raw;            // pieces cut out of the link text
    QList<Regex> params;         // whole parameter names ("^(?:" + rule + ")$")
    // The exceptions and the parameter rules each joined into one alternation, when they join
    // safely: the same answer to "does any match" in one search.
    std::optional<Regex> anyException;
    std::optional<Regex> anyParam;

    // Prepared with the list, so that a link meets only the expressions that may concern it.
    // The literals are numbered in the list's own scan, which every provider of it shares; a
    // provider without one is tried on every link.
    std::shared_ptr<const LiteralScan> scan;
    int position = -1;                                // its place among the providers of scan
    LiteralScan::Needs patternNeeds;                  // what a link needs for the pattern to match it
    bool matchesAll = false;                          // the pattern is ".*", which matches every text
    std::vector<LiteralScan::Needs> exceptionNeeds;   // the same for each exception
    std::unordered_set<std::string> paramNames;       // the lower-case ASCII names params spell out
    QList<Regex> otherParams;                         // the params that spell out no names
    // For each of otherParams, what a lower-case ASCII name needs for it to match.
    std::vector<RuleLiterals::Required> otherParamNeeds;
};

namespace CleanRules {

// The cached copy of the published list, in Paths::cache().
inline constexpr const char* cacheFileName = "clearurls.json";

// What a sane list stays within (today's holds about 200 providers and 1,100 expressions in
// 37 KB); a larger document is refused before anything of it is compiled.
inline constexpr qint64 maxDocumentBytes = 4ll << 20;
inline constexpr qsizetype maxProviders = 2000;
inline constexpr qsizetype maxExpressions = 20000;

// The providers of a rule-list document, in the order their names appear in its text; nothing
// when it is not a rule document (no "providers" object, or one provider that is not an object)
// or is larger than a sane list.
std::optional<QList<Provider>> parse(const QByteArray& bytes);

// The list embedded in the program, parsed once; empty when that copy does not parse.
const QList<Provider>& builtIn();

// A downloaded list must hold at least 80 % as many providers as the built-in one.
bool acceptable(const QList<Provider>& list);

// The list in use, a shared handle: on first use the cached copy when it parses to an
// acceptable list, else the built-in one. Never downloads. Safe from any thread.
QList<Provider> current();

// Fetches the published list into the cache when the cached copy is older than 7 days, and
// makes the cached copy (or the built-in list) the one in use. Runs at most once per 6 hours
// per process, whether or not it succeeds. Blocks its thread while it downloads.
void refresh();

// Forgets the list in use and the last refresh, as at the start of a process.
void resetForTesting();

}
