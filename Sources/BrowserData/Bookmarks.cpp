/*
 * Turns a profile's stored bookmarks into one flat list of web pages. loadBookmarks picks a reader
 * by browser family: a JSON tree for Chromium, an SQL join for Firefox, a property list for
 * Safari. The two tree readers recurse parent before children under the same depth limit and
 * append to a list owned by their caller. A store that can't be read comes back as an empty list,
 * and the filter for web pages runs once at the end, whichever reader was used.
 */
#include "BrowserData/Bookmarks.h"

#include "Base/Database.h"
#include "Base/ReadFile.h"
#include "Base/Text.h"
#include "Base/Url.h"
#include "BrowserData/Chromium/ChromiumFormat.h"
#include "Platform/PropertyList.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QVariantList>
#include <QVariantMap>

#include <algorithm>
#include <limits>
#include <optional>

namespace {

// Bookmark trees are recursive; a damaged or hostile file must not exhaust the stack.
constexpr int maxDepth = 64;

// Exactly an optional sign and ASCII digits within 64 bits. QString::toLongLong would also
// accept surrounding white space, which no browser writes.
std::optional<qint64> strictInteger(QStringView text) {
    qsizetype at = 0;
    bool negative = false;
    if (!text.isEmpty() && (text[0] == u'+' || text[0] == u'-')) {
        negative = text[0] == u'-';
        at = 1;
    }
    // Empty text and a lone sign hold no digits, so they are no number rather than 0.
    if (at == text.size())
        return std::nullopt;
    // Accumulated as a negative number so that the minimum fits.
    constexpr qint64 lowest = std::numeric_limits<qint64>::min();
    qint64 value = 0;
    for (; at < text.size(); ++at) {
        const char16_t c = text[at].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c - u'0';
        // Division truncates towards zero, so for these negative numbers the quotient is the
        // smallest value that can still take the digit. At -922337203685477580 the digit 8 passes
        // and gives exactly the minimum, while 9 raises the bound to -922337203685477579 and is
        // refused before the multiplication could overflow.
        if (value < (lowest + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (!negative) {
        // The minimum has no positive counterpart in 64 bits: "9223372036854775808" without a
        // minus is one too large, and negating it would overflow.
        if (value == lowest)
            return std::nullopt;
        value = -value;
    }
    return value;
}

// The time is expected as a string of digits; a JSON number, malformed text and "0" give 0,
// meaning that no time is known.
double chromiumAdded(const QJsonValue& value) {
    if (!value.isString())
        return 0;
    const auto microseconds = strictInteger(value.toString());
    if (!microseconds || *microseconds == 0)
        return 0;
    return ChromiumFormat::time(*microseconds);
}

// Appends the node itself first, then descends, so the list follows the tree in reading order. The
// roots are at depth 0; a node at depth 64 is still recorded, but its children are not visited.
void walkChromium(const QJsonObject& node, int depth, QList<Bookmark>& out) {
    if (node.value(u"type") == QJsonValue(QStringLiteral("url")) && node.value(u"url").isString())
        out.append(Bookmark{node.value(u"url").toString(), node.value(u"name").toString(),
                            chromiumAdded(node.value(u"date_added"))});
    if (depth >= maxDepth)
        return;
    const QJsonValue children = node.value(u"children");
    if (!children.isArray())
        return;
    const QJsonArray list = children.toArray();
    // One child that is no object discards this whole list of children. The node itself and what
    // was gathered elsewhere in the tree stay.
    if (!std::all_of(list.begin(), list.end(), [](const QJsonValue& child) { return child.isObject(); }))
        return;
    for (const QJsonValue& child : list)
        walkChromium(child.toObject(), depth + 1, out);
}

QList<Bookmark> chromiumBookmarks(const QString& folder) {
    const auto file = readJsonObject(folder + QStringLiteral("/Bookmarks"));
    if (!file || !file->value(u"roots").isObject())
        return {};
    const QJsonObject roots = file->value(u"roots").toObject();
    QStringList names = roots.keys();
    // The order of the roots decides the order of the result, so it is fixed by name here.
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return Text::plainLess(a, b); });
    QList<Bookmark> out;
    for (const QString& name : names)
        if (roots.value(name).isObject())
            walkChromium(roots.value(name).toObject(), 0, out);
    return out;
}

// The inner join leaves out bookmarks whose address row is missing. dateAdded counts microseconds
// since 1970, so it needs the division but not Chromium's shift of epoch: 1700000000000000 becomes
// 1700000000.0.
QList<Bookmark> firefoxBookmarks(const QString& folder) {
    std::vector<Row> found;
    try {
        found = query(folder + QStringLiteral("/places.sqlite"),
                      QStringLiteral("SELECT p.url, b.title, b.dateAdded FROM moz_bookmarks b "
                                     "JOIN moz_places p ON p.id = b.fk WHERE b.type = 1"));
    } catch (const ReadError&) {
        return {};
    }
    QList<Bookmark> out;
    for (const Row& row : found)
        out.append(Bookmark{row.text(0), row.text(1), double(row.asInt(2)) / 1e6});
    return out;
}

// Tests the stored type itself, because toMap would turn an unsuitable value into an empty map and
// hide the difference.
bool isDictionary(const QVariant& value) {
    return value.typeId() == QMetaType::QVariantMap;
}

// The title and the date sit in nested dictionaries of their own. If either is absent or of
// another type, the bookmark is still kept, with an empty title or a time of 0.
void walkSafari(const QVariantMap& node, int depth, QList<Bookmark>& out) {
    const QVariant url = node.value(QStringLiteral("URLString"));
    if (url.typeId() == QMetaType::QString) {
        QString title;
        const QVariant about = node.value(QStringLiteral("URIDictionary"));
        if (isDictionary(about)) {
            const QVariant text = about.toMap().value(QStringLiteral("title"));
            if (text.typeId() == QMetaType::QString)
                title = text.toString();
        }
        double added = 0;
        const QVariant reading = node.value(QStringLiteral("ReadingList"));
        if (isDictionary(reading)) {
            const QVariant date = reading.toMap().value(QStringLiteral("DateAdded"));
            if (date.typeId() == QMetaType::QDateTime && date.toDateTime().isValid())
                added = double(date.toDateTime().toMSecsSinceEpoch()) / 1e3;
        }
        out.append(Bookmark{url.toString(), title, added});
    }
    if (depth >= maxDepth)
        return;
    const QVariant children = node.value(QStringLiteral("Children"));
    if (children.typeId() != QMetaType::QVariantList)
        return;
    const QVariantList list = children.toList();
    // As in walkChromium, one child of the wrong type drops the whole list of children.
    if (!std::all_of(list.begin(), list.end(), isDictionary))
        return;
    for (const QVariant& child : list)
        walkSafari(child.toMap(), depth + 1, out);
}

QList<Bookmark> safariBookmarks(const Profile& profile) {
    // Safari keeps one bookmark file for all its profiles; it belongs to the default one.
    if (profile.id() != u"Default")
        return {};
    const auto file = PropertyList::read(profile.path() + QStringLiteral("/Bookmarks.plist"));
    if (!file || !isDictionary(*file))
        return {};
    QList<Bookmark> out;
    walkSafari(file->toMap(), 0, out);
    return out;
}

// Only web pages are worth offering: bookmarklets, local files and addresses without a host
// are left out. Schemes are matched as stored, so an upper-case "HTTPS:" is left out too.
bool isWebPage(const QString& address) {
    // A cheap test that spares parsing the addresses it rules out.
    if (!address.startsWith(QStringLiteral("http")))
        return false;
    const auto url = Url::parse(address);
    return url && (url->percentEncodedHost() || url->host());
}

}

QList<Bookmark> loadBookmarks(const Profile& profile) {
    QList<Bookmark> all;
    switch (profile.browser().family()) {
    case Family::chromium:
        all = chromiumBookmarks(profile.path());
        break;
    case Family::firefox:
        // Containers share the profile's bookmarks; they are offered once, on the profile.
        if (!profile.container())
            all = firefoxBookmarks(profile.path());
        break;
    case Family::safari:
        all = safariBookmarks(profile);
        break;
    }
    // The strings are moved out of the first list, which is not read again afterwards.
    QList<Bookmark> kept;
    for (Bookmark& bookmark : all)
        if (isWebPage(bookmark.url))
            kept.append(std::move(bookmark));
    return kept;
}
