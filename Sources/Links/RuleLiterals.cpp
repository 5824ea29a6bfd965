/*
 * Reads a regular expression without running it, to learn which plain ASCII texts its matches must
 * contain, and searches a text for many such literals in one pass. required and spelledOut each
 * walk the pattern with a Reader, sequences and alternations calling each other through groups,
 * and give up on syntax they do not plainly understand. LiteralScan then numbers the literals:
 * they go in through add, the resulting needs through addProvider, and after that held and
 * candidates can be asked about a text. Literals are kept in lower case, so the searched text must
 * be lowered first, as lowerAscii does.
 */
#include "Links/RuleLiterals.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

namespace RuleLiterals {
namespace {

using Texts = std::vector<std::string>;

// More spelled-out names than this are not worth a list: the expression is matched instead.
constexpr std::size_t mostSpelledOut = 64;

// One position is shared by all the parsing functions and only moves forward. It may pass the end,
// as after a trailing backslash; atEnd and peek allow for that, and the 0 that peek then gives
// equals no syntax character. Once failed is set, the public functions discard everything
// gathered.
struct Reader {
    QStringView text;
    qsizetype at = 0;
    bool failed = false;        // something not plainly understood: the expression names nothing
    std::size_t shortest = 3;   // the shortest required text worth naming

    bool atEnd() const { return at >= text.size(); }
    char16_t peek(qsizetype ahead = 0) const { return at + ahead < text.size() ? text[at + ahead].unicode() : 0; }
};

bool isAsciiAlnum(char16_t c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// The cast keeps one byte, so callers must first make sure that the character is below 0x80.
char lowered(char16_t c) {
    return (c >= u'A' && c <= u'Z') ? char(c - u'A' + u'a') : char(c);
}

// Text every link holds, or near enough, filters nothing.
bool useful(const std::string& literal, std::size_t shortest) {
    return literal.size() >= shortest && std::string_view("https://").find(literal) == std::string_view::npos;
}

// How many times at least the atom before it must occur, read past a quantifier; 1 without one.
int quantifier(Reader& r) {
    int least = 1;
    const char16_t c = r.peek();
    if (c == u'?' || c == u'*' || c == u'+') {
        least = c == u'+' ? 1 : 0;
        ++r.at;
    } else if (c == u'{') {
        ++r.at;
        qsizetype digits = 0;
        int count = 0;
        while (r.peek() >= u'0' && r.peek() <= u'9') {
            // The cap keeps a long run of digits from overflowing; callers only ask whether the
            // count is at least 1. "{2,5}" gives 2 and "{0,3}" gives 0, while "{,3}" has no first
            // number and fails.
            count = std::min(count * 10 + (r.peek() - u'0'), 1000);
            ++r.at;
            ++digits;
        }
        if (r.peek() == u',') {
            ++r.at;
            while (r.peek() >= u'0' && r.peek() <= u'9')
                ++r.at;
        }
        if (digits == 0 || r.peek() != u'}') {
            r.failed = true;
            return 0;
        }
        ++r.at;
        least = count;
    } else {
        return 1;
    }
    if (r.peek() == u'?' || r.peek() == u'+')   // lazy or possessive: the same texts
        ++r.at;
    return least;
}

// Past a set "[...]", nested sets and escapes included.
void skipSet(Reader& r) {
    // Called on the opening bracket, which takes depth to 1. In "[a[b]\]]" the nested set takes it
    // to 2 and back, the escaped bracket is stepped over, and the last one ends the set.
    int depth = 0;
    while (!r.atEnd()) {
        const char16_t c = r.peek();
        if (c == u'\\') {
            r.at += 2;
            continue;
        }
        ++r.at;
        if (c == u'[') {
            ++depth;
            // A "]" at once would be read by ICU as a member; rather than follow that, give up.
            if (r.peek() == u']' || (r.peek() == u'^' && r.peek(1) == u']')) {
                r.failed = true;
                return;
            }
        } else if (c == u']' && --depth == 0) {
            return;
        }
    }
    r.failed = true;
}

// One escape: its literal character, or 0 for an escape that stands for no one character (a
// class, an anchor, a back-reference). Sets failed for escapes not plainly understood.
char16_t escape(Reader& r) {
    const char16_t c = r.peek(1);
    r.at += 2;
    if (c == 0 || c >= 0x80) {
        r.failed = true;
        return 0;
    }
    if (!isAsciiAlnum(c))
        return c;
    // Control characters such as \t also give 0. In requiredSequence that only ends the current
    // run, which may lose a literal but cannot claim a false one.
    if (std::u16string_view(u"dDwWsSbBAzZGhHvVRXtnrfae").find(c) != std::u16string_view::npos)
        return 0;
    if (c >= u'1' && c <= u'9') {
        // All the digits are taken, so that the 2 of "\12" is not mistaken for plain text.
        while (r.peek() >= u'0' && r.peek() <= u'9')
            ++r.at;
        return 0;
    }
    r.failed = true;   // \x{...}, \u, \N{...}, \p{...}, \Q...\E, octal and the rest
    return 0;
}

// What a group opens with, read past it: whether it is a look-around (which takes no text).
bool groupOpening(Reader& r) {
    ++r.at;   // "("
    if (r.peek() != u'?')
        return false;
    const char16_t next = r.peek(1);
    if (next == u':' || next == u'>') {
        r.at += 2;
        return false;
    }
    if (next == u'=' || next == u'!') {
        r.at += 2;
        return true;
    }
    if (next == u'<' && (r.peek(2) == u'=' || r.peek(2) == u'!')) {
        r.at += 3;
        return true;
    }
    if (next == u'<' && isAsciiAlnum(r.peek(2))) {   // a named group
        // Without a closing ">" this runs to the end of the pattern, and the caller then fails for
        // want of a ")".
        while (!r.atEnd() && r.peek() != u'>')
            ++r.at;
        ++r.at;
        return false;
    }
    r.failed = true;   // inline flags, comments and the like
    return false;
}

// Sets of texts of which a match must hold one text each: every set, not only one.
using Groups = std::vector<Texts>;

Groups requiredAlternation(Reader& r, bool inGroup);

// A set is worth its shortest text; one with a text every link holds is worth nothing.
std::size_t worth(const Texts& texts, std::size_t shortest) {
    // The minimum decides, since a match may hold just the weakest text: {"signin", "login"} is
    // worth 5, and adding "ab" with shortest at 3 makes it 0.
    std::size_t score = texts.empty() ? 0 : SIZE_MAX;
    for (const std::string& text : texts)
        score = std::min(score, useful(text, shortest) ? text.size() : 0);
    return score;
}

// Every set of one branch: its runs of plain characters and what its required groups name.
Groups requiredSequence(Reader& r) {
    // Stops at "|" or ")" and leaves it for requiredAlternation. "foo(bar|quux)?baz\d" gives
    // {"foo"} and {"baz"}; without the "?" the set {"bar", "quux"} is required as well.
    Groups groups;
    const auto consider = [&](const Texts& texts) {
        if (worth(texts, r.shortest) > 0)
            groups.push_back(texts);
    };
    std::string run;
    // An empty run is worth 0 and so is dropped, which lets this be called at every break without
    // a test.
    const auto endRun = [&] {
        consider({run});
        run.clear();
    };
    while (!r.failed && !r.atEnd() && r.peek() != u'|' && r.peek() != u')') {
        const char16_t c = r.peek();
        if (c == u'(') {
            const bool lookAround = groupOpening(r);
            if (r.failed)
                break;
            // The group is parsed even if its sets are then dropped, because the reader has to get
            // past it and any failure inside must count.
            const Groups inner = requiredAlternation(r, true);
            const int least = quantifier(r);
            endRun();
            // A negative look-around names text that must not follow or precede, and a group that
            // may occur zero times requires nothing, so neither may add sets.
            if (!lookAround && least >= 1)
                groups.insert(groups.end(), inner.begin(), inner.end());
            continue;
        }
        char16_t literal = 0;
        if (c == u'[') {
            skipSet(r);
        } else if (c == u'\\') {
            literal = escape(r);
        } else if (c == u'.' || c == u'^' || c == u'$') {
            ++r.at;
        } else if (c == u'*' || c == u'+' || c == u'?' || c == u'{') {
            // A quantifier with no atom before it, as in "*a" or the second star of "a**".
            r.failed = true;
            break;
        } else {
            literal = c;
            ++r.at;
        }
        // Looked at before quantifier moves past it. A repeated or optional character ends the run
        // and is left out of it: "abc+d" yields the runs "ab" and "d", since the number of c's
        // between them is open.
        const bool once = r.peek() != u'?' && r.peek() != u'*' && r.peek() != u'+' && r.peek() != u'{';
        quantifier(r);
        if (literal != 0 && literal < 0x80 && once)
            run += lowered(literal);
        else
            endRun();
    }
    endRun();
    return groups;
}

// One branch: all its sets. Several: any branch may match, so a match holds a text of each
// branch's best set (the one worth most); nothing when one branch names none.
Groups requiredAlternation(Reader& r, bool inGroup) {
    std::vector<Groups> branches;
    while (true) {
        branches.push_back(requiredSequence(r));
        if (r.failed)
            return {};
        // At the top level a stray ")" also ends the loop; required notices it because the reader
        // is not at the end.
        if (r.peek() != u'|')
            break;
        ++r.at;
    }
    if (inGroup) {
        if (r.peek() != u')') {
            r.failed = true;
            return {};
        }
        ++r.at;
    }
    if (branches.size() == 1)
        return branches.front();
    Texts any;
    for (const Groups& branch : branches) {
        if (branch.empty())
            return {};
        // One set per branch is enough, and the one worth most filters best. For "abc.defgh|xyz"
        // the first branch offers {"abc"} and {"defgh"}, so the result is the single set {"defgh",
        // "xyz"}.
        const auto best = std::max_element(branch.begin(), branch.end(), [&](const Texts& a, const Texts& b) {
            return worth(a, r.shortest) < worth(b, r.shortest);
        });
        any.insert(any.end(), best->begin(), best->end());
    }
    return {any};
}

std::optional<Texts> spelledAlternation(Reader& r, bool inGroup);

// Starts from one empty text and joins each atom to all the texts so far. "a(b|c)d?" grows from
// "a" to "ab" and "ac", then to "abd", "ab", "acd" and "ac".
std::optional<Texts> spelledSequence(Reader& r) {
    Texts texts{std::string()};
    while (!r.failed && !r.atEnd() && r.peek() != u'|' && r.peek() != u')') {
        const char16_t c = r.peek();
        std::optional<Texts> atom;
        if (c == u'(') {
            if (groupOpening(r) || r.failed)
                return std::nullopt;
            atom = spelledAlternation(r, true);
            if (!atom)
                return std::nullopt;
        } else if (c == u'\\') {
            const char16_t literal = escape(r);
            if (literal == 0 || literal >= 0x80)
                return std::nullopt;
            atom = Texts{std::string(1, lowered(literal))};
        } else if (c < 0x20 || c >= 0x7f || std::u16string_view(u".^$[]*+?{}").find(c) != std::u16string_view::npos) {
            // Anchors are refused along with sets and wildcards, so even "^abc$" gives no list.
            return std::nullopt;
        } else {
            ++r.at;
            atom = Texts{std::string(1, lowered(c))};
        }
        bool optional = false;
        if (r.peek() == u'?') {
            optional = true;
            ++r.at;
            if (r.peek() == u'?' || r.peek() == u'+')
                ++r.at;
        } else if (r.peek() == u'*' || r.peek() == u'+' || r.peek() == u'{') {
            return std::nullopt;
        }
        // The empty text stands for the atom left out.
        if (optional)
            atom->push_back(std::string());
        Texts longer;
        for (const std::string& before : texts) {
            for (const std::string& after : *atom)
                longer.push_back(before + after);
        }
        // Checked after each atom, so the product cannot run away: six optional characters make 64
        // texts and pass, a seventh makes 128 and ends the attempt.
        if (longer.size() > mostSpelledOut)
            return std::nullopt;
        texts = std::move(longer);
    }
    if (r.failed)
        return std::nullopt;
    return texts;
}

// An empty branch adds the empty text. Repeated texts count towards the limit here, as spelledOut
// removes them only at the end.
std::optional<Texts> spelledAlternation(Reader& r, bool inGroup) {
    Texts all;
    while (true) {
        const auto branch = spelledSequence(r);
        if (!branch || r.failed)
            return std::nullopt;
        all.insert(all.end(), branch->begin(), branch->end());
        if (all.size() > mostSpelledOut)
            return std::nullopt;
        if (r.peek() != u'|')
            break;
        ++r.at;
    }
    if (inGroup) {
        if (r.peek() != u')')
            return std::nullopt;
        ++r.at;
    }
    return all;
}

}

// An empty result means that nothing is known, not that nothing matches, and holds accepts every
// text for it.
Required required(const QString& pattern, std::size_t shortest) {
    Reader r{pattern, 0, false, shortest};
    Groups groups = requiredAlternation(r, false);
    if (r.failed || !r.atEnd())
        return {};
    return groups;
}

// The list is complete or absent, never partial; it comes back sorted and without repeats. An
// empty pattern gives a list with one empty text.
std::optional<std::vector<std::string>> spelledOut(const QString& pattern) {
    Reader r{pattern};
    auto texts = spelledAlternation(r, false);
    if (r.failed || !r.atEnd() || !texts)
        return std::nullopt;
    std::sort(texts->begin(), texts->end());
    texts->erase(std::unique(texts->begin(), texts->end()), texts->end());
    return texts;
}

// Each set needs one of its texts somewhere in text, in any order and even overlapping. This is a
// necessary condition only: the expression itself may still not match.
bool holds(const std::string& text, const Required& required) {
    return std::all_of(required.begin(), required.end(), [&](const std::vector<std::string>& any) {
        return std::any_of(any.begin(), any.end(),
                           [&](const std::string& each) { return text.find(each) != std::string::npos; });
    });
}

// One character from 0x80 up gives nothing at all, so a caller never gets a partly lowered text.
std::optional<std::string> lowerAscii(QStringView text) {
    std::string lower;
    lower.resize(std::size_t(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c >= 0x80)
            return std::nullopt;
        lower[std::size_t(i)] = lowered(c);
    }
    return lower;
}

}

namespace {

// The product wraps at 32 bits and its upper half is kept, so the result lies between 0 and 65535
// and starts_ needs 1024 words of 64 bits.
std::uint32_t bitOf(std::uint32_t key) {
    return (key * 2654435761u) >> 16;   // 16 bits
}

}

// Keeps the shape of the sets, one list of numbers for each.
LiteralScan::Needs LiteralScan::add(const RuleLiterals::Required& required) {
    Needs needs;
    for (const std::vector<std::string>& any : required) {
        std::vector<int>& numbers = needs.emplace_back();
        for (const std::string& literal : any)
            numbers.push_back(add(literal));
    }
    return needs;
}

// The number is the literal's index in literals_ and in what held returns; a literal added again
// gets its first number. It needs at least three characters, since held tries a start only where
// three are left.
int LiteralScan::add(const std::string& literal) {
    if (const auto found = numbers_.find(literal); found != numbers_.end())
        return found->second;
    const int number = int(literals_.size());
    literals_.push_back(literal);
    numbers_.emplace(literal, number);
    const std::uint32_t start = key(literal.data());
    byStart_[start].push_back(number);
    const std::uint32_t bit = bitOf(start);
    starts_[bit / 64] |= std::uint64_t(1) << (bit % 64);
    return number;
}

// Filing under the first set is enough, since a match needs a text from every set. With needs {{0,
// 1}, {4}} a provider is filed under 0 and 1, so finding 1 makes it a candidate although 4 may be
// absent.
void LiteralScan::addProvider(int position, const Needs& needs) {
    providers_ = std::max(providers_, position + 1);
    if (needs.empty()) {
        always_.push_back(position);
        return;
    }
    for (const int number : needs.front()) {
        if (providersOf_.size() <= std::size_t(number))
            providersOf_.resize(std::size_t(number) + 1);
        providersOf_[std::size_t(number)].push_back(position);
    }
}

// Takes the numbers that held puts in its list and returns one flag for each position. A flag of 1
// means worth trying, not matched.
std::vector<std::uint8_t> LiteralScan::candidates(const std::vector<int>& found) const {
    std::vector<std::uint8_t> candidates(std::size_t(providers_), 0);
    for (const int position : always_)
        candidates[std::size_t(position)] = 1;
    for (const int number : found) {
        // providersOf_ grows only as far as the highest number filed, so a literal that heads no
        // provider's needs can lie beyond it.
        if (std::size_t(number) >= providersOf_.size())
            continue;
        for (const int position : providersOf_[std::size_t(number)])
            candidates[std::size_t(position)] = 1;
    }
    return candidates;
}

std::vector<std::uint8_t> LiteralScan::held(const std::string& text, std::vector<int>* list) const {
    std::vector<std::uint8_t> held(literals_.size(), 0);
    // Adding 3 on the left avoids the unsigned wrap that size() - 3 would have for a shorter text,
    // which simply holds nothing.
    for (std::size_t at = 0; at + 3 <= text.size(); ++at) {
        const std::uint32_t start = key(text.data() + at);
        const std::uint32_t bit = bitOf(start);
        // A clear bit rules out every literal starting here without a map lookup. A set bit may
        // belong to another key with the same hash, so byStart_ has the last word.
        if (!(starts_[bit / 64] >> (bit % 64) & 1))
            continue;
        const auto found = byStart_.find(start);
        if (found == byStart_.end())
            continue;
        for (const int number : found->second) {
            const std::string& literal = literals_[std::size_t(number)];
            // Literals such as "login" and "logout" can share a start, so each is compared in
            // full; compare stops at the end of the text, where a longer literal is unequal.
            // Testing held first puts a number in list only once, however often the literal
            // occurs.
            if (!held[std::size_t(number)] && text.compare(at, literal.size(), literal) == 0) {
                held[std::size_t(number)] = 1;
                if (list)
                    list->push_back(number);
            }
        }
    }
    return held;
}
