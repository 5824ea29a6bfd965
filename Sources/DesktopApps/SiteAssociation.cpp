/*
 * Turns the JSON of an association document into one record per developer team, and answers which
 * paths such a record takes. parse reads the details, groups them by team, then removes repeats
 * and sorts. The matching methods of SiteApp all rest on glob, so takes and words agree on what a
 * pattern covers. Malformed documents give an empty list, while a malformed stored record throws
 * DecodeError in decode. Nothing is kept between calls; every result is built from the arguments
 * or the record itself.
 */
#include "DesktopApps/SiteAssociation.h"

#include "Base/DecodeError.h"
#include "Base/JsonRecords.h"
#include "Base/Text.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <vector>

namespace {

// Below U+0300 every UTF-16 unit is one user-perceived character already in composed form, but
// for CR LF, which is one; such texts are matched unit by unit.
bool isSimple(QStringView text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x300 && c != u'\r'; });
}

// The user-perceived characters of a text, each composed, so that canonically equal characters
// compare equal and "?" stands for a letter with its accents.
std::vector<QString> characters(QStringView text) {
    std::vector<QString> result;
    // The finder and the mid calls share this one copy, so the boundary positions index the same
    // text.
    const QString copy = text.toString();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, copy);
    qsizetype start = 0;
    // toNextBoundary gives -1 past the last boundary, which ends the loop; an empty text yields no
    // characters.
    for (qsizetype end = finder.toNextBoundary(); end > 0; end = finder.toNextBoundary()) {
        result.push_back(copy.mid(start, end - start).normalized(QString::NormalizationForm_C));
        start = end;
    }
    return result;
}

bool isChar(QChar c, char16_t wanted) {
    return c == wanted;
}
bool isChar(const QString& c, char16_t wanted) {
    return c.size() == 1 && c[0] == wanted;
}

// Matching with one remembered star: on a mismatch the last star swallows one more character,
// so the work is bounded by the product of the two lengths and nothing recurses.
template <typename Sequence>
bool globOver(const Sequence& pattern, const Sequence& text) {
    // Works on a QStringView of units as well as on a vector of composed characters; the isChar
    // overloads hide the difference.
    const qsizetype patternLength = qsizetype(pattern.size()), textLength = qsizetype(text.size());
    qsizetype p = 0, t = 0, m = 0;
    std::optional<qsizetype> star;
    while (t < textLength) {
        if (p < patternLength && (isChar(pattern[p], u'?') || pattern[p] == text[t])) {
            ++p;
            ++t;
        } else if (p < patternLength && isChar(pattern[p], u'*')) {
            star = p;
            m = t;
            ++p;
        } else if (star) {
            // Pattern "/a*c" on "/abcc": the star is noted at p = 2 with m = 2, "c" fails on "b",
            // so t restarts at 3 and "c" matches. One "c" is left with the pattern used up, so t
            // restarts at 4, "c" matches again and both end together.
            p = *star + 1;
            t = ++m;
        } else {
            return false;
        }
    }
    // Stars left over stand for an empty run, so "/a*" matches "/a". Anything else left in the
    // pattern means no match.
    while (p < patternLength && isChar(pattern[p], u'*'))
        ++p;
    return p == patternLength;
}

bool hasLetter(QStringView text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        // A letter beyond U+FFFF takes two units and neither half counts as a letter alone, so the
        // pair is joined before the test.
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        if (QChar::isLetter(c))
            return true;
    }
    return false;
}

// The strings of an array made only of strings; nothing for anything else.
std::optional<QStringList> stringList(const QJsonValue& value) {
    // A missing key reads as an undefined value and ends here too. An empty array passes and gives
    // an empty list, which callers can tell from nothing.
    if (!value.isArray())
        return std::nullopt;
    QStringList list;
    for (const QJsonValue& item : value.toArray()) {
        if (!item.isString())
            return std::nullopt;
        list.append(item.toString());
    }
    return list;
}

// One item that is not an object rejects the whole array. For "details" that empties the whole
// parse; for "components" only the components are lost and the paths are still read.
std::optional<QJsonArray> objectList(const QJsonValue& value) {
    if (!value.isArray())
        return std::nullopt;
    const QJsonArray array = value.toArray();
    if (!std::all_of(array.begin(), array.end(), [](const QJsonValue& item) { return item.isObject(); }))
        return std::nullopt;
    return array;
}

// Strict counterpart of stringList for stored records: a missing key, another type or one item
// that is not a string throws. An empty array is accepted.
QStringList requiredList(const QJsonObject& object, QLatin1String key) {
    const auto list = stringList(object.value(key));
    if (!list)
        throw DecodeError();
    return *list;
}

QString requiredString(const QJsonObject& object, QLatin1String key) {
    const QJsonValue value = object.value(key);
    if (!value.isString())
        throw DecodeError();
    return value.toString();
}

struct Patterns {
    QStringList include, exclude;
};

// A detail's inclusions and exclusions: its components first, then its paths.
Patterns patternsOf(const QJsonObject& detail) {
    Patterns patterns;
    if (const auto components = objectList(detail.value(QLatin1String("components")))) {
        for (const QJsonValue& item : *components) {
            const QJsonObject component = item.toObject();
            const QJsonValue path = component.value(QLatin1String("/"));
            // A component without a text under "/" gives no path pattern, so it adds nothing to
            // either list.
            if (!path.isString())
                continue;
            // Only a JSON true excludes; a missing value, a number or a text leaves the pattern an
            // inclusion.
            const QJsonValue exclude = component.value(QLatin1String("exclude"));
            (exclude.isBool() && exclude.toBool() ? patterns.exclude : patterns.include).append(path.toString());
        }
    }
    if (const auto paths = stringList(detail.value(QLatin1String("paths")))) {
        for (const QString& path : *paths) {
            if (path.startsWith(QLatin1String("NOT ")))
                patterns.exclude.append(path.mid(4));
            else
                patterns.include.append(path);
        }
    }
    return patterns;
}

QStringList appIdentifiersOf(const QJsonObject& detail) {
    // A well-formed "appIDs" wins even when empty; "appID" is read only when the list is missing
    // or malformed.
    if (const auto identifiers = stringList(detail.value(QLatin1String("appIDs"))))
        return *identifiers;
    const QJsonValue single = detail.value(QLatin1String("appID"));
    if (single.isString())
        return {single.toString()};
    return {};
}

}

namespace SiteAssociation {

bool glob(QStringView pattern, QStringView text) {
    // Both sides must be simple, as units can't be compared with composed characters. A pattern
    // holding U+00E9 against a text holding "e" and U+0301 goes the slower way, where both become
    // the same character.
    if (isSimple(pattern) && isSimple(text))
        return globOver(pattern, text);
    return globOver(characters(pattern), characters(text));
}

QStringList unique(const QStringList& texts) {
    QStringList result;
    QSet<QString> seen;
    for (const QString& text : texts) {
        // Compared in composed form but kept as written, so of two spellings of one text the first
        // survives unchanged.
        const QString key = text.normalized(QString::NormalizationForm_C);
        if (seen.contains(key))
            continue;
        seen.insert(key);
        result.append(text);
    }
    return result;
}

QList<SiteApp> parse(const QByteArray& data, const QString& host) {
    const QJsonDocument document = QJsonDocument::fromJson(data);
    // Bytes that are not valid JSON give a null document, which is no object either.
    if (!document.isObject())
        return {};
    const QJsonValue applinks = document.object().value(QLatin1String("applinks"));
    if (!applinks.isObject())
        return {};
    const auto details = objectList(applinks.toObject().value(QLatin1String("details")));
    if (!details)
        return {};

    // Collects what all details say about one team. Patterns are not tied to single apps, so an
    // exclusion given for one app applies to the whole team.
    struct Team {
        QString team;
        QStringList include, exclude, apps;
    };
    QList<Team> teams;
    QHash<QString, qsizetype> byTeam;   // composed team identifier → index in teams
    for (const QJsonValue& item : *details) {
        const QJsonObject detail = item.toObject();
        const Patterns patterns = patternsOf(detail);
        for (const QString& identifier : appIdentifiersOf(detail)) {
            const QStringList pieces = identifier.split(u'.', Qt::SkipEmptyParts);
            if (pieces.isEmpty())
                continue;
            // Counted in user-perceived characters, not units; an identifier whose first piece is
            // of another length is skipped alone.
            const std::vector<QString> team = characters(pieces.first());
            if (team.size() != 10)
                continue;
            std::vector<QString> rest = characters(identifier);
            // Drops the ten team characters and the dot: "ABCDE12345.com.example.app" leaves
            // "com.example.app". The min keeps the erase inside an identifier that has no more
            // than the team.
            rest.erase(rest.begin(), rest.begin() + std::min<qsizetype>(11, qsizetype(rest.size())));
            QString bundle;
            for (const QString& c : rest)
                bundle += c;

            const QString key = pieces.first().normalized(QString::NormalizationForm_C);
            auto found = byTeam.constFind(key);
            if (found == byTeam.cend()) {
                // The size is taken before the append, so it is the index the new team is about to
                // get.
                found = byTeam.insert(key, teams.size());
                teams.append(Team{pieces.first(), {}, {}, {}});
            }
            // Taken only after the append, which may move the list's elements. Indexes in byTeam
            // survive such a move; references would not.
            Team& entry = teams[*found];
            // Two apps of one team in a single detail add the same patterns twice; unique removes
            // the repeats below.
            entry.include += patterns.include;
            entry.exclude += patterns.exclude;
            entry.apps.append(bundle);
        }
    }

    QList<SiteApp> result;
    for (const Team& team : teams)
        result.append(SiteApp{host, team.team, unique(team.include), unique(team.exclude), unique(team.apps)});
    std::stable_sort(result.begin(), result.end(),
                     [](const SiteApp& a, const SiteApp& b) { return Text::plainLess(a.team, b.team); });
    return result;
}

}

bool SiteApp::takes(QStringView path) const {
    const QStringView tested = path.isEmpty() ? QStringView(u"/") : path;
    const auto matches = [&](const QString& pattern) { return SiteAssociation::glob(pattern, tested); };
    if (std::any_of(exclude.begin(), exclude.end(), matches))
        return false;
    return std::any_of(include.begin(), include.end(), matches);
}

std::optional<QSet<QString>> SiteApp::words(QStringView path) const {
    if (!takes(path))
        return std::nullopt;
    const QStringView tested = path.isEmpty() ? QStringView(u"/") : path;
    QSet<QString> words;
    for (const QString& pattern : include) {
        // takes only proves that some inclusion matches; words must come from the matching ones
        // alone.
        if (!SiteAssociation::glob(pattern, tested))
            continue;
        // "/shop/item-?/42" gives only "shop": "item-?" holds a wildcard and "42" has no letter.
        for (const QString& segment : pattern.split(u'/', Qt::SkipEmptyParts))
            if (!segment.contains(u'*') && !segment.contains(u'?') && hasLetter(segment))
                words.insert(segment);
    }
    if (words.isEmpty())
        return std::nullopt;
    return words;
}

QStringList SiteApp::pages() const {
    QStringList pages;
    // Taken by value, since the pattern is rewritten for display and the record must keep its own.
    for (QString pattern : include) {
        pattern.replace(QLatin1String("/*"), QStringLiteral("/\u2026"));
        pattern.replace(u'*', QChar(0x2026));
        if (hasLetter(pattern))
            pages.append(host + pattern);
    }
    return pages;
}

// These keys are the ones decode reads; a renamed key would make stored records unreadable, or
// lose the apps silently.
QJsonObject SiteApp::encode() const {
    return QJsonObject{
        {QStringLiteral("host"), host},
        {QStringLiteral("team"), team},
        {QStringLiteral("include"), QJsonArray::fromStringList(include)},
        {QStringLiteral("exclude"), QJsonArray::fromStringList(exclude)},
        {QStringLiteral("apps"), QJsonArray::fromStringList(apps)},
    };
}

SiteApp SiteApp::decode(const QJsonValue& value) {
    if (!value.isObject())
        throw DecodeError();
    const QJsonObject object = value.toObject();
    SiteApp entry;
    entry.host = requiredString(object, QLatin1String("host"));
    entry.team = requiredString(object, QLatin1String("team"));
    entry.include = requiredList(object, QLatin1String("include"));
    entry.exclude = requiredList(object, QLatin1String("exclude"));
    // A missing (or null) "apps" reads as none.
    const QJsonValue apps = object.value(QLatin1String("apps"));
    // Only absence is forgiven: an "apps" of another type still throws, like the other lists.
    if (!apps.isUndefined() && !apps.isNull())
        entry.apps = requiredList(object, QLatin1String("apps"));
    return entry;
}

QByteArray SiteApp::encodeList(const QList<SiteApp>& list) {
    return encodeRecords(list, [](const SiteApp&) { return true; });
}

std::optional<QList<SiteApp>> SiteApp::decodeList(const QByteArray& bytes) {
    return decodeRecords<SiteApp>(bytes);
}
