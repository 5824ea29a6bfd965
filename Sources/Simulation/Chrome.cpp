/*
 * Writes one simulated Chrome profile into a folder: a Preferences file, for one persona a
 * Bookmarks file, and four SQLite databases for history, cookies, typed shortcuts and logins. The
 * Life passed in supplies the data, helpers turn its times into Chrome's clock, and each database
 * gets its schema first, then its rows, then a commit. History, cookies and logins draw from one
 * shared Rng in that order, so an extra draw in an earlier step changes the random values of the
 * later ones. Visits from another device are mixed into the history to test that readers filter
 * them out.
 */
#include "Simulation/Writer.h"

#include "Base/Numbers.h"
#include "Platform/Clock.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include <algorithm>

namespace Simulation {
namespace {

// Compared with the persona's name in two places: the protocol-handler pair in the preferences and
// the whole Bookmarks file. A persona renamed without this constant silently loses both.
const QString workPersona = QStringLiteral("Work (Acme)");
const QString accountFullName = QStringLiteral("Maya Lindqvist");

// Chrome counts microseconds since 1601-01-01 UTC.
qint64 chromeTime(double seconds) {
    // The offset is the number of seconds between 1601 and 1970, so Unix time 0 becomes
    // 11644473600000000. Present-day results lie above 2^53, where a double holds only even
    // integers, so the last microsecond digit is not exact.
    return toInt64((seconds + 11644473600.0) * 1000000.0);
}

QString chromeTimeText(double seconds) {
    // Decimal text rather than a number, the form in which the content settings, the sign-in
    // origins and the bookmarks below carry their times.
    return QString::number(chromeTime(seconds));
}

// Content-settings keys carry the port and a wildcard secondary pattern.
QString settingKey(const QString& origin) {
    return origin + QStringLiteral(":443,*");
}

// The same moment is written twice in two forms: as a number inside the setting and as text in
// last_modified. The score passes through unchanged, with no clamping here.
QJsonObject siteEngagementEntry(const Life::Engagement& e) {
    const QJsonObject setting{
        {"rawScore", e.score},
        {"lastEngagementTime", double(chromeTime(e.last))},
        {"lastShortcutLaunchTime", 0.0},
        {"pointsAddedToday", 0.0},
    };
    return {{"last_modified", chromeTimeText(e.last)}, {"setting", setting}};
}

QJsonObject mediaEngagementEntry(const Life::Media& m) {
    // Visits are derived from the plays and stay nine above them: 5 plays give 14 visits. The
    // playback time is divided by 1000, so it is in milliseconds since 1601, unlike the
    // microseconds of the engagement entry. The high-score flag is set however few plays there
    // are.
    const QJsonObject setting{
        {"mediaPlaybacks", m.plays},
        {"visits", m.plays + 9},
        {"lastMediaPlaybackTime", double(chromeTime(m.last)) / 1000.0},
        {"hasHighScore", true},
    };
    return {{"last_modified", chromeTimeText(m.last)}, {"setting", setting}};
}

// The first entry for an origin wins, as in the browser's own maps.
void insertFirst(QJsonObject& object, const QString& key, const QJsonValue& value) {
    // QJsonObject::insert replaces the value of a key that is already there, so without this test
    // the last entry for an origin would win.
    if (!object.contains(key))
        object.insert(key, value);
}

// Builds the nested objects from the inside out, because Qt's JSON values are copied on insertion:
// a change to an inner object after it has been placed in its parent would not reach the file.
void writePreferences(const Life& life, const QString& folder) {
    QJsonObject engagement;
    for (const auto& e : life.engagement)
        insertFirst(engagement, settingKey(e.origin), siteEngagementEntry(e));
    QJsonObject media;
    for (const auto& m : life.media)
        insertFirst(media, settingKey(m.origin), mediaEngagementEntry(m));
    // Maps each origin directly to a time, without the port and wildcard of the content settings.
    // Every origin gets the same time, the end of the simulated life.
    QJsonObject oauth;
    for (const QString& origin : life.oauthOrigins)
        insertFirst(oauth, origin, chromeTimeText(life.last));

    // Stays an empty object for other personas; the protocol_handler key is written either way.
    QJsonObject pairs;
    if (life.persona.name == workPersona)
        pairs.insert(QStringLiteral("https://acme.zoom.us"), QJsonObject{{"zoommtg", true}});

    const QJsonObject exceptions{{"site_engagement", engagement}, {"media_engagement", media}};
    const QJsonObject profile{
        {"name", life.persona.name},
        {"content_settings", QJsonObject{{"exceptions", exceptions}}},
    };
    // The address is the persona's own, while the full name is the same in every profile. The
    // given name is the part of it before the first space.
    const QJsonObject account{
        {"email", life.persona.email},
        {"full_name", accountFullName},
        {"given_name", accountFullName.section(u' ', 0, 0)},
    };
    const QJsonObject root{
        {"profile", profile},
        {"login_detection", QJsonObject{{"oauth_signed_in_origins", oauth}}},
        {"account_info", QJsonArray{account}},
        {"protocol_handler", QJsonObject{{"allowed_origin_protocol_pairs", pairs}}},
    };
    writeJson(folder + QStringLiteral("/Preferences"), root);
}

// Dates count back from the end of the simulated life, not from the clock: 200 days puts the
// bookmark 17280000 seconds before life.last.
QJsonObject mark(const Life& life, const QString& name, const QString& url, double days) {
    return {
        {"type", "url"},
        {"name", name},
        {"url", url},
        {"date_added", chromeTimeText(life.last - days * 86400)},
    };
}

// Children may themselves be folders, which is how the tree nests. Folders carry no date, unlike
// the marks.
QJsonObject folderNode(const QString& name, const QJsonArray& children) {
    return {{"type", "folder"}, {"name", name}, {"children", children}};
}

void writeBookmarks(const Life& life, const QString& folder) {
    const QJsonArray bar{
        mark(life, QStringLiteral("Expense policy"), QStringLiteral("https://wiki.acme.example/finance/expenses"), 200),
        folderNode(QStringLiteral("Planning"),
                   QJsonArray{mark(life, QStringLiteral("Roadmap (the plan)"),
                                   QStringLiteral("https://docs.google.com/document/d/1Zx4Ck8e/edit"), 90)}),
        mark(life, QStringLiteral("Extensions"), QStringLiteral("chrome://extensions/"), 300),
    };
    const QJsonObject roots{
        {"bookmark_bar", folderNode(QStringLiteral("Bookmarks bar"), bar)},
        {"other", folderNode(QStringLiteral("Other bookmarks"), QJsonArray())},
    };
    writeJson(folder + QStringLiteral("/Bookmarks"), QJsonObject{{"roots", roots}, {"version", 1}});
}

// The url column of visits holds the id of a urls row, not an address. AUTOINCREMENT ids start at
// 1, which leaves 0 free to mean "no earlier visit" in from_visit. Columns that fillHistory does
// not name fall back to their defaults or to NULL; a local visit is thus one whose
// originator_cache_guid is NULL.
constexpr const char* historySchema =
    "CREATE TABLE meta(key LONGVARCHAR NOT NULL UNIQUE PRIMARY KEY, value LONGVARCHAR);\n"
    "INSERT INTO meta VALUES('version','70');\n"
    "INSERT INTO meta VALUES('last_compatible_version','69');\n"
    "CREATE TABLE urls(id INTEGER PRIMARY KEY AUTOINCREMENT, url LONGVARCHAR, title LONGVARCHAR, "
    "visit_count INTEGER DEFAULT 0 NOT NULL, typed_count INTEGER DEFAULT 0 NOT NULL, "
    "last_visit_time INTEGER NOT NULL, hidden INTEGER DEFAULT 0 NOT NULL);\n"
    "CREATE INDEX urls_url_index ON urls (url);\n"
    "CREATE TABLE visits(id INTEGER PRIMARY KEY AUTOINCREMENT, url INTEGER NOT NULL, "
    "visit_time INTEGER NOT NULL, from_visit INTEGER, external_referrer_url TEXT, "
    "transition INTEGER DEFAULT 0 NOT NULL, segment_id INTEGER, visit_duration INTEGER DEFAULT 0 NOT NULL, "
    "incremented_omnibox_typed_score BOOLEAN DEFAULT FALSE NOT NULL, opener_visit INTEGER, "
    "originator_cache_guid TEXT, originator_visit_id INTEGER, originator_from_visit INTEGER, "
    "originator_opener_visit INTEGER, is_known_to_sync BOOLEAN DEFAULT FALSE NOT NULL, "
    "consider_for_ntp_most_visited BOOLEAN DEFAULT FALSE NOT NULL, visited_link_id INTEGER DEFAULT 0 NOT NULL, "
    "app_id TEXT);\n";

// No column of the cookies table has a default and fillCookies inserts by position, so adding,
// removing or moving a column here means changing its VALUES list as well. The unique index
// reduces to host and name for the rows written here, as its other columns get constants.
constexpr const char* cookiesSchema =
    "CREATE TABLE meta(key LONGVARCHAR NOT NULL UNIQUE PRIMARY KEY, value LONGVARCHAR);\n"
    "INSERT INTO meta VALUES('version','24');\n"
    "INSERT INTO meta VALUES('last_compatible_version','24');\n"
    "CREATE TABLE cookies(creation_utc INTEGER NOT NULL, host_key TEXT NOT NULL, "
    "top_frame_site_key TEXT NOT NULL, name TEXT NOT NULL, value TEXT NOT NULL, "
    "encrypted_value BLOB NOT NULL, path TEXT NOT NULL, expires_utc INTEGER NOT NULL, "
    "is_secure INTEGER NOT NULL, is_httponly INTEGER NOT NULL, last_access_utc INTEGER NOT NULL, "
    "has_expires INTEGER NOT NULL, is_persistent INTEGER NOT NULL, priority INTEGER NOT NULL, "
    "samesite INTEGER NOT NULL, source_scheme INTEGER NOT NULL, source_port INTEGER NOT NULL, "
    "last_update_utc INTEGER NOT NULL, source_type INTEGER NOT NULL, has_cross_site_ancestor INTEGER NOT NULL);\n"
    "CREATE UNIQUE INDEX cookies_unique_index ON cookies(host_key, top_frame_site_key, "
    "has_cross_site_ancestor, name, path, source_scheme, source_port);\n";

// fillShortcuts fills this table by position too: its fourteen values must follow the order of
// these columns.
constexpr const char* shortcutsSchema =
    "CREATE TABLE meta(key LONGVARCHAR NOT NULL UNIQUE PRIMARY KEY, value LONGVARCHAR);\n"
    "INSERT INTO meta VALUES('version','2');\n"
    "INSERT INTO meta VALUES('last_compatible_version','1');\n"
    "CREATE TABLE omni_box_shortcuts(id VARCHAR PRIMARY KEY, text VARCHAR, fill_into_edit VARCHAR, "
    "url VARCHAR, document_type INTEGER, contents VARCHAR, contents_class VARCHAR, description VARCHAR, "
    "description_class VARCHAR, transition INTEGER, type INTEGER, keyword VARCHAR, "
    "last_access_time INTEGER, number_of_hits INTEGER);\n";

// In the rows of fillLogins the form field names and the user name are the same each time, so the
// UNIQUE constraint allows one login per host within a profile.
constexpr const char* loginsSchema =
    "CREATE TABLE meta(key LONGVARCHAR NOT NULL UNIQUE PRIMARY KEY, value LONGVARCHAR);\n"
    "INSERT INTO meta VALUES('version','43');\n"
    "INSERT INTO meta VALUES('last_compatible_version','40');\n"
    "CREATE TABLE logins(origin_url VARCHAR NOT NULL, action_url VARCHAR, username_element VARCHAR, "
    "username_value VARCHAR, password_element VARCHAR, password_value BLOB, submit_element VARCHAR, "
    "signon_realm VARCHAR NOT NULL, date_created INTEGER NOT NULL, blacklisted_by_user INTEGER NOT NULL, "
    "scheme INTEGER NOT NULL, password_type INTEGER, times_used INTEGER, form_data BLOB, "
    "display_name VARCHAR, icon_url VARCHAR, federation_url VARCHAR, skip_zero_click INTEGER, "
    "generation_upload_status INTEGER, possible_username_pairs BLOB, id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "date_last_used INTEGER NOT NULL DEFAULT 0, moving_blocked_for BLOB, "
    "date_password_modified INTEGER NOT NULL DEFAULT 0, sender_email VARCHAR, sender_name VARCHAR, "
    "date_received INTEGER, sharing_notification_displayed INTEGER NOT NULL DEFAULT 0, "
    "keychain_identifier BLOB, sender_profile_image_url VARCHAR, date_last_filled INTEGER NOT NULL DEFAULT 0, "
    "actor_login_approved INTEGER NOT NULL DEFAULT 0, "
    "UNIQUE (origin_url, username_element, username_value, password_element, signon_realm));\n"
    "CREATE INDEX logins_signon ON logins (signon_realm);\n";

// These flags sit in high bits, clear of the small kind number that transitionOf puts in the low
// ones, so a reader can mask either part out.
constexpr qint64 chainStart = 0x10000000;
constexpr qint64 chainEnd = 0x20000000;
// Held in 64 bits the value stays positive, 2147483648; a signed 32-bit integer would turn it
// negative.
constexpr qint64 serverRedirect = 0x80000000;
constexpr qint64 fromAddressBar = 0x02000000;

// Combines the kind of hop with its place in the load. A typed load of a single hop is both first
// and last and gives 0x32000001; the final hop of a longer chain, reached by a redirected link,
// gives 0xA0000000.
qint64 transitionOf(const Hop& hop, bool first, bool last) {
    qint64 value = 0;
    switch (hop.kind) {
    case Hop::Kind::typed:
        value = 1;
        break;
    case Hop::Kind::link:
        value = 0;
        break;
    case Hop::Kind::form:
        value = 7;
        break;
    }
    // Each flag is added at most once and shares no bit with the others or with the kind, so
    // adding here equals a bitwise or.
    if (first)
        value += chainStart;
    if (last)
        value += chainEnd;
    if (hop.redirect)
        value += serverRedirect;
    if (hop.kind == Hop::Kind::typed)
        value |= fromAddressBar;
    return value;
}

// SQLite has no boolean storage class, so truth values are bound as 1 or 0. fillHistory also uses
// the result as the amount to add to a counter.
qint64 flag(bool on) {
    return on ? 1 : 0;
}

// Random bytes after the prefix stand in for ciphertext: readers look only at the length.
QByteArray placeholderSecret(Rng& rng, qsizetype count) {
    // The prefix comes on top of the requested bytes, making the blob three bytes longer than
    // count asks for.
    return QByteArrayLiteral("v10") + rng.bytes(count);
}

// Writes a urls row once per address and a visits row once per hop. For a load that goes from A to
// B, A is inserted hidden with visit count 0, B visible with count 1, and B's visit points back to
// A's through from_visit.
void fillHistory(DB& db, const Life& life, Rng& rng) {
    // Maps an address to its urls id across all loads. The table has no unique constraint on url,
    // so this map alone prevents duplicate rows.
    QHash<QString, qint64> rowOf;
    for (const auto& load : life.loads) {
        // Reset for each load, so chains never link across loads and the first hop is stored with
        // from_visit 0.
        qint64 previousVisit = 0;
        for (std::size_t j = 0; j < load.size(); ++j) {
            const Hop& hop = load[j];
            const bool last = j + 1 == load.size();
            const qint64 transition = transitionOf(hop, j == 0, last);
            const qint64 when = chromeTime(hop.time);
            const bool typed = hop.kind == Hop::Kind::typed;
            qint64 urlRow = 0;
            if (const auto found = rowOf.constFind(hop.url); found != rowOf.constEnd()) {
                urlRow = *found;
                // Only the counters and the time change; title and hidden keep what the first
                // sighting wrote. The time is overwritten without a comparison, so it ends as the
                // latest only when the loads come in time order.
                db.run(QStringLiteral("UPDATE urls SET visit_count = visit_count + ?, typed_count = typed_count + ?, "
                                      "last_visit_time = ? WHERE id = ?"),
                       {flag(last), flag(typed), when, urlRow});
            } else {
                // Hops inside a redirect chain are hidden and count no visit.
                urlRow = db.run(QStringLiteral("INSERT INTO urls(url, title, visit_count, typed_count, "
                                               "last_visit_time, hidden) VALUES(?,?,?,?,?,?)"),
                                {hop.url, hop.title, flag(last), flag(typed), when, flag(!last)});
                // db.run hands back the id of the new row. It must be remembered here, or the next
                // hop to this address would insert a second row.
                rowOf.insert(hop.url, urlRow);
            }
            qint64 duration = 0;
            // Only the page where the load ends is stayed on, for 4 to 900 whole seconds in
            // microseconds: a draw of 1000 leaves 103, giving 107000000. Other hops keep 0 and
            // take nothing from the Rng.
            if (last)
                duration = qint64(rng.next() % 897) * 1000000 + 4000000;
            previousVisit = db.run(QStringLiteral("INSERT INTO visits(url, visit_time, from_visit, transition, "
                                                  "visit_duration) VALUES(?,?,?,?,?)"),
                                   {urlRow, when, previousVisit, transition, duration});
        }
    }

    // Another device's visits, which the readers must leave out.
    const double phoneNow = Clock::now();
    // The page looks like a popular local one by its urls row, with 40 visits and not hidden. Only
    // the visits rows reveal the origin, so their number below must match the 40 written here.
    const qint64 phoneRow = db.run(QStringLiteral("INSERT INTO urls(url, title, visit_count, typed_count, "
                                                  "last_visit_time, hidden) VALUES(?,?,40,0,?,0)"),
                                   {phoneOnlyPage, QStringLiteral("Phone Only"), chromeTime(phoneNow)});
    for (int i = 0; i < 40; ++i) {
        // The remainder runs from 0 to 2588400, which places the visit between one hour and
        // exactly thirty days (2592000 seconds) before now.
        const double ago = 3600.0 + double(rng.next() % 2588401);
        // Each is a complete one-hop link load, 0x30000000. The non-NULL originator_cache_guid is
        // what sets it apart from the visits written above.
        db.run(QStringLiteral("INSERT INTO visits(url, visit_time, from_visit, transition, originator_cache_guid) "
                              "VALUES(?,?,0,?,?)"),
               {phoneRow, chromeTime(phoneNow - ago), chainStart | chainEnd, QStringLiteral("phone-cache-guid")});
    }
}

void fillCookies(DB& db, const Life& life, Rng& rng) {
    // Holds pointers into life.cookies to avoid copying; they are valid because life is const and
    // outlives this call.
    std::vector<const Baked*> baked;
    baked.reserve(life.cookies.size());
    for (const auto& [key, cookie] : life.cookies)
        baked.push_back(&cookie);
    // Rows and random bytes follow creation order. The stable sort leaves cookies created at the
    // same moment in the order the container yields them, so their draws do not swap.
    std::stable_sort(baked.begin(), baked.end(),
                     [](const Baked* a, const Baked* b) { return a->created < b->created; });
    const qint64 lastAccess = chromeTime(life.last);
    for (const Baked* cookie : baked) {
        // The blob's size follows the cookie's value length: for a length of 24, 57 random bytes
        // are asked for and the prefix brings the total to 60.
        const QByteArray secret = placeholderSecret(rng, cookie->length + 33);
        // Zero days marks a session cookie. It is still stored, with expiry 0 and both has_expires
        // and is_persistent off.
        const bool persistent = cookie->days != 0;
        const qint64 expires = persistent ? chromeTime(cookie->created + cookie->days * 86400) : 0;
        const qint64 created = chromeTime(cookie->created);
        // The http-only flag is bound twice, the second time as samesite, so http-only cookies get
        // 1 there and others 0. The creation time also serves as the last update.
        db.run(QStringLiteral("INSERT INTO cookies VALUES(?,?,'',?,'',?,'/',?,1,?,?,?,?,1,?,2,443,?,0,0)"),
               {created, cookie->host, cookie->name, secret, expires, flag(cookie->httpOnly), lastAccess,
                flag(persistent), flag(persistent), flag(cookie->httpOnly), created});
    }
}

void fillShortcuts(DB& db, const Life& life) {
    for (const auto& typed : life.typed) {
        // These ids come from Qt's own generator and not from the Rng, so they differ between runs
        // and take no draw away from the logins that follow.
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        const QString shortened = typed.url.mid(8);   // without "https://"
        db.run(QStringLiteral("INSERT INTO omni_box_shortcuts VALUES(?,?,?,?,0,?,'0,1',?,'0,4',1,0,'',?,?)"),
               {id, typed.text, shortened, typed.url, shortened, typed.title, chromeTime(typed.last), typed.hits});
    }
}

void fillLogins(DB& db, const Life& life, Rng& rng) {
    for (const auto& password : life.passwords) {
        const QByteArray secret = placeholderSecret(rng, 32);
        // Gives 3 to 40 uses. It is drawn after the secret of the same row; swapping the two lines
        // would change both values.
        const qint64 timesUsed = qint64(rng.next() % 38) + 3;
        const QString site = QStringLiteral("https://") + password.host;
        const qint64 created = chromeTime(password.created);
        const qint64 used = chromeTime(password.used);
        // The realm is the site with a closing slash, while the origin and action are pages
        // beneath it. The creation time doubles as the time of the last password change, and the
        // last use as the last fill.
        db.run(QStringLiteral("INSERT INTO logins(origin_url, action_url, username_element, username_value, "
                              "password_element, password_value, submit_element, signon_realm, date_created, "
                              "blacklisted_by_user, scheme, password_type, times_used, date_last_used, "
                              "date_password_modified, date_last_filled) "
                              "VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
               {site + QStringLiteral("/login"), site + QStringLiteral("/session"), QStringLiteral("login"),
                life.persona.email, QStringLiteral("password"), secret, QString(""), site + u'/', created, qint64(0),
                qint64(0), qint64(0), timesUsed, used, created, used});
    }
}

}

// The folder is used as a path prefix without a trailing slash, as the file names bring their own.
void writeChrome(const Life& life, const QString& folder, Rng& rng) {
    writePreferences(life, folder);
    // Other personas get no Bookmarks file at all rather than an empty one, so readers also meet a
    // profile without it.
    if (life.persona.name == workPersona)
        writeBookmarks(life, folder);

    // Each database stays open until the whole profile is written, committed as soon as it is full.
    DB history(folder + QStringLiteral("/History"));
    // The tables must exist before the fill, whose statements name them; the three databases below
    // keep the same order of script, fill and commit.
    history.script(historySchema);
    fillHistory(history, life, rng);
    history.commit();

    DB cookies(folder + QStringLiteral("/Cookies"));
    cookies.script(cookiesSchema);
    fillCookies(cookies, life, rng);
    cookies.commit();

    DB shortcuts(folder + QStringLiteral("/Shortcuts"));
    shortcuts.script(shortcutsSchema);
    fillShortcuts(shortcuts, life);
    shortcuts.commit();

    DB logins(folder + QStringLiteral("/Login Data"));
    logins.script(loginsSchema);
    fillLogins(logins, life, rng);
    logins.commit();
}

}
