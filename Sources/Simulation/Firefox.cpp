/*
 * Writes one simulated Firefox profile into a folder: places.sqlite with history, typed input and
 * a bookmark, cookies.sqlite, and logins.json. Loads from the Life passed in become chains of
 * visits that share origin and place rows, found again through in-memory maps from address to row
 * id. All three steps draw from one Rng in a fixed order, so a draw added to an earlier step
 * changes the later ones. Times count from 1970, in microseconds or milliseconds depending on the
 * field.
 */
#include "Simulation/Writer.h"

#include "Base/Numbers.h"
#include "Base/Sites.h"
#include "Platform/Clock.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include <algorithm>

namespace Simulation {
namespace {

// Turns a missing host into an empty string, so addresses without one share a single origin row
// and get "." as their reversed host.
QString hostOfLink(const QString& address) {
    return hostOf(address).value_or(QString());
}

// Letters and digits only, so tokens need no escaping in JSON and fit inside base64 text. Guids,
// cookie values and login blobs all use it; changing it changes them all.
const QString tokenAlphabet = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");

// A bookmarked page that no load ever visits.
const QString unvisitedPage = QStringLiteral("https://baking.example/sourdough-starter");

// moz_places has no unique constraint on url, so one row per address depends on the map in
// writePlaces. Columns that the inserts leave out, such as url_hash, take their defaults or NULL.
constexpr const char* placesSchema =
    "PRAGMA user_version = 87;\n"
    "CREATE TABLE moz_origins (id INTEGER PRIMARY KEY, prefix TEXT NOT NULL, host TEXT NOT NULL, "
    "frecency INTEGER NOT NULL, recalc_frecency INTEGER NOT NULL DEFAULT 0, alt_frecency INTEGER, "
    "recalc_alt_frecency INTEGER NOT NULL DEFAULT 0, block_until_ms INTEGER, block_pages_until_ms INTEGER, "
    "UNIQUE (host, prefix));\n"
    "CREATE TABLE moz_places (id INTEGER PRIMARY KEY, url LONGVARCHAR, title LONGVARCHAR, rev_host LONGVARCHAR, "
    "visit_count INTEGER DEFAULT 0, hidden INTEGER DEFAULT 0 NOT NULL, typed INTEGER DEFAULT 0 NOT NULL, "
    "frecency INTEGER DEFAULT -1 NOT NULL, last_visit_date INTEGER, guid TEXT, "
    "foreign_count INTEGER DEFAULT 0 NOT NULL, url_hash INTEGER DEFAULT 0 NOT NULL, description TEXT, "
    "preview_image_url TEXT, origin_id INTEGER REFERENCES moz_origins(id), site_name TEXT, "
    "recalc_frecency INTEGER NOT NULL DEFAULT 0, alt_frecency INTEGER, "
    "recalc_alt_frecency INTEGER NOT NULL DEFAULT 0);\n"
    "CREATE TABLE moz_historyvisits (id INTEGER PRIMARY KEY, from_visit INTEGER, place_id INTEGER, "
    "visit_date INTEGER, visit_type INTEGER, session INTEGER, source INTEGER DEFAULT 0 NOT NULL, "
    "triggeringPlaceId INTEGER);\n"
    "CREATE TABLE moz_inputhistory (place_id INTEGER NOT NULL, input LONGVARCHAR NOT NULL, use_count INTEGER, "
    "PRIMARY KEY (place_id, input));\n";

// Run separately, after the history is in. A row refers to its page by fk, a moz_places id, and to
// its folder by parent, another id of this same table.
constexpr const char* bookmarksSchema =
    "CREATE TABLE moz_bookmarks (id INTEGER PRIMARY KEY, type INTEGER, fk INTEGER DEFAULT NULL, "
    "parent INTEGER, position INTEGER, title LONGVARCHAR, keyword_id INTEGER, folder_type TEXT, "
    "dateAdded INTEGER, lastModified INTEGER, guid TEXT, syncStatus INTEGER NOT NULL DEFAULT 0, "
    "syncChangeCounter INTEGER NOT NULL DEFAULT 1);";

// The path and origin attributes are the same for the cookies written here, so the uniqueness rule
// comes down to name and host.
constexpr const char* cookiesSchema =
    "PRAGMA user_version = 17;\n"
    "CREATE TABLE moz_cookies (id INTEGER PRIMARY KEY, originAttributes TEXT NOT NULL DEFAULT '', name TEXT, "
    "value TEXT, host TEXT, path TEXT, expiry INTEGER, lastAccessed INTEGER, creationTime INTEGER, "
    "isSecure INTEGER, isHttpOnly INTEGER, inBrowserElement INTEGER DEFAULT 0, sameSite INTEGER DEFAULT 0, "
    "schemeMap INTEGER DEFAULT 0, isPartitionedAttributeSet INTEGER DEFAULT 0, updateTime INTEGER, "
    "CONSTRAINT moz_uniqueid UNIQUE (name, host, path, originAttributes));\n";

// Lower-cased, as written in the URL (percent-encoded form first); empty when there is none.
// The reversed host with a trailing dot, as places are indexed by site.
QString revHost(const QString& host) {
    QString reversed = host;
    std::reverse(reversed.begin(), reversed.end());
    return reversed + u'.';
}

// Twelve characters from the shared Rng. Repeats are not checked for, and each call moves the Rng
// on for what is written next.
QString newGuid(Rng& rng) {
    return rng.token(12, tokenAlphabet);
}

// Counts from the Unix epoch, unlike the Chrome writer's times: 1.5 seconds becomes 1500000.
qint64 micros(double seconds) {
    return toInt64(seconds * 1000000);
}

// 6: a temporary redirect; 2: typed; 1: a link (form submissions count as links).
qint64 visitType(const Hop& hop) {
    // Tested before the kind, so a typed hop that is also a redirect is stored as 6 and not as 2.
    if (hop.redirect)
        return 6;
    return hop.kind == Hop::Kind::typed ? 2 : 1;
}

DB::Value text(const QString& value) {
    return SqlValue(value);
}
DB::Value integer(qint64 value) {
    return SqlValue(value);
}
// An untitled page gets a default value in place of an empty string, so readers can tell a missing
// title from text.
DB::Value textOrNull(const QString& value) {
    return value.isEmpty() ? DB::Value() : text(value);
}

// Goes through the loads hop by hop, making sure of the origin row, then the place row, then
// adding the visit, since each refers to the ids of those before. The phone's visits, typed input
// and the bookmark follow, and one commit at the end covers everything.
void writePlaces(const Life& life, const QString& folder, Rng& rng) {
    DB db(folder + QStringLiteral("/places.sqlite"));
    db.script(placesSchema);

    QHash<QString, qint64> origins;   // host -> moz_origins id
    QHash<QString, qint64> places;    // url -> moz_places id
    for (const std::vector<Hop>& load : life.loads) {
        // Starts again at 0 for each load: three hops stored as visits 1, 2 and 3 of the table get
        // from_visit 0, 1 and 2.
        qint64 previousVisit = 0;
        for (std::size_t j = 0; j < load.size(); ++j) {
            const Hop& hop = load[j];
            const QString host = hostOfLink(hop.url);
            auto origin = origins.find(host);
            if (origin == origins.end()) {
                const qint64 id = db.run(QStringLiteral("INSERT INTO moz_origins(prefix, host, frecency) "
                                                        "VALUES('https://',?,100)"),
                                         {text(host)});
                // Keeps the iterator to the new entry, because the place insert below reads the
                // origin's id through it on both paths.
                origin = origins.insert(host, id);
            }
            const qint64 when = micros(hop.time);
            qint64 place = 0;
            if (const auto known = places.constFind(hop.url); known != places.cend()) {
                place = *known;
                // Every hop counts here, redirects included, where the Chrome writer counts only
                // the last of a load. The frecency keeps pace at 100 per visit, so a page met
                // three times ends with count 3 and frecency 300.
                db.run(QStringLiteral("UPDATE moz_places SET visit_count = visit_count + 1, "
                                      "frecency = frecency + 100, last_visit_date = ? WHERE id = ?"),
                       {integer(when), integer(place)});
            } else {
                // An address first met in the middle of a chain is hidden. As the update above
                // leaves hidden, typed and title alone, the first sighting decides them.
                const bool last = j + 1 == load.size();
                place = db.run(QStringLiteral("INSERT INTO moz_places(url, title, rev_host, visit_count, hidden, "
                                              "typed, frecency, last_visit_date, guid, origin_id)\n"
                                              "VALUES(?,?,?,1,?,?,100,?,?,?)"),
                               {text(hop.url), textOrNull(hop.title), text(revHost(host)), integer(last ? 0 : 1),
                                integer(hop.kind == Hop::Kind::typed ? 1 : 0), integer(when), text(newGuid(rng)),
                                integer(*origin)});
                places.insert(hop.url, place);
            }
            // Uses the place id from either branch. The returned visit id becomes the from_visit
            // of the next hop.
            previousVisit = db.run(QStringLiteral("INSERT INTO moz_historyvisits(from_visit, place_id, visit_date, "
                                                  "visit_type, source) VALUES(?,?,?,?,0)"),
                                   {integer(previousVisit), integer(place), integer(when), integer(visitType(hop))});
        }
    }

    // Visits synced from a phone (source 4): the readers must leave them out.
    const double p = Clock::now();
    // Count 40 and frecency 4000 follow the same 100 per visit as local pages and must agree with
    // the loop below. The row has neither an origin nor a last visit date.
    const qint64 phone = db.run(QStringLiteral("INSERT INTO moz_places(url, title, rev_host, visit_count, frecency, "
                                               "guid) VALUES(?,?,?,40,4000,?)"),
                                {text(phoneOnlyPage), text(QStringLiteral("Phone Only")),
                                 text(revHost(hostOfLink(phoneOnlyPage))), text(newGuid(rng))});
    for (int i = 0; i < 40; ++i) {
        const std::uint64_t x = rng.next();
        const double at = p - double(3600 + x % 2588401);   // one hour to thirty days before
        db.run(QStringLiteral("INSERT INTO moz_historyvisits(from_visit, place_id, visit_date, visit_type, source) "
                              "VALUES(0,?,?,1,4)"),
               {integer(phone), integer(micros(at))});
    }

    // Only typed text that led to a loaded page; the table's key drops repeats.
    for (const Life::TypedEntry& entry : life.typed) {
        const auto place = places.constFind(entry.url);
        if (place == places.cend())
            continue;
        // The hits are bound as a double, but the column's INTEGER affinity makes SQLite store a
        // whole value such as 3.0 as the integer 3.
        db.run(QStringLiteral("INSERT INTO moz_inputhistory VALUES(?,?,?)"),
               {integer(*place), text(entry.text), SqlValue(double(entry.hits))});
    }

    db.script(bookmarksSchema);
    // Inserted before the bookmark, which needs its id. It is a place with no visits and no title
    // of its own, so a reader that treats every place as visited, or looks for the name only here,
    // would go wrong.
    const qint64 unvisited =
        db.run(QStringLiteral("INSERT INTO moz_places(url, title, rev_host, visit_count, "
                              "frecency, guid) VALUES(?,?,?,0,0,?)"),
               {text(unvisitedPage), DB::Value(), text(revHost(hostOfLink(unvisitedPage))), text(newGuid(rng))});
    // The menu folder is the table's first row, id 1, the bookmark's parent.
    db.run(QStringLiteral("INSERT INTO moz_bookmarks(type, parent, title, dateAdded) VALUES(2,0,'menu',?)"),
           {integer(micros(p - 34560000))});
    // Type 1 is the bookmark and type 2 the folder above it. The title lives on this row; the
    // dates lie 120 days back for the bookmark and 400 for the folder.
    db.run(QStringLiteral("INSERT INTO moz_bookmarks(type, fk, parent, title, dateAdded) VALUES(1,?,1,?,?)"),
           {integer(unvisited), text(QStringLiteral("Sourdough starter guide")), integer(micros(p - 10368000))});
    db.commit();
}

// Stores the persistent cookies with readable values, in order of creation, so that row ids rise
// with age from oldest to newest.
void writeCookies(const Life& life, const QString& folder, Rng& rng) {
    DB db(folder + QStringLiteral("/cookies.sqlite"));
    db.script(cookiesSchema);

    std::vector<Baked> baked;
    baked.reserve(life.cookies.size());
    for (const auto& [key, cookie] : life.cookies)
        baked.push_back(cookie);
    // Sorts copies, leaving life untouched. Being stable, it keeps cookies of equal creation time
    // in container order, and with it which random value each one gets.
    std::stable_sort(baked.begin(), baked.end(), [](const Baked& a, const Baked& b) { return a.created < b.created; });

    const qint64 lastAccessed = micros(life.last);
    for (const Baked& cookie : baked) {
        // Written as a negation, the test also skips negative and NaN day counts. It comes before
        // the token is drawn, so skipped cookies take nothing from the Rng.
        if (!(cookie.days > 0))
            continue;   // session cookies are never stored
        const QString value = rng.token(cookie.length, tokenAlphabet);
        const qint64 created = micros(cookie.created);
        // Units differ within the row: expiry is in milliseconds, the other times in microseconds.
        // A cookie created at second 1000 that lasts one day gets expiry 87400000 and creation
        // time 1000000000.
        db.run(QStringLiteral("INSERT INTO moz_cookies (originAttributes, name, value, host, path, expiry, "
                              "lastAccessed, creationTime, isSecure, isHttpOnly, sameSite, schemeMap, updateTime) "
                              "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
               {text(QString()), text(cookie.name), text(value), text(cookie.host), text(QStringLiteral("/")),
                integer(toInt64((cookie.days * 86400 + cookie.created) * 1000)), integer(lastAccessed),
                integer(created), integer(1), integer(cookie.httpOnly ? 1 : 0), integer(0), integer(2),
                integer(created)});
    }
    db.commit();
}

// Placeholders shaped like the browser's base64 DER blobs; nothing decrypts them.
QJsonObject loginEntry(qsizetype index, const Life::Password& password, Rng& rng) {
    // Serves as both the hostname and the form address. The value has no trailing slash, unlike
    // the realm in the Chrome logins.
    const QString site = QStringLiteral("https://") + password.host;
    const QString user = QStringLiteral("MEIEEPgAAAAAAAAAAAAAAAAAAAEwFAYIKoZIhvcNAwcECA") + rng.token(40, tokenAlphabet)
        + QStringLiteral("==");
    const QString secret = QStringLiteral("MDoEEPgAAAAAAAAAAAAAAAAAAAEwFAYIKoZIhvcNAwcECA")
        + rng.token(32, tokenAlphabet) + QStringLiteral("==");
    // Gives 2 to 12 uses, drawn after both blobs. The guid further down comes from Qt's generator
    // instead, so it differs from run to run.
    const qint64 timesUsed = qint64(rng.next() % 11) + 2;
    // Login times are in milliseconds, not the microseconds of the two databases. The creation
    // time also stands as the last password change.
    const qint64 created = toInt64(password.created * 1000);
    return {
        {"id", qint64(index) + 1},
        {"hostname", site},
        {"httpRealm", QJsonValue::Null},
        {"formSubmitURL", site},
        {"usernameField", "username"},
        {"passwordField", "password"},
        {"encryptedUsername", user},
        {"encryptedPassword", secret},
        {"guid", QUuid::createUuid().toString(QUuid::WithBraces).toLower()},
        {"encType", 1},
        {"timeCreated", created},
        {"timeLastUsed", toInt64(password.used * 1000)},
        {"timePasswordChanged", created},
        {"timesUsed", timesUsed},
    };
}

void writeLogins(const Life& life, const QString& folder, Rng& rng) {
    QJsonArray logins;
    for (std::size_t j = 0; j < life.passwords.size(); ++j)
        logins.append(loginEntry(qsizetype(j), life.passwords[j], rng));
    // Ids run from 1 to the number of passwords and nextId is the first one free: three logins
    // give 4, and none give 1 beside an empty array.
    const QJsonObject root{
        {"nextId", qint64(life.passwords.size()) + 1},
        {"logins", logins},
        {"potentiallyVulnerablePasswords", QJsonArray()},
        {"dismissedBreachAlertsByLoginGUID", QJsonObject()},
        {"version", 3},
    };
    const QString path = folder + QStringLiteral("/logins.json");
    writeJson(path, root);
}

}

// Expects an existing folder without a trailing slash. The order of the three calls also fixes
// which part of the Rng's sequence each file receives.
void writeFirefox(const Life& life, const QString& folder, Rng& rng) {
    // Each database is committed and closed before the next is opened, so the container
    // cookies written afterwards find cookies.sqlite free.
    writePlaces(life, folder, rng);
    writeCookies(life, folder, rng);
    writeLogins(life, folder, rng);
}

}
