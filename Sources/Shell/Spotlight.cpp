/*
 * Turns the profiles and top sites of an index into search items and hands them to the system's
 * search when they differ from the last ones. An update builds the list, compares it with the
 * remembered one, adds thumbnails, remembers the new list, and then deletes the domain and indexes
 * the entries in that order. The remembered list and the thumbnail caches live in function-local
 * statics without a lock, which is why calls must stay on one thread.
 */
#include "Shell/Spotlight.h"

#include "Platform/AppIcon.h"
#include "Platform/Bundle.h"
#include "Platform/Log.h"
#include "Platform/SearchIndex.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QSet>

#include <memory>

namespace Spotlight {
namespace {

const QString category = QStringLiteral("spotlight");

// What was handed to the system last; none at start and after clear.
std::optional<std::vector<Item>>& indexed() {
    // An optional keeps "nothing handed over" apart from "an empty list handed over", so the first
    // update goes to the system even when the index has no profiles.
    static std::optional<std::vector<Item>> items;
    return items;
}

// Thumbnails by browser bundle identifier, for the life of the process, and the browsers for
// which none could be made (so that their icons are not looked for at every item).
QHash<QString, QByteArray>& icons() {
    static QHash<QString, QByteArray> made;
    return made;
}
QSet<QString>& without() {
    static QSet<QString> browsers;
    return browsers;
}

// Every failure ends in a null image, whether there is no application, no icon file or an
// unreadable one; icon() tests just for that.
QImage imageOf(const std::optional<QString>& application) {
    if (!application)
        return {};
    const auto file = AppIcon::file(*application);
    return file ? QImage(*file) : QImage();
}

void logged(const std::optional<QString>& error, std::size_t count) {
    if (error)
        Log::error(category, QStringLiteral("Spotlight: ") + *error);
    else
        Log::info(category, QStringLiteral("Spotlight: %1 items").arg(count));
}

// Used for clear(), where a success has no item count to report and stays silent.
void logError(const std::optional<QString>& error) {
    if (error)
        Log::error(category, QStringLiteral("Spotlight: ") + *error);
}

QStringList aboutsOf(const std::vector<Item>& items) {
    QStringList abouts;
    for (const Item& item : items)
        abouts.append(item.about);
    return abouts;
}

QStringList idsOf(const std::vector<Item>& items) {
    QStringList ids;
    for (const Item& item : items)
        ids.append(item.id());
    return ids;
}

}

std::vector<Item> items(const Index& index) {
    std::vector<Item> all;
    for (const ProfilePtr& profile : index.profiles()) {
        const QString& browser = profile->browser().name();
        const QString& email = profile->email();
        Item own;
        own.key = profile->key();
        own.title = profile->name();
        own.about = QCoreApplication::translate("Spotlight", "Brevanto · a new %1 window in this profile").arg(browser);
        own.words = {profile->name(), browser};
        // Skipped when empty so that no blank keyword reaches the search.
        if (!email.isEmpty())
            own.words.append(email);
        own.words << QStringLiteral("profile") << QStringLiteral("Brevanto");
        all.push_back(std::move(own));

        for (const Index::TopSite& top : index.topSites(profile, sitesPerProfile)) {
            Item site;
            site.key = profile->key();
            site.url = top.url;
            site.title = top.site;
            site.about = QCoreApplication::translate("Spotlight", "Brevanto · opens in %1").arg(profile->label());
            // The part before the first dot is a keyword of its own: "mail.example.org" is also
            // found by "mail", and a name without a dot is simply repeated.
            site.words = {top.site, top.site.section(u'.', 0, 0), profile->name(), browser};
            if (!email.isEmpty())
                site.words.append(email);
            site.words.append(QStringLiteral("Brevanto"));
            // Visits become the ranking hint in update(), so that busier sites can come first.
            site.rank = top.visits;
            all.push_back(std::move(site));
        }
    }
    return all;
}

void update(const Index& index) {
    std::vector<Item> fresh = items(index);
    // Order counts in both comparisons. Ranks and keywords are not compared, so new visit counts
    // that leave ids, descriptions and order alone cause no new indexing.
    if (const auto& last = indexed(); last && idsOf(*last) == idsOf(fresh) && aboutsOf(*last) == aboutsOf(fresh))
        return;

    // Items carry just the profile's key, and the thumbnail needs its browser; the map saves a
    // search through the profiles for each item.
    QHash<QString, ProfilePtr> byKey;
    for (const ProfilePtr& profile : index.profiles())
        byKey.insert(profile->key(), profile);

    std::vector<SearchIndex::Item> searchable;
    searchable.reserve(fresh.size());
    for (const Item& item : fresh) {
        SearchIndex::Item entry;
        entry.id = item.id();
        entry.domain = domain;
        entry.title = item.title;
        entry.displayName = item.title;
        entry.contentDescription = item.about;
        entry.keywords = item.words;
        entry.rankingHint = item.rank;
        if (const ProfilePtr profile = byKey.value(item.key))
            entry.thumbnail = icon(profile->browser());
        searchable.push_back(std::move(entry));
    }
    // Must follow the loop, since the move empties fresh.
    indexed() = std::move(fresh);

    // A failed deletion does not stop the indexing: the new items replace what they can.
    const auto system = SearchIndex::current();
    // Indexing waits for the deletion to finish: the new entries carry the same domain, so a
    // deletion still under way could take them too.
    system->deleteDomains({domain}, [system, searchable = std::move(searchable)](const std::optional<QString>&) {
        const std::size_t count = searchable.size();
        system->index(searchable, [count](const std::optional<QString>& error) { logged(error, count); });
    });
}

void clear() {
    // With nothing remembered, the next update hands everything over again, even if the items are
    // unchanged.
    indexed().reset();
    SearchIndex::current()->deleteDomains({domain}, logError);
}

std::optional<QByteArray> icon(const Browser& browser) {
    if (const auto found = icons().constFind(browser.bundleID()); found != icons().constEnd())
        return *found;
    if (without().contains(browser.bundleID()))
        return std::nullopt;

    const QImage own = imageOf(Bundle::mainPath());
    const QImage theirs = imageOf(browser.app());
    // One readable icon is enough for a thumbnail; only when both are missing is the browser
    // noted, so that later items skip the file lookups.
    if (own.isNull() && theirs.isNull()) {
        without().insert(browser.bundleID());
        return std::nullopt;
    }
    QImage bitmap(thumbnailSize, thumbnailSize, QImage::Format_ARGB32);
    if (bitmap.isNull())
        return std::nullopt;
    // A new QImage has undefined pixels, and the icons may not cover all of them.
    bitmap.fill(Qt::transparent);
    {
        // The scope ends the painter before the bitmap is saved.
        QPainter painter(&bitmap);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // With a size of 128, half is 64: the browser's icon fills the 64 by 64 square at (64,
        // 64), drawn second so that it lies on top.
        const int half = thumbnailSize / 2;
        if (!own.isNull())
            painter.drawImage(QRect(0, 0, thumbnailSize, thumbnailSize), own);
        if (!theirs.isNull())
            painter.drawImage(QRect(half, half, half, half), theirs);   // the lower right quarter
    }

    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // A failed encoding is not noted in without(), so the next call for this browser tries again.
    if (!bitmap.save(&buffer, "PNG")) {
        icons().remove(browser.bundleID());
        return std::nullopt;
    }
    icons().insert(browser.bundleID(), bytes);
    return bytes;
}

// Touches memory alone: unlike clear(), it leaves the system's items in place.
void resetForTesting() {
    indexed().reset();
    icons().clear();
    without().clear();
}

}
