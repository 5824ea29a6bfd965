/*
 * Writes small SQLite databases laid out like those in a Chromium profile, so that tests can have
 * such data without a browser. Each constructor opens its database through SqliteFixture and
 * creates the tables; the row methods then insert with bound parameters and return the builder, so
 * calls can be chained. Values a caller does not choose are fixed in the SQL or left to the column
 * defaults. Times are stored as given, so callers convert them with chromeTime first.
 */
#include "Support/ChromiumFixtures.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>

// Moves the epoch by the 11644473600 seconds from 1601 to 1970, then scales to microseconds: 0
// gives 11644473600000000 and 1.5 gives 11644473601500000. Rounding, not truncating, keeps a
// fraction that a double holds slightly low from losing a microsecond. For present-day dates,
// doubles of this size are 2 microseconds apart.
qint64 chromeTime(double secondsSince1970) {
    return qint64(std::llround((secondsSince1970 + 11644473600.0) * 1e6));
}

// sync_ records which visits table was made, because visit() must name only columns that exist.
ChromiumHistory::ChromiumHistory(const QString& profileFolder, bool withSyncColumn)
    : db_(std::make_unique<SqliteFixture>(profileFolder + "/History")), sync_(withSyncColumn) {
    db_->exec("CREATE TABLE meta(key LONGVARCHAR NOT NULL UNIQUE PRIMARY KEY, value LONGVARCHAR)");
    db_->exec("INSERT INTO meta VALUES ('version', '69')");
    db_->exec("CREATE TABLE urls(id INTEGER PRIMARY KEY AUTOINCREMENT, url LONGVARCHAR, title LONGVARCHAR,"
              " visit_count INTEGER DEFAULT 0 NOT NULL, typed_count INTEGER DEFAULT 0 NOT NULL,"
              " last_visit_time INTEGER NOT NULL, hidden INTEGER DEFAULT 0 NOT NULL)");
    if (withSyncColumn)
        db_->exec("CREATE TABLE visits(id INTEGER PRIMARY KEY AUTOINCREMENT, url INTEGER NOT NULL,"
                  " visit_time INTEGER NOT NULL, from_visit INTEGER, external_referrer_url TEXT,"
                  " transition INTEGER DEFAULT 0 NOT NULL, segment_id INTEGER,"
                  " visit_duration INTEGER DEFAULT 0 NOT NULL,"
                  " incremented_omnibox_typed_score BOOLEAN DEFAULT FALSE NOT NULL, opener_visit INTEGER,"
                  " originator_cache_guid TEXT, originator_visit_id INTEGER, originator_from_visit INTEGER,"
                  " originator_opener_visit INTEGER, is_known_to_sync BOOLEAN DEFAULT FALSE NOT NULL,"
                  " consider_for_ntp_most_visited BOOLEAN DEFAULT FALSE NOT NULL,"
                  " visited_link_id INTEGER DEFAULT 0 NOT NULL, app_id TEXT)");
    else
        db_->exec("CREATE TABLE visits(id INTEGER PRIMARY KEY, url INTEGER NOT NULL,"
                  " visit_time INTEGER NOT NULL, from_visit INTEGER, transition INTEGER DEFAULT 0 NOT NULL,"
                  " segment_id INTEGER, visit_duration INTEGER DEFAULT 0 NOT NULL)");
}

// The caller picks the id, since visit() refers to the page by it; a repeated id breaks the
// primary key. visit_count, typed_count and last_visit_time stay 0 however many visits are added,
// so they do not sum up the visits table.
ChromiumHistory& ChromiumHistory::url(qint64 id, const QString& url, const QString& title) {
    db_->exec("INSERT INTO urls(id, url, title, last_visit_time) VALUES (?1, ?2, ?3, 0)", {id, url, title});
    return *this;
}

// SQLite numbers the visits, and from_visit stays NULL, so a redirect chain shows only in the
// transition's qualifier bits; Transition::typed | Transition::whole is a typed visit without a
// redirect. The tables declare no foreign key, so a visit may name a urlId that has no row.
ChromiumHistory& ChromiumHistory::visit(qint64 urlId, qint64 visitTime, qint64 transition,
                                        const QString& originatorCacheGuid) {
    // The older table has no column for originatorCacheGuid, so the value is dropped there.
    if (sync_)
        db_->exec("INSERT INTO visits(url, visit_time, transition, originator_cache_guid) VALUES (?1, ?2, ?3, ?4)",
                  {urlId, visitTime, transition, originatorCacheGuid});
    else
        db_->exec("INSERT INTO visits(url, visit_time, transition) VALUES (?1, ?2, ?3)",
                  {urlId, visitTime, transition});
    return *this;
}

ChromiumCookies::ChromiumCookies(const QString& profileFolder, const QString& relative, qint64 metaVersion)
    : db_(std::make_unique<SqliteFixture>(profileFolder + "/" + relative)) {
    db_->exec("CREATE TABLE meta(key LONGVARCHAR NOT NULL UNIQUE PRIMARY KEY, value LONGVARCHAR)");
    // Bound as text because meta.value is a character column: 24 is stored as "24".
    db_->exec("INSERT INTO meta VALUES ('version', ?1)", {QString::number(metaVersion)});
    db_->exec("CREATE TABLE cookies(creation_utc INTEGER NOT NULL, host_key TEXT NOT NULL,"
              " top_frame_site_key TEXT NOT NULL, name TEXT NOT NULL, value TEXT NOT NULL,"
              " encrypted_value BLOB NOT NULL, path TEXT NOT NULL, expires_utc INTEGER NOT NULL,"
              " is_secure INTEGER NOT NULL, is_httponly INTEGER NOT NULL, last_access_utc INTEGER NOT NULL,"
              " has_expires INTEGER NOT NULL, is_persistent INTEGER NOT NULL, priority INTEGER NOT NULL,"
              " samesite INTEGER NOT NULL, source_scheme INTEGER NOT NULL, source_port INTEGER NOT NULL,"
              " last_update_utc INTEGER NOT NULL, source_type INTEGER NOT NULL,"
              " has_cross_site_ancestor INTEGER NOT NULL)");
}

ChromiumCookies& ChromiumCookies::cookie(const QString& hostKey, const QString& name, qint64 created, qint64 expires,
                                         bool hasExpires, bool httpOnly, int encryptedLength,
                                         const QString& topFrameSiteKey) {
    // There is no column list, so the values must follow the table's order. created (?1) also
    // serves as last access and last update, and hasExpires (?8) sets both has_expires and
    // is_persistent. The plain value is empty, and the encrypted one is encryptedLength zero
    // bytes, so 32 gives a blob of 32 zeros whose length is all it tells.
    db_->exec("INSERT INTO cookies VALUES (?1, ?2, ?3, ?4, '', zeroblob(?5), '/', ?6, 1, ?7, ?1, ?8, ?8,"
              " 1, 0, 2, 443, ?1, 0, 0)",
              {created, hostKey, topFrameSiteKey, name, qint64(encryptedLength), expires, qint64(httpOnly),
               qint64(hasExpires)});
    return *this;
}

ChromiumLogins::ChromiumLogins(const QString& profileFolder, const QString& relative)
    : db_(std::make_unique<SqliteFixture>(profileFolder + "/" + relative)) {
    // origin_url, signon_realm, date_created, blacklisted_by_user and scheme are NOT NULL without
    // a default, so login() has to supply them; the other columns may be left out.
    db_->exec("CREATE TABLE logins(origin_url VARCHAR NOT NULL, action_url VARCHAR, username_element VARCHAR,"
              " username_value VARCHAR, password_element VARCHAR, password_value BLOB, submit_element VARCHAR,"
              " signon_realm VARCHAR NOT NULL, date_created INTEGER NOT NULL,"
              " blacklisted_by_user INTEGER NOT NULL, scheme INTEGER NOT NULL, password_type INTEGER,"
              " times_used INTEGER, form_data BLOB, display_name VARCHAR, icon_url VARCHAR,"
              " federation_url VARCHAR, skip_zero_click INTEGER, generation_upload_status INTEGER,"
              " possible_username_pairs BLOB, id INTEGER PRIMARY KEY AUTOINCREMENT,"
              " date_last_used INTEGER NOT NULL DEFAULT 0, moving_blocked_for BLOB,"
              " date_password_modified INTEGER NOT NULL DEFAULT 0, sender_email VARCHAR, sender_name VARCHAR,"
              " date_received INTEGER, sharing_notification_displayed INTEGER NOT NULL DEFAULT 0,"
              " keychain_identifier BLOB, sender_profile_image_url VARCHAR,"
              " date_last_filled INTEGER NOT NULL DEFAULT 0, actor_login_approved INTEGER NOT NULL DEFAULT 0)");
}

// signonRealm fills both origin_url and signon_realm. The three times are independent of each
// other, and date_password_modified stays at its default of 0.
ChromiumLogins& ChromiumLogins::login(const QString& signonRealm, qint64 created, qint64 lastUsed, qint64 lastFilled,
                                      bool blacklisted) {
    // A user name and a password blob, as real rows carry; the reader must never touch them.
    db_->exec("INSERT INTO logins(origin_url, username_value, password_value, signon_realm, date_created,"
              " blacklisted_by_user, scheme, date_last_used, date_last_filled)"
              " VALUES (?1, 'someone', x'00112233', ?1, ?2, ?3, 0, ?4, ?5)",
              {signonRealm, created, qint64(blacklisted), lastUsed, lastFilled});
    return *this;
}

ChromiumShortcuts::ChromiumShortcuts(const QString& profileFolder)
    : db_(std::make_unique<SqliteFixture>(profileFolder + "/Shortcuts")) {
    db_->exec("CREATE TABLE omni_box_shortcuts(id VARCHAR PRIMARY KEY, text VARCHAR, fill_into_edit VARCHAR,"
              " url VARCHAR, contents VARCHAR, contents_class VARCHAR, description VARCHAR,"
              " description_class VARCHAR, transition INTEGER, type INTEGER, keyword VARCHAR,"
              " last_access_time INTEGER, number_of_hits INTEGER)");
}

// Ids come from next_ as "1", "2" and so on, so repeated texts or URLs do not clash on the primary
// key. url also fills fill_into_edit, the transition is 1, the same as Transition::typed, and
// last_access_time is 0.
ChromiumShortcuts& ChromiumShortcuts::shortcut(const QString& text, const QString& url, qint64 hits) {
    db_->exec("INSERT INTO omni_box_shortcuts(id, text, fill_into_edit, url, transition, type,"
              " last_access_time, number_of_hits) VALUES (?1, ?2, ?3, ?3, 1, 0, 0, ?4)",
              {QString::number(next_++), text, url, hits});
    return *this;
}

ChromiumDips::ChromiumDips(const QString& profileFolder)
    : db_(std::make_unique<SqliteFixture>(profileFolder + "/DIPS")) {
    db_->exec("CREATE TABLE bounces(site TEXT PRIMARY KEY NOT NULL, first_site_storage_time INTEGER DEFAULT NULL,"
              " last_site_storage_time INTEGER DEFAULT NULL, first_user_activation_time INTEGER DEFAULT NULL,"
              " last_user_activation_time INTEGER DEFAULT NULL, first_stateful_bounce_time INTEGER DEFAULT NULL,"
              " last_stateful_bounce_time INTEGER DEFAULT NULL, first_bounce_time INTEGER DEFAULT NULL,"
              " last_bounce_time INTEGER DEFAULT NULL, first_web_authn_assertion_time INTEGER DEFAULT NULL,"
              " last_web_authn_assertion_time INTEGER DEFAULT NULL)");
}

// The other times stay NULL. site is the primary key, so one database takes each site once.
ChromiumDips& ChromiumDips::bounce(const QString& site, qint64 lastWebAuthnAssertion) {
    db_->exec("INSERT INTO bounces(site, last_web_authn_assertion_time) VALUES (?1, ?2)",
              {site, lastWebAuthnAssertion});
    return *this;
}

ChromiumBoundSessions::ChromiumBoundSessions(const QString& profileFolder)
    : db_(std::make_unique<SqliteFixture>(profileFolder + "/Device Bound Sessions")) {
    db_->exec("CREATE TABLE dbsc_session_tbl(key TEXT NOT NULL, proto BLOB NOT NULL, PRIMARY KEY(key))");
}

// The proto blob is the same two bytes in each row, enough for NOT NULL; only key tells rows
// apart, and it must be unique.
ChromiumBoundSessions& ChromiumBoundSessions::session(const QString& key) {
    db_->exec("INSERT INTO dbsc_session_tbl VALUES (?1, x'0a00')", {key});
    return *this;
}
