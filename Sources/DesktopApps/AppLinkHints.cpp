/*
 * Collects the app addresses that a web page's markup names for itself, from its meta and link
 * tags. The public functions set or take a deadline and pass it down to each pattern search;
 * candidates gathers the raw addresses, meta tags first, and named then drops web and file
 * addresses and repeats. The compiled patterns are shared by all calls. When time runs out, the
 * page counts as naming nothing, even if addresses were already found.
 */
#include "DesktopApps/AppLinks.h"

#include "Base/Text.h"
#include "Base/Url.h"

#include <QSet>

#include <vector>

namespace {

// The value of one attribute in a tag's text: quoted with " or ', never unquoted, and not the
// tail of a longer name such as data-content.
std::optional<Regex> attributePattern(const char* name) {
    // Each quoting style has its own capture group, double quotes first; attribute() reads that
    // first group and works out a single-quoted value by itself. Changing the order of the
    // alternatives would break it.
    return Regex::compile(QStringLiteral("(?<![\\w-])") + QLatin1String(name)
                              + QStringLiteral("\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)')"),
                          true);
}

struct Patterns {
    // The \b ends the tag name, so a longer name such as <links> is not taken for <link>.
    std::optional<Regex> meta = Regex::compile(QStringLiteral("<meta\\b[^>]*>"), true);
    std::optional<Regex> link = Regex::compile(QStringLiteral("<link\\b[^>]*>"), true);
    std::optional<Regex> property = attributePattern("property");
    std::optional<Regex> name = attributePattern("name");
    std::optional<Regex> content = attributePattern("content");
    std::optional<Regex> href = attributePattern("href");
    // Spelled in lower case because candidates lower-cases the key before testing it. The anchors
    // make it cover the whole key: "al:ios:url" fits, "al:ios:url:x" does not.
    std::optional<Regex> appLinksKey = Regex::compile(QStringLiteral("^al:[a-z_]+:url$"));
    std::optional<Regex> appAddress =
        Regex::compile(QStringLiteral("^(ios|android)-app://[^/]+/[a-z][a-z0-9+.-]*/"), true);
};

// Compiled once, on the first call; C++ makes that initialization safe when threads arrive
// together.
const Patterns& patterns() {
    static const Patterns compiled;
    return compiled;
}

// The results are views into the page's text, not copies, so that text has to outlive them. A
// pattern that did not compile finds no tags.
std::vector<QStringView> tags(const std::optional<Regex>& pattern, QStringView page, Deadline deadline) {
    std::vector<QStringView> found;
    if (!pattern)
        return found;
    for (const Regex::Span& span : pattern->matches(page, deadline))
        found.push_back(page.mid(span.start, span.length));
    return found;
}

std::optional<QString> attribute(const std::optional<Regex>& pattern, QStringView tag, Deadline deadline) {
    if (!pattern)
        return std::nullopt;
    const auto match = pattern->firstMatch(tag, deadline);
    if (!match)
        return std::nullopt;
    if (match->firstGroup)
        return tag.mid(match->firstGroup->start, match->firstGroup->length).toString();
    // The single-quoted form: the value lies between the match's last two quotes, since it
    // holds none itself.
    const QStringView whole = tag.mid(match->whole.start, match->whole.length);
    // The search starts one before the closing quote, or it would find that quote itself. In
    // name='ab' the match has 9 characters and the opening quote is at 5, so the value starts at 6
    // and is 9 - 5 - 2 = 2 long.
    const qsizetype open = whole.lastIndexOf(u'\'', whole.size() - 2);
    return whole.mid(open + 1, whole.size() - open - 2).toString();
}

bool matches(const std::optional<Regex>& pattern, QStringView text, Deadline deadline) {
    return pattern && pattern->firstMatch(text, deadline);
}

// The only entities pages use in these addresses; anything else stays as written.
QString entitiesDecoded(QString value) {
    return value.replace(QStringLiteral("&amp;"), QStringLiteral("&"))
        .replace(QStringLiteral("&#x2F;"), QStringLiteral("/"))
        .replace(QStringLiteral("&#47;"), QStringLiteral("/"));
}

QStringList candidates(QStringView page, Deadline deadline) {
    const Patterns& p = patterns();
    QStringList found;
    for (const QStringView tag : tags(p.meta, page, deadline)) {
        // A present property decides, even an empty one.
        auto key = attribute(p.property, tag, deadline);
        if (!key)
            key = attribute(p.name, tag, deadline);
        // A tag with neither attribute gets an empty key, which fits neither test, and is skipped.
        // Lower-casing lets "Twitter:App:URL:iPhone" pass the case-sensitive prefix test.
        const QString lower = Text::lower(key.value_or(QString()));
        if (!matches(p.appLinksKey, lower, deadline) && !lower.startsWith(QStringLiteral("twitter:app:url:")))
            continue;
        if (const auto content = attribute(p.content, tag, deadline))
            found.append(entitiesDecoded(*content));
    }
    for (const QStringView tag : tags(p.link, page, deadline)) {
        const auto href = attribute(p.href, tag, deadline);
        if (!href)
            continue;
        const QString address = entitiesDecoded(*href);
        const auto prefix = p.appAddress ? p.appAddress->firstMatch(address, deadline) : std::nullopt;
        if (!prefix)
            continue;
        // The piece after the store identifier or package name is the app's own scheme.
        const qsizetype length = prefix->whole.start + prefix->whole.length;
        const QString scheme = address.left(length).split(u'/', Qt::SkipEmptyParts).constLast();
        found.append(scheme + QStringLiteral("://") + address.mid(length));
    }
    return found;
}

}

namespace AppLinks {

QStringList named(QStringView page, Deadline deadline) {
    QStringList found;
    QSet<QString> seen;
    try {
        for (const QString& candidate : candidates(page, deadline)) {
            const auto url = Url::parse(candidate);
            if (!url || !url->scheme())
                continue;
            const QString scheme = Text::lower(*url->scheme());
            if (scheme == u"http" || scheme == u"https" || scheme == u"file")
                continue;
            // Repeats are found by exact text, and the list keeps the page's first occurrence of
            // each, in order.
            if (!seen.contains(candidate)) {
                seen.insert(candidate);
                found.append(candidate);
            }
        }
    } catch (const TimeUp&) {
        return {};
    }
    return found;
}

// The limit runs from this call, on a clock that changes to the system time do not move.
QStringList named(QStringView page) {
    return named(page, std::chrono::steady_clock::now() + pageLimit);
}

}
