/*
 * Lays down a made-up set of Safari files beneath one folder: a history database for each home,
 * bookmarks for the default home only, and a tab-group database that describes the Family profile
 * and its extension state. writeSafari walks safariHomes() and passes one generator down to every
 * visit, so the order of homes, sites and visits decides which time each visit gets. Database rows
 * are kept only once their DB is committed, while property lists go straight to disk.
 */
#include "Simulation/Writer.h"

#include "Base/Numbers.h"
#include "Base/Sites.h"
#include "BrowserData/SimulationSwitch.h"
#include "Platform/BuildInfo.h"
#include "Platform/PropertyList.h"

#include <QDateTime>
#include <QDir>
#include <QUuid>
#include <QVariantList>
#include <QVariantMap>

namespace Simulation {
namespace {

// Used twice: as the folder name of the Family home and as external_uuid of its profile row. The
// two must stay equal, or the row names a folder that isn't there.
const QString familyProfile = QStringLiteral("5B1F2C8E-3D4A-4E6B-9C7D-8E9F0A1B2C3D");
// The application's Safari extension, as Safari keys it: identifier and team.
const QString extensionKey = BuildInfo::bundleIdentifier + QStringLiteral(".safari (K8TQ2ZX5WM)");

// Visits land between one hour and thirty days before now.
constexpr std::uint64_t visitSpread = 2588401;
constexpr double hour = 3600;
constexpr double nineDays = 777600;
constexpr int phoneVisits = 40;

// url is unique, so two history items can't share an address, and a visit can be the source or the
// destination of at most one redirect. Visits without a redirect leave those columns NULL, which
// SQLite's UNIQUE lets repeat.
const char* const historySchema =
    "CREATE TABLE history_items (id INTEGER PRIMARY KEY AUTOINCREMENT, url TEXT NOT NULL UNIQUE, "
    "domain_expansion TEXT NULL, visit_count INTEGER NOT NULL, daily_visit_counts BLOB NOT NULL, "
    "weekly_visit_counts BLOB NULL, autocomplete_triggers BLOB NULL, "
    "should_recompute_derived_visit_counts INTEGER NOT NULL, visit_count_score INTEGER NOT NULL, "
    "status_code INTEGER NOT NULL DEFAULT 0);"
    "CREATE TABLE history_visits (id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "history_item INTEGER NOT NULL REFERENCES history_items(id) ON DELETE CASCADE, visit_time REAL NOT NULL, "
    "title TEXT NULL, load_successful BOOLEAN NOT NULL DEFAULT 1, http_non_get BOOLEAN NOT NULL DEFAULT 0, "
    "synthesized BOOLEAN NOT NULL DEFAULT 0, "
    "redirect_source INTEGER NULL UNIQUE REFERENCES history_visits(id) ON DELETE CASCADE, "
    "redirect_destination INTEGER NULL UNIQUE REFERENCES history_visits(id) ON DELETE CASCADE, "
    "origin INTEGER NOT NULL DEFAULT 0, generation INTEGER NOT NULL DEFAULT 0, "
    "attributes INTEGER NOT NULL DEFAULT 0, score INTEGER NOT NULL DEFAULT 0);";

const QString itemInsert =
    QStringLiteral("INSERT INTO history_items(url, domain_expansion, visit_count, daily_visit_counts, "
                   "should_recompute_derived_visit_counts, visit_count_score) VALUES(?,?,?,?,0,?)");
// Takes four values where itemInsert takes five: the score of the redirecting address is fixed at
// 0.
const QString bareItemInsert =
    QStringLiteral("INSERT INTO history_items(url, domain_expansion, visit_count, daily_visit_counts, "
                   "should_recompute_derived_visit_counts, visit_count_score) VALUES(?,?,?,?,0,0)");

void writePropertyList(const QString& path, const QVariant& value, PropertyList::Format format) {
    // An empty result throws before writeFile is reached, so a value that can't be serialized
    // leaves the path untouched.
    const auto bytes = PropertyList::serialize(value, format);
    if (!bytes)
        throw WriteError(QStringLiteral("Couldn't serialize ") + path);
    writeFile(path, *bytes);
}

QString hostFor(const QString& url) {
    return hostOf(url).value_or(QString());
}

// Turns seconds since 1970, the scale of now, into seconds since the property-list reference date,
// the scale of visit_time.
double safariTime(double moment) {
    return moment - PropertyList::referenceDate;
}

double visitMoment(double now, Rng& rng) {
    // The remainder runs from 0 to 2588400, so the age runs from 3600 to 2592000 seconds, exactly
    // thirty days. Each call takes one step of the generator.
    return now - (hour + double(rng.next() % visitSpread));
}

// Takes no step of the world's generator, so calling it doesn't shift any visit time; the value
// differs on every run. Upper case without braces is the form familyProfile has too.
QString newUuid() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// The title sits inside URIDictionary here, whereas a list holds its own directly under Title.
QVariantMap leaf(const QString& title, const QString& url) {
    return {
        {QStringLiteral("WebBookmarkType"), QStringLiteral("WebBookmarkTypeLeaf")},
        {QStringLiteral("URLString"), url},
        {QStringLiteral("URIDictionary"), QVariantMap{{QStringLiteral("title"), title}}},
    };
}

QVariantMap list(const QString& title, const QVariantList& children) {
    return {
        {QStringLiteral("WebBookmarkType"), QStringLiteral("WebBookmarkTypeList")},
        {QStringLiteral("Title"), title},
        {QStringLiteral("Children"), children},
    };
}

QVariantMap bookmarks(double now) {
    QVariantMap reading =
        leaf(QStringLiteral("Slow cooker chili"), QStringLiteral("https://www.stewpot.example/slow-cooker-chili"));
    // A property list stores a real date, so this one stays on the 1970 scale, in milliseconds,
    // and doesn't go through safariTime.
    const QDateTime added = QDateTime::fromMSecsSinceEpoch(toInt64((now - nineDays) * 1000), Qt::UTC);
    reading.insert(QStringLiteral("ReadingList"), QVariantMap{{QStringLiteral("DateAdded"), added}});
    const QVariantMap bar =
        list(QStringLiteral("BookmarksBar"),
             {leaf(QStringLiteral("Warranty check"), QStringLiteral("https://checkcoverage.apple.com/"))});
    const QVariantMap readingList = list(QStringLiteral("com.apple.ReadingList"), {reading});
    return list(QString(), {bar, readingList});
}

// Each visit reaches the page through a redirect from its address without "www.", as typing
// the short address does.
void writeSite(DB& db, const SafariSite& site, double now, Rng& rng) {
    const qint64 page = db.run(itemInsert, {site.url, hostFor(site.url), site.count, QByteArray(), site.count * 100});
    QString bareUrl = site.url;
    bareUrl.replace(QStringLiteral("https://www."), QStringLiteral("https://"));
    // A URL without "www." breaks the uniqueness of url, and the run gives the page's own id.
    const qint64 bare = db.run(bareItemInsert, {bareUrl, hostFor(bareUrl), site.count, QByteArray()});
    // Each turn adds one visit to either item, so both really have the visit_count given to them
    // above: a count of 12 makes 24 rows in history_visits.
    for (qint64 i = 0; i < site.count; ++i) {
        const double at = safariTime(visitMoment(now, rng));
        const qint64 source = db.run(
            QStringLiteral("INSERT INTO history_visits(history_item, visit_time, title) VALUES(?,?,NULL)"), {bare, at});
        // The page's visit falls 0.2 seconds after the redirecting one, so sorting by time keeps
        // the pair in order.
        const qint64 destination =
            db.run(QStringLiteral(
                       "INSERT INTO history_visits(history_item, visit_time, title, redirect_source) VALUES(?,?,?,?)"),
                   {page, at + 0.2, site.title, source});
        // The source row had to exist before the destination could refer to it, so its link
        // forward can be filled in only now that both ids are known.
        db.run(QStringLiteral("UPDATE history_visits SET redirect_destination = ? WHERE id = ?"),
               {destination, source});
    }
}

// Visits synced from another device (origin 1), which the reader must leave out.
void writePhoneOnly(DB& db, double now, Rng& rng) {
    const qint64 item =
        db.run(itemInsert,
               {phoneOnlyPage, hostFor(phoneOnlyPage), qint64(phoneVisits), QByteArray(), qint64(phoneVisits) * 100});
    // The loop runs to the same constant as the visit_count above, so the item's total and its
    // rows agree.
    for (int i = 0; i < phoneVisits; ++i)
        db.run(QStringLiteral("INSERT INTO history_visits(history_item, visit_time, title, origin) VALUES(?,?,?,1)"),
               {item, safariTime(visitMoment(now, rng)), QStringLiteral("Phone Only")});
}

void writeHome(const SafariHome& home, const QString& folder, double now, Rng& rng) {
    makeFolder(folder);
    // Not committed when a later step throws, so a half-written home keeps no rows.
    DB db(folder + QStringLiteral("/History.db"));
    db.script(historySchema);
    for (const SafariSite& site : home.sites)
        writeSite(db, site, now, rng);
    // The phone visits draw after all sites of this home, so adding a site visit shifts their
    // times as well.
    if (!home.family) {
        writePhoneOnly(db, now, rng);
        writePropertyList(folder + QStringLiteral("/Bookmarks.plist"), bookmarks(now), PropertyList::Format::binary);
    }
    // Comes after the bookmarks, so a failure to write those drops the history too.
    db.commit();
}

// The container folder isn't made before the database is opened in it, so this must run after the
// Family home has been written beneath it.
void writeTabGroups(const QString& container) {
    DB db(container + QStringLiteral("/SafariTabs.db"));
    db.script("CREATE TABLE bookmarks (id INTEGER PRIMARY KEY AUTOINCREMENT, parent INTEGER, type INTEGER, "
              "subtype INTEGER, title TEXT, external_uuid TEXT, server_id TEXT);");
    // A top-level row of type 1 and subtype 2 is a profile; its folder is named by external_uuid.
    const QString server = newUuid();
    db.run(QStringLiteral("INSERT INTO bookmarks(parent, type, subtype, title, external_uuid, server_id) "
                          "VALUES(0,1,2,'Family',?,?)"),
           {familyProfile, server});

    // The extension's state lives under the server id, not under the profile's own folder.
    const QString extensions = container + QStringLiteral("/Profiles/") + server + QStringLiteral("/WebExtensions");
    makeFolder(extensions);
    const QVariantMap state{
        {QStringLiteral("Enabled"), true},
        {QStringLiteral("ProfileIdentifier"), QString::fromLatin1(safariFamilyExtension)},
    };
    // The file maps each extension's key to its state; the key must match the way Safari writes
    // it, identifier and team in brackets.
    writePropertyList(extensions + QStringLiteral("/Extensions.plist"), QVariantMap{{extensionKey, state}},
                      PropertyList::Format::xml);

    // A tab group (subtype 0) is no profile.
    db.run(QStringLiteral(
               "INSERT INTO bookmarks(parent, type, subtype, title, external_uuid) VALUES(0,1,0,'Tab group',?)"),
           {newUuid()});
    db.commit();
}

}

// The World goes unread: the sites come from safariHomes(), and only the visit times depend on the
// generator.
void writeSafari(const World&, const QString& folder, double now, Rng& rng) {
    const QString container = folder + QStringLiteral("/Container");
    for (const SafariHome& home : safariHomes()) {
        const QString place =
            home.family ? container + QStringLiteral("/Profiles/") + familyProfile : folder + QStringLiteral("/Home");
        writeHome(home, place, now, rng);
    }
    writeTabGroups(container);
}

}
