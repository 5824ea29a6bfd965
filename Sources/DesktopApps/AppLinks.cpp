/*
 * Learns how a site's web links map to a desktop app's links, and applies what was learned. learn
 * compares one page address with the app link for the same page and produces a rule: a path
 * pattern plus a template of literal and copied pieces. adding puts a rule into a list by
 * replacing, merging or appending, and link tries a list of rules on a new address, filling the
 * template of the first that fits. siblings makes further page and link pairs for other sections
 * of a site from one known pair. Learning and converting both cut addresses up with webPieces, so
 * a segment index or query name means the same in both; filled marks absent query values and
 * dropMissing then removes them.
 */
#include "DesktopApps/AppLinks.h"

#include "Base/Sites.h"
#include "Base/Text.h"
#include "Base/Url.h"

#include <QSet>

#include <algorithm>
#include <vector>

namespace {

// Limited to ASCII on purpose of the rule kinds: QChar::isDigit would also accept digits of other
// scripts, which are not hexadecimal digits either.
bool isAsciiDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}
bool isAsciiLetter(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}
bool isHexDigit(QChar c) {
    return isAsciiDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}
// True for an empty text as well, so callers that need characters must check the length
// themselves.
bool allHex(QStringView text) {
    return std::all_of(text.begin(), text.end(), isHexDigit);
}

// The schemes an app link may never have: these would open a browser or a local file.
bool isWebOrFileScheme(QStringView scheme) {
    const QString lower = Text::lower(scheme);
    return lower == u"http" || lower == u"https" || lower == u"file";
}

// A web link's pieces as rules see them.
struct LinkPieces {
    QString host;   // lower-cased
    QStringList segments;
    std::vector<Url::QueryItem> query;
};

// Segments and query stay percent-encoded, so text copied into an app link keeps its escapes.
// Empty segments are dropped: "/a//b/" gives "a" and "b", and a trailing slash does not change
// which rule fits.
std::optional<LinkPieces> webPieces(QStringView link) {
    if (!isWebLink(link))
        return std::nullopt;
    const auto url = Url::parse(link);
    if (!url)
        return std::nullopt;
    const auto host = hostOf(*url);
    if (!host || host->isEmpty())
        return std::nullopt;
    return LinkPieces{*host, url->percentEncodedPath().split(u'/', Qt::SkipEmptyParts),
                      url->percentEncodedQueryItems().value_or(std::vector<Url::QueryItem>{})};
}

// The code point that ends right before position at, or that starts at it.
char32_t codePointBefore(QStringView text, qsizetype at) {
    // The position must be at least 1. A surrogate pair is put back together so that a letter
    // outside the basic plane is recognized as one; a lone surrogate is returned as it is.
    const QChar last = text[at - 1];
    if (last.isLowSurrogate() && at >= 2 && text[at - 2].isHighSurrogate())
        return QChar::surrogateToUcs4(text[at - 2], last);
    return last.unicode();
}
char32_t codePointAt(QStringView text, qsizetype at) {
    const QChar first = text[at];
    if (first.isHighSurrogate() && at + 1 < text.size() && text[at + 1].isLowSurrogate())
        return QChar::surrogateToUcs4(first, text[at + 1]);
    return first.unicode();
}

bool hasPart(const QList<LinkPart>& parts, auto test) {
    return std::any_of(parts.begin(), parts.end(), [&](const LinkPart& part) { return test(part.value); });
}

bool copiesSegment(const QList<LinkPart>& parts, qsizetype index) {
    return hasPart(parts, [index](const auto& value) {
        const auto* path = std::get_if<LinkPart::Path>(&value);
        return path && path->index == index;
    });
}

QList<LinkPart> joinedTexts(const QList<LinkPart>& parts) {
    QList<LinkPart> joined;
    for (const LinkPart& part : parts) {
        const auto* text = std::get_if<LinkPart::Text>(&part.value);
        auto* previous = joined.isEmpty() ? nullptr : std::get_if<LinkPart::Text>(&joined.last().value);
        if (text && previous)
            previous->text += text->text;
        else
            joined.append(part);
    }
    return joined;
}

// A fixed word counts as the kind its own text would have, so it can be merged with a variable
// piece or another word.
ValueKind kindOf(const PathPiece& piece) {
    if (const auto* word = std::get_if<PathPiece::Word>(&piece.value))
        return valueKindOf(word->text);
    return std::get<PathPiece::Value>(piece.value).kind;
}

// Digits are also hexadecimal digits, so those two meet at hex; any other mix, such as letters
// with digits, leaves ValueKind::any.
ValueKind widened(ValueKind a, ValueKind b) {
    if (a == b)
        return a;
    const auto digitsOrHex = [](ValueKind kind) { return kind == ValueKind::digits || kind == ValueKind::hex; };
    return digitsOrHex(a) && digitsOrHex(b) ? ValueKind::hex : ValueKind::any;
}

bool accepts(const PathPiece& piece, const QString& segment) {
    if (const auto* word = std::get_if<PathPiece::Word>(&piece.value))
        return word->text == segment;
    switch (std::get<PathPiece::Value>(piece.value).kind) {
    case ValueKind::digits:
        return valueKindOf(segment) == ValueKind::digits;
    case ValueKind::hex:
        // Tests the characters and not valueKindOf, which calls "12345678" digits and "deadbeef"
        // letters. A piece widened from digits to hex must go on accepting both sorts of segment.
        return allHex(segment);
    case ValueKind::letters:
        return valueKindOf(segment) == ValueKind::letters;
    case ValueKind::any:
        break;
    }
    return true;
}

// Measures how specific a rule is; link tries rules with more fixed words first.
qsizetype wordCount(const AppLink& rule) {
    return std::count_if(rule.path.begin(), rule.path.end(),
                         [](const PathPiece& piece) { return std::holds_alternative<PathPiece::Word>(piece.value); });
}

// The template filled from the link's pieces, the missing marker standing for absent query
// values; nothing when it names a segment the link does not have.
std::optional<QString> filled(const QList<LinkPart>& parts, const LinkPieces& link) {
    struct Filler {
        const LinkPieces& link;
        QString& out;
        bool operator()(const LinkPart::Text& part) const {
            out += part.text;
            return true;
        }
        bool operator()(const LinkPart::Host&) const {
            out += link.host;
            return true;
        }
        bool operator()(const LinkPart::Site&) const {
            out += siteOf(link.host);
            return true;
        }
        bool operator()(const LinkPart::Path& part) const {
            // The index comes from a stored template and may be negative or too large, so it is
            // checked in 64 bits before being narrowed for the list access.
            if (part.index < 0 || part.index >= link.segments.size())
                return false;
            out += link.segments[qsizetype(part.index)];
            return true;
        }
        bool operator()(const LinkPart::Query& part) const {
            // The first query item of that name counts. An item that is there but has no value
            // gets the marker just like an absent one.
            const auto item = std::find_if(link.query.begin(), link.query.end(),
                                           [&](const Url::QueryItem& each) { return each.name == part.name; });
            out += item != link.query.end() && item->value ? *item->value : QString(AppLinks::missing);
            return true;
        }
    };
    QString out;
    for (const LinkPart& part : parts) {
        if (!std::visit(Filler{link, out}, part.value))
            return std::nullopt;
    }
    return out;
}

// A rule from the stored list may have been learned before templates were checked, or edited:
// what it builds must still be an app link, or at most a web link of the converted site.
bool isSafeResult(const QString& result, const QString& host) {
    const auto url = Url::parse(result);
    if (!url || !url->scheme())
        return false;
    const QString scheme = Text::lower(*url->scheme());
    if (scheme == u"file")
        return false;
    if (scheme == u"http" || scheme == u"https") {
        const auto target = hostOf(*url);
        // Compares registrable sites, not hosts, so a web result may lead to another host of the
        // same site but not to a different site.
        return target && !target->isEmpty() && siteOf(*target) == siteOf(host);
    }
    return true;
}

// A section name as site patterns write it: a lower-case letter, then lower-case letters,
// digits and "-".
bool isSectionWord(QStringView word) {
    // The emptiness test must come first, since the next one reads the first character.
    if (word.isEmpty() || !(word[0] >= u'a' && word[0] <= u'z'))
        return false;
    return std::all_of(word.begin(), word.end(),
                       [](QChar c) { return (c >= u'a' && c <= u'z') || isAsciiDigit(c) || c == u'-'; });
}

}

ValueKind valueKindOf(QStringView segment) {
    // The order of the tests decides the overlaps: digits go before hex because each digit is also
    // a hex digit. An empty segment counts as digits, since nothing in it fails the test.
    if (std::all_of(segment.begin(), segment.end(), isAsciiDigit))
        return ValueKind::digits;
    // Needs at least 8 characters and a digit, so that ordinary words are not taken for
    // identifiers: "deadbee1" is hex, "deadbeef" falls through to letters, and "abc123" ends as
    // ValueKind::any.
    if (segment.size() > 7 && allHex(segment) && std::any_of(segment.begin(), segment.end(), isAsciiDigit))
        return ValueKind::hex;
    if (std::all_of(segment.begin(), segment.end(), [](QChar c) { return isAsciiLetter(c) || c == u'-' || c == u'_'; }))
        return ValueKind::letters;
    return ValueKind::any;
}

namespace AppLinks {

std::optional<AppLink> learn(QStringView page, QStringView link, const DesktopApp& app, double now,
                             const std::optional<QSet<QString>>& words) {
    const auto pieces = webPieces(page);
    if (!pieces)
        return std::nullopt;
    const auto appLink = Url::parse(link);
    if (!appLink || !appLink->scheme() || isWebOrFileScheme(*appLink->scheme()))
        return std::nullopt;
    const QString& host = pieces->host;
    const QString site = siteOf(host);

    struct Replacement {
        QString text;
        QList<LinkPart> parts;
        // Computed from the member above it, so text has to stay declared before length.
        qsizetype length = Text::graphemeCount(text);
    };
    std::vector<Replacement> replacements;
    // Texts that already have a source. The first source wins: a value that is both a path segment
    // and a query value is copied from the path.
    QSet<QString> listed;
    const auto add = [&](const QString& text, QList<LinkPart> parts) {
        replacements.push_back({text, std::move(parts)});
        listed.insert(text);
    };
    add(host, {LinkPart{LinkPart::Host{}}});
    if (site != host)
        add(site, {LinkPart{LinkPart::Site{}}});
    for (qsizetype i = 0; i < pieces->segments.size(); ++i) {
        const QString& segment = pieces->segments[i];
        // A single character would turn up in the link by chance, so it is not looked for; in
        // "/u/42" the "u" can stay literal in the template.
        if (Text::graphemeCount(segment) >= 2 && !listed.contains(segment))
            add(segment, {LinkPart{LinkPart::Path{i}}});
    }
    for (const Url::QueryItem& item : pieces->query) {
        if (!item.value || item.value->isEmpty())
            continue;
        const QString named = item.name + u'=';
        // The name and value together are a safer match than the value alone, so this form is
        // added even for one character: "v=7" in the link becomes the text "v=" and the query item
        // "v". Being longer than the bare value, it is also tried before it.
        add(named + *item.value, {LinkPart{LinkPart::Text{named}}, LinkPart{LinkPart::Query{item.name}}});
        if (Text::graphemeCount(*item.value) >= 2 && !listed.contains(*item.value))
            add(*item.value, {LinkPart{LinkPart::Query{item.name}}});
    }
    // Longest first, so that a shorter text never cuts into one already replaced.
    std::stable_sort(replacements.begin(), replacements.end(),
                     [](const Replacement& a, const Replacement& b) { return a.length > b.length; });

    // Starts as one literal text. Each round cuts up the remaining texts and passes copied parts
    // through untouched, so a piece once replaced is not searched again.
    QList<LinkPart> parts{LinkPart{LinkPart::Text{link.toString()}}};
    for (const Replacement& replacement : replacements) {
        QList<LinkPart> next;
        for (const LinkPart& part : parts) {
            if (const auto* text = std::get_if<LinkPart::Text>(&part.value))
                next += split(text->text, replacement.text, replacement.parts);
            else
                next.append(part);
        }
        parts = std::move(next);
    }
    parts = joinedTexts(parts);

    // Copying the host or site is not enough: such a template would send different pages of a host
    // to one and the same app link.
    const bool copiesSomething = hasPart(parts, [](const auto& value) {
        return std::holds_alternative<LinkPart::Path>(value) || std::holds_alternative<LinkPart::Query>(value);
    });
    if (!copiesSomething)
        return std::nullopt;
    // A scheme made of copied pieces could turn another page's link into a web or file link.
    const auto* head = std::get_if<LinkPart::Text>(&parts.first().value);
    // The first part must hold the whole scheme and its colon as literal text. If the page has a
    // segment "myapp" and the link starts with "myapp:", the scheme itself was replaced and
    // nothing is learned. The list is not empty here, since a copied part was found above.
    if (!head || !head->text.startsWith(*appLink->scheme() + u':'))
        return std::nullopt;

    QList<PathPiece> path;
    for (qsizetype i = 0; i < pieces->segments.size(); ++i) {
        const QString& segment = pieces->segments[i];
        const ValueKind kind = valueKindOf(segment);
        // With a word list given, the list alone decides: its members stay fixed and other
        // segments accept any text. The remaining branches guess from the segment's form.
        if (words)
            path.append(words->contains(segment) ? PathPiece{PathPiece::Word{segment}}
                                                 : PathPiece{PathPiece::Value{ValueKind::any}});
        else if (!copiesSegment(parts, i))
            path.append(PathPiece{PathPiece::Word{segment}});
        else if (segment != Text::lower(segment))
            path.append(PathPiece{PathPiece::Value{kind}});
        else if (kind == ValueKind::letters)
            path.append(PathPiece{PathPiece::Word{segment}});
        else
            path.append(PathPiece{PathPiece::Value{kind}});
    }

    // When the template copies the host or site, the rule can serve the site's other hosts, so it
    // is filed under the site; link compares sites for such rules and exact hosts for the rest.
    const bool anyHost = hasPart(parts, [](const auto& value) {
        return std::holds_alternative<LinkPart::Host>(value) || std::holds_alternative<LinkPart::Site>(value);
    });
    return AppLink{app.bundleID, app.name, anyHost ? site : host, anyHost, path, parts, page.toString(), now};
}

QList<LinkPart> split(QStringView text, QStringView needle, const QList<LinkPart>& parts) {
    QList<LinkPart> result;
    QStringView rest = text;
    qsizetype from = 0;
    while (!needle.isEmpty()) {
        const qsizetype begin = rest.indexOf(needle, from);
        if (begin < 0)
            break;
        const qsizetype end = begin + needle.size();
        if ((begin > 0 && QChar::isLetterOrNumber(codePointBefore(rest, begin)))
            || (end < rest.size() && QChar::isLetterOrNumber(codePointAt(rest, end)))) {
            // Moves on by one character and not by the needle's length, so an occurrence
            // overlapping the refused one is still found.
            from = begin + 1;
            continue;
        }
        if (begin > 0)
            result.append(LinkPart{LinkPart::Text{rest.left(begin).toString()}});
        result += parts;
        // Positions now count from the shortened text, so the search start has to go back to 0
        // with it.
        rest = rest.mid(end);
        from = 0;
    }
    if (!rest.isEmpty())
        result.append(LinkPart{LinkPart::Text{rest.toString()}});
    return result;
}

QList<Sibling> siblings(QStringView page, QStringView link, const SiteApp& site) {
    const auto pageUrl = Url::parse(page);
    const auto appLink = Url::parse(link);
    if (!pageUrl || !appLink || !appLink->scheme())
        return {};
    const QString scheme = *appLink->scheme();
    // Schemes followed by just a colon are refused, because the code below assumes that the path
    // starts three characters after the scheme.
    if (!link.startsWith(scheme + QStringLiteral("://")))
        return {};
    const QStringList segments = pageUrl->percentEncodedPath().split(u'/', Qt::SkipEmptyParts);
    if (segments.size() != 2)
        return {};
    const QString& section = segments[0];
    const QString& id = segments[1];
    const QStringView rest = link.mid(scheme.size() + 3);
    // The app link's path must start right after "scheme://": a query first would put the
    // section somewhere the new section cannot replace it.
    if (rest.startsWith(u'?') || rest.split(u'?', Qt::SkipEmptyParts).value(0) != QString(section + u'/' + id))
        return {};
    if (!isSectionWord(section))
        return {};

    // The page's text before and after its path, so that only the path changes.
    QString after;
    if (const auto query = pageUrl->percentEncodedQuery())
        after += u'?' + *query;
    if (const auto fragment = pageUrl->percentEncodedFragment())
        after += u'#' + *fragment;
    const QString whole = pageUrl->toString();
    const QString before = whole.left(whole.size() - after.size() - pageUrl->percentEncodedPath().size());

    QList<Sibling> pairs;
    for (const QString& pattern : site.include) {
        if (!pattern.startsWith(u'/') || !pattern.endsWith(QStringLiteral("/*")))
            continue;
        const QString word = pattern.mid(1, pattern.size() - 3);
        if (!isSectionWord(word) || word == section)
            continue;
        const QString path = u'/' + word + u'/' + id;
        // An include pattern alone does not settle it; the site's own test of the full path has
        // the last word.
        if (!site.takes(path))
            continue;
        const QString newPage = before + path + after;
        if (!Url::parse(newPage))
            continue;
        // Skips the old section and its slash, so the identifier and any query of the app link
        // carry over unchanged.
        pairs.append({newPage, scheme + QStringLiteral("://") + word + u'/' + rest.mid(section.size() + 1).toString()});
    }
    return pairs;
}

// Returns a changed copy and leaves the given list alone. An entry with the same app, host and
// path is replaced in place; failing that, and if merging is allowed, the first compatible entry
// is widened; otherwise the rule goes to the end.
QList<AppLink> adding(const AppLink& rule, const QList<AppLink>& list, bool merge) {
    QList<AppLink> result = list;
    const auto sameRuleOf = [&](const AppLink& entry) {
        return entry.app == rule.app && entry.host == rule.host && entry.anyHost == rule.anyHost;
    };
    for (AppLink& entry : result) {
        // This pass covers the whole list before any merging, so an exact match late in the list
        // wins over a mergeable entry before it.
        if (sameRuleOf(entry) && entry.path == rule.path) {
            entry = rule;
            return result;
        }
    }
    if (merge) {
        for (AppLink& entry : result) {
            // Merging needs equal templates and equally many segments, since the pieces are paired
            // by position and both rules must build their links in the same way.
            if (!sameRuleOf(entry) || entry.linkTemplate != rule.linkTemplate || entry.path.size() != rule.path.size())
                continue;
            QList<PathPiece> merged;
            bool allowed = true;
            for (qsizetype i = 0; i < rule.path.size(); ++i) {
                // Equal pieces stay as they are, words included. Different ones become a variable
                // that covers both: the words "docs" and "wiki" give letters, digits and hex give
                // hex.
                const PathPiece piece = entry.path[i] == rule.path[i]
                    ? entry.path[i]
                    : PathPiece{PathPiece::Value{widened(kindOf(entry.path[i]), kindOf(rule.path[i]))}};
                // Widening a segment the app link does not copy would send other pages to this one.
                if (piece != rule.path[i] && !copiesSegment(rule.linkTemplate, i))
                    allowed = false;
                merged.append(piece);
            }
            if (!allowed)
                continue;
            // The path grows to cover both rules, while the example and time are those of the
            // newer one.
            entry.path = merged;
            entry.example = rule.example;
            entry.learned = rule.learned;
            return result;
        }
    }
    result.append(rule);
    return result;
}

// Converts a web address with the first rule that fits and yields a usable link. A rule that
// matches but cannot be filled, or whose result is refused, does not end the search.
std::optional<Found> link(QStringView url, const QList<AppLink>& rules) {
    const auto pieces = webPieces(url);
    if (!pieces)
        return std::nullopt;

    // Sorts pointers so that the rules are not copied; they stay valid because the list is not
    // changed during the call.
    std::vector<const AppLink*> ordered;
    for (const AppLink& rule : rules)
        ordered.push_back(&rule);
    // Rules with more fixed words go first, so one for "/docs/new" is tried before one that takes
    // any second segment. The stable sort keeps the list's order among equals.
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const AppLink* a, const AppLink* b) { return wordCount(*a) > wordCount(*b); });

    std::optional<QString> site;
    for (const AppLink* rule : ordered) {
        if (rule->anyHost) {
            // Worked out once, when the first rule for a whole site is reached, and reused for
            // later ones.
            if (!site)
                site = siteOf(pieces->host);
            if (*site != rule->host)
                continue;
        } else if (pieces->host != rule->host) {
            continue;
        }
        if (rule->path.size() != pieces->segments.size())
            continue;
        bool fits = true;
        for (qsizetype i = 0; fits && i < rule->path.size(); ++i)
            fits = accepts(rule->path[i], pieces->segments[i]);
        if (!fits)
            continue;
        const auto text = filled(rule->linkTemplate, *pieces);
        const auto result = text ? dropMissing(*text) : std::nullopt;
        if (result && isSafeResult(*result, pieces->host))
            return Found{*rule, *result};
    }
    return std::nullopt;
}

std::optional<QString> dropMissing(QStringView text) {
    if (!text.contains(missing))
        return text.toString();
    // The fragment is split off first, so that a "?" inside it is not taken for the start of the
    // query.
    const qsizetype hash = text.indexOf(u'#');
    const QStringView fragment = hash < 0 ? QStringView() : text.mid(hash);
    const QStringView main = hash < 0 ? text : text.left(hash);
    if (fragment.contains(missing))
        return std::nullopt;
    // A marker outside the query cannot be dropped without changing what the link points to, so
    // there is no result. Without a "?" there is no query at all, and the marker must lie in the
    // part before the fragment.
    const qsizetype question = main.indexOf(u'?');
    if (question < 0 || main.left(question).contains(missing))
        return std::nullopt;

    QStringList kept;
    for (const QStringView piece : main.mid(question + 1).split(u'&', Qt::SkipEmptyParts)) {
        if (!piece.contains(missing))
            kept.append(piece.toString());
    }
    QString result = main.left(question).toString();
    if (!kept.isEmpty())
        result += u'?' + kept.join(u'&');
    return result + fragment.toString();
}

}
