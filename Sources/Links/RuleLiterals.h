#pragma once

#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

// What a rule list's expressions spell out, read from their text, so that a link is tried only
// against the expressions that could match it. Every answer is on the safe side: an expression
// whose text is not plainly understood names nothing, and is then tried on every link.
// Expressions are those of the rule list (ICU syntax), matched case-insensitively.
namespace RuleLiterals {

// Sets of texts, of each of which a text holds one.
using Required = std::vector<std::vector<std::string>>;

// What a text must hold for the expression to match anywhere in it: sets of lower-case ASCII
// texts, of each of which it holds at least one ("amazon", then "/gp/", then "redirector.html" or
// "video/api/"); none when nothing can be named but what every link holds ("http", "://"). Each
// text is at least shortest characters long.
Required required(const QString& pattern, std::size_t shortest = 3);

// Whether the lower-case text holds a text of every set.
bool holds(const std::string& text, const Required& required);

// Every text the expression matches from its first character to its last, in lower-case ASCII,
// when it matches only a few spelled-out texts ("(?:%3F)?fb_(?:source|ref)"); nothing otherwise.
std::optional<std::vector<std::string>> spelledOut(const QString& pattern);

// The text as lower-case ASCII; nothing when it holds any other character (which a
// case-insensitive match may take for an ASCII letter: the Kelvin sign for "k").
std::optional<std::string> lowerAscii(QStringView text);

}

// The required texts of one rule list, numbered, and which of them a link holds, found in one
// pass over the link. Made when the list is parsed; read-only afterwards, from any thread.
class LiteralScan {
public:
    // Sets of numbered texts, of each of which a text must hold one.
    using Needs = std::vector<std::vector<int>>;

    // The texts numbered.
    Needs add(const RuleLiterals::Required& required);
    // The number of a text (three characters or more, lower-case ASCII); the same text keeps
    // its number.
    int add(const std::string& literal);

    // Which texts the lower-case text holds, by number (1: held); also listed in list when given.
    std::vector<std::uint8_t> held(const std::string& text, std::vector<int>* list = nullptr) const;

    // Notes what the pattern of the list's provider at position needs, so that the providers a
    // text may concern are found from the texts it holds, not by asking each provider.
    void addProvider(int position, const Needs& needs);
    // By position: 1 for a provider whose pattern's first set the held texts meet (or which
    // needs nothing); the rest of its needs are still to be checked.
    std::vector<std::uint8_t> candidates(const std::vector<int>& found) const;

private:
    static std::uint32_t key(const char* three) {
        return std::uint32_t(std::uint8_t(three[0])) | std::uint32_t(std::uint8_t(three[1])) << 8
            | std::uint32_t(std::uint8_t(three[2])) << 16;
    }

    std::vector<std::string> literals_;
    std::unordered_map<std::string, int> numbers_;
    std::unordered_map<std::uint32_t, std::vector<int>> byStart_;               // by their first three characters
    std::vector<std::uint64_t> starts_ = std::vector<std::uint64_t>(1024, 0);   // a quick "none here"
    std::vector<std::vector<int>> providersOf_;   // by text: the providers whose first set holds it
    std::vector<int> always_;                     // providers that need nothing
    int providers_ = 0;
};
