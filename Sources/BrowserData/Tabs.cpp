/*
 * Adds pages from open or recently closed tabs to a profile's facts, and reads such pages from
 * Safari's tab database. safariTabs returns them by profile, with times that only tell when a tab
 * was last viewed; addTabs takes one profile's pages and adds those its history does not already
 * cover. The pages also serve as a check on the history itself: an exact page time well past the
 * newest hop marks the history as stopped.
 */
#include "BrowserData/Tabs.h"

#include "Base/Database.h"
#include "Base/Sites.h"
#include "Base/Text.h"
#include "Platform/PropertyList.h"

#include <QDateTime>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace {

// An exact page time is the visit itself; a tab's time only says the tab was used that day.
constexpr double exactWindow = 60;
constexpr double tabWindow = 86400;
// Tabs newer than the history by more than this mean the history is no longer written.
constexpr double stoppedAfter = 7200;

std::optional<qint64> hexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return std::nullopt;
}

}

// All or nothing: empty text, an odd length or a single bad digit gives no data instead of a
// partial result.
std::optional<QByteArray> dataFromHex(QStringView hex) {
    if (hex.isEmpty() || hex.size() % 2 != 0)
        return std::nullopt;
    QByteArray bytes;
    bytes.reserve(hex.size() / 2);
    for (qsizetype i = 0; i < hex.size(); i += 2) {
        const auto high = hexDigit(hex[i]);
        const auto low = hexDigit(hex[i + 1]);
        if (!high || !low)
            return std::nullopt;
        // Two digits make one byte: "4f" gives 4 * 16 + 15 = 79.
        bytes.append(char(*high * 16 + *low));
    }
    return bytes;
}

void addTabs(Facts& facts, const QList<TabPage>& pages) {
    QList<TabPage> candidates;
    for (const TabPage& page : pages) {
        // An address without a host also differs from the new tab host, so it stays a candidate
        // here. It is dropped before being added as a visit, but its exact time still counts in
        // the check at the end.
        if (hostOf(page.url) != QString::fromLatin1(newTabPageHost))
            candidates.append(page);
    }
    // Without open pages there is nothing to add and nothing to compare: the hops are not read.
    if (candidates.isEmpty())
        return;

    // Collected before any page is added, so pages are measured against the history alone and not
    // against each other.
    QHash<QString, double> latest;
    std::optional<double> newestHop;
    forEachHop(facts, [&](const Visit& hop) {
        auto found = latest.find(hop.url);
        if (found == latest.end())
            latest.insert(hop.url, hop.time);
        else
            *found = std::max(*found, hop.time);
        newestHop = newestHop ? std::max(*newestHop, hop.time) : hop.time;
    });

    // Oldest first, so new visits are appended in time order and the earliest page with a title
    // supplies it. Pages with equal times keep their given order.
    QList<TabPage> sorted = candidates;
    std::stable_sort(sorted.begin(), sorted.end(), [](const TabPage& a, const TabPage& b) { return a.time < b.time; });
    QSet<QString> seen;
    for (const TabPage& page : sorted) {
        const double window = page.exact ? exactWindow : tabWindow;
        // A hop counts as covering the page from the window's start onwards, with no upper limit.
        // For a tab time of 100000 any hop at 13600 or later will do; for an exact time it must be
        // 99940 or later.
        if (const auto found = latest.constFind(page.url); found != latest.constEnd() && *found >= page.time - window)
            continue;
        const auto host = hostOf(page.url);
        // A time that is not a number of seconds cannot form the merge key.
        if (!host || !std::isfinite(page.time) || std::fabs(page.time) >= 9.2e18)
            continue;
        // Times are cut to whole seconds, so the same address at 12.1 and 12.9 is added once. The
        // bound above keeps the conversion within a 64-bit integer.
        const QString key = page.url + u' ' + QString::number(qint64(page.time));
        if (seen.contains(key))
            continue;
        seen.insert(key);
        facts.visits.append(Visit{page.time, page.url, *host, page.kind});
        facts.fromTabs += 1;
        // A title already known from the history is kept.
        if (!page.title.isEmpty() && !facts.titles.contains(page.url))
            facts.titles.insert(page.url, page.title);
    }

    // Looks at all candidates, including those skipped above, but only at exact times. With the
    // newest hop at 10000, an exact page at 17201 marks the history as stopped at 10000, while one
    // at 17200 does not. Without any hop there is nothing to compare.
    if (newestHop) {
        std::optional<double> newestExact;
        for (const TabPage& page : candidates) {
            if (page.exact)
                newestExact = newestExact ? std::max(*newestExact, page.time) : page.time;
        }
        if (newestExact && *newestExact > *newestHop + stoppedAfter)
            facts.historyStopped = *newestHop;
    }
}

// Resolves each tab through its group to a profile, in passes because a folder row may come before
// the row of its parent. Keys are upper-cased external UUIDs, or "Default" for the default
// profile.
QHash<QString, QList<TabPage>> safariTabs(const QString& dataFolder) {
    const QString database = dataFolder + QStringLiteral("/SafariTabs.db");
    std::vector<Row> folders, tabs, windows;
    try {
        folders =
            query(database,
                  QStringLiteral("SELECT id, parent, subtype, hidden, external_uuid FROM bookmarks WHERE type = 1"));
        tabs = query(database,
                     QStringLiteral("SELECT parent, url, title, hex(extra_attributes) FROM bookmarks "
                                    "WHERE type = 0 AND url LIKE 'http%' AND deleted = 0"));
    } catch (const ReadError&) {
        return {};
    }
    // The windows are optional: if they cannot be read both sets stay empty, and the hidden flag
    // alone decides which top-level groups count.
    try {
        windows = query(database, QStringLiteral("SELECT local_tab_group_id, private_tab_group_id FROM windows"));
    } catch (const ReadError&) {
    }

    // Lets a NULL or non-integer group id be skipped instead of entering a set as a number.
    const auto isInteger = [](const Row& row, std::size_t column) {
        return column < row.values.size() && row.values[column] && std::holds_alternative<qint64>(*row.values[column]);
    };
    QSet<qint64> localGroups, privateGroups;
    for (const Row& row : windows) {
        if (isInteger(row, 0))
            localGroups.insert(row.asInt(0));
        if (isInteger(row, 1))
            privateGroups.insert(row.asInt(1));
    }

    QHash<qint64, QString> profiles;
    for (const Row& row : folders) {
        if (row.asInt(2) == 2 && !profiles.contains(row.asInt(0)))
            profiles.insert(row.asInt(0), Text::upper(row.text(4)));
    }

    QHash<qint64, QString> groups;
    for (const Row& row : folders) {
        const qint64 id = row.asInt(0);
        if (privateGroups.contains(id) || row.asInt(2) == 2)
            continue;   // private windows leave no trace
        // Only the direct parent is looked at. A group under a profile folder belongs to that
        // profile; a top-level one belongs to the default profile if a window uses it as its local
        // group or it is not hidden. Other groups, and so their tabs, are left out.
        const qint64 parent = row.asInt(1);
        if (profiles.contains(parent))
            groups.insert(id, profiles.value(parent));
        else if (parent == 0 && id != 0 && (localGroups.contains(id) || row.asInt(3) == 0))
            groups.insert(id, QStringLiteral("Default"));
    }

    QHash<QString, QList<TabPage>> pages;
    for (const Row& row : tabs) {
        const auto group = groups.constFind(row.asInt(0));
        if (group == groups.constEnd() || !hostOf(row.text(1)))
            continue;
        // The query delivers the attributes as hexadecimal text. Empty attributes give an empty
        // text, which dataFromHex refuses, so a tab without them is skipped.
        const auto bytes = dataFromHex(row.text(3));
        const auto attributes = bytes ? PropertyList::parse(*bytes) : std::nullopt;
        if (!attributes || attributes->typeId() != QMetaType::QVariantMap)
            continue;
        const QVariant viewed = attributes->toMap().value(QStringLiteral("DateLastViewed"));
        if (viewed.typeId() != QMetaType::QDateTime)
            continue;
        const double time = double(viewed.toDateTime().toMSecsSinceEpoch()) / 1000.0;
        // Marked as not exact because the date belongs to the tab's last viewing, so addTabs
        // applies the day-long window.
        pages[*group].append(TabPage{time, row.text(1), row.text(2), VisitKind::other, false});
    }
    return pages;
}
