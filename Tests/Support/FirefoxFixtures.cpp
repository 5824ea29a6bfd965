/*
 * Builds small SQLite databases shaped like a Firefox profile's, for tests of code that reads
 * them. Constructors create the empty tables; each further call inserts one row and returns the
 * object, so rows can be chained in a single expression. In the history database nothing ties a
 * visit, an input or a bookmark to its place but the id the test passes, so the ids have to agree.
 */
#include "Support/FirefoxFixtures.h"

#include <QDir>
#include <QFileInfo>

FirefoxPlaces::FirefoxPlaces(const QString& profileFolder, bool withSourceColumn)
    : db_(std::make_unique<SqliteFixture>(profileFolder + "/places.sqlite")), source_(withSourceColumn) {
    db_->exec("CREATE TABLE moz_places (id INTEGER PRIMARY KEY, url LONGVARCHAR, title LONGVARCHAR,"
              " rev_host LONGVARCHAR, visit_count INTEGER DEFAULT 0, hidden INTEGER DEFAULT 0 NOT NULL,"
              " typed INTEGER DEFAULT 0 NOT NULL, frecency INTEGER DEFAULT -1 NOT NULL, last_visit_date INTEGER,"
              " guid TEXT, foreign_count INTEGER DEFAULT 0 NOT NULL, url_hash INTEGER DEFAULT 0 NOT NULL,"
              " description TEXT, preview_image_url TEXT, site_name TEXT, origin_id INTEGER,"
              " recalc_frecency INTEGER NOT NULL DEFAULT 0, alt_frecency INTEGER,"
              " recalc_alt_frecency INTEGER NOT NULL DEFAULT 0)");
    // The shape without source also lacks triggeringPlaceId; source_ remembers the choice so that
    // visit() names just columns that exist.
    if (withSourceColumn)
        db_->exec("CREATE TABLE moz_historyvisits (id INTEGER PRIMARY KEY, from_visit INTEGER, place_id INTEGER,"
                  " visit_date INTEGER, visit_type INTEGER, session INTEGER, source INTEGER DEFAULT 0 NOT NULL,"
                  " triggeringPlaceId INTEGER)");
    else
        db_->exec("CREATE TABLE moz_historyvisits (id INTEGER PRIMARY KEY, from_visit INTEGER, place_id INTEGER,"
                  " visit_date INTEGER, visit_type INTEGER, session INTEGER)");
    db_->exec("CREATE TABLE moz_inputhistory (place_id INTEGER NOT NULL, input LONGVARCHAR NOT NULL,"
              " use_count INTEGER, PRIMARY KEY (place_id, input))");
    db_->exec("CREATE TABLE moz_bookmarks (id INTEGER PRIMARY KEY, type INTEGER, fk INTEGER DEFAULT NULL,"
              " parent INTEGER, position INTEGER, title LONGVARCHAR, keyword_id INTEGER, folder_type TEXT,"
              " dateAdded INTEGER, lastModified INTEGER, guid TEXT, syncStatus INTEGER NOT NULL DEFAULT 0,"
              " syncChangeCounter INTEGER NOT NULL DEFAULT 1)");
}

// Sets id, url and title; the rest keeps the table's defaults. Later calls do not touch the row:
// after any number of visits visit_count is still 0 and last_visit_date NULL.
FirefoxPlaces& FirefoxPlaces::place(qint64 id, const QString& url, const QString& title) {
    db_->exec("INSERT INTO moz_places (id, url, title) VALUES (?1, ?2, ?3)", {id, url, title});
    return *this;
}

// placeId comes before fromVisit here but after it in both statements, and binding goes by
// position, so the order of the bound lists matters. A table without the source column drops
// source silently.
FirefoxPlaces& FirefoxPlaces::visit(qint64 id, qint64 placeId, qint64 fromVisit, qint64 date, qint64 type,
                                    qint64 source) {
    if (source_)
        db_->exec("INSERT INTO moz_historyvisits (id, from_visit, place_id, visit_date, visit_type, source)"
                  " VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
                  {id, fromVisit, placeId, date, type, source});
    else
        db_->exec("INSERT INTO moz_historyvisits (id, from_visit, place_id, visit_date, visit_type)"
                  " VALUES (?1, ?2, ?3, ?4, ?5)",
                  {id, fromVisit, placeId, date, type});
    return *this;
}

// The column's INTEGER affinity still keeps a fraction: 0.5 is stored as a real, while 2.0 becomes
// the integer 2. A second row for the same place and text breaks the primary key.
FirefoxPlaces& FirefoxPlaces::input(qint64 placeId, const QString& text, double useCount) {
    db_->exec("INSERT INTO moz_inputhistory VALUES (?1, ?2, ?3)", {placeId, text, useCount});
    return *this;
}

// The row's number serves as id, position and the end of its guid, so bookmark 12 is at position
// 12 with guid12. dateAdded is stored as lastModified too.
FirefoxPlaces& FirefoxPlaces::bookmark(qint64 placeId, const QString& title, qint64 dateAdded) {
    // Ids below 10 belong to the root and the built-in folders of a real file.
    db_->exec("INSERT INTO moz_bookmarks (id, type, fk, parent, position, title, dateAdded, lastModified, guid)"
              " VALUES (?1, 1, ?2, 3, ?1, ?3, ?4, ?4, ?5)",
              {nextBookmark_, placeId, title, dateAdded, QString("guid") + QString::number(nextBookmark_)});
    ++nextBookmark_;
    return *this;
}

FirefoxCookies::FirefoxCookies(const QString& profileFolder)
    : db_(std::make_unique<SqliteFixture>(profileFolder + "/cookies.sqlite")) {
    db_->exec("CREATE TABLE moz_cookies (id INTEGER PRIMARY KEY, originAttributes TEXT NOT NULL DEFAULT '',"
              " name TEXT, value TEXT, host TEXT, path TEXT, expiry INTEGER, lastAccessed INTEGER,"
              " creationTime INTEGER, isSecure INTEGER, isHttpOnly INTEGER, inBrowserElement INTEGER DEFAULT 0,"
              " sameSite INTEGER DEFAULT 0, rawSameSite INTEGER DEFAULT 0, schemeMap INTEGER DEFAULT 0,"
              " isPartitionedAttributeSet INTEGER DEFAULT 0,"
              " CONSTRAINT moz_uniqueid UNIQUE (name, host, path, originAttributes))");
}

// The path is '/' and isSecure 1 for every cookie, and creation doubles as lastAccessed. Under the
// table's unique constraint, two cookies of the same name and host need different
// originAttributes.
FirefoxCookies& FirefoxCookies::cookie(const QString& host, const QString& name, qint64 creation, qint64 expiry,
                                       bool httpOnly, const QString& value, const QString& originAttributes) {
    db_->exec("INSERT INTO moz_cookies (originAttributes, name, value, host, path, expiry, lastAccessed,"
              " creationTime, isSecure, isHttpOnly) VALUES (?1, ?2, ?3, ?4, '/', ?5, ?6, ?6, 1, ?7)",
              {originAttributes, name, value, host, expiry, creation, qint64(httpOnly)});
    return *this;
}

// Takes the path of the database file itself, where the other fixtures take a profile folder.
FirefoxProfileGroups::FirefoxProfileGroups(const QString& path) : db_(std::make_unique<SqliteFixture>(path)) {
    db_->exec("CREATE TABLE Profiles (id INTEGER NOT NULL, path TEXT NOT NULL UNIQUE, name TEXT NOT NULL,"
              " avatar TEXT NOT NULL, themeId TEXT NOT NULL, themeFg TEXT NOT NULL, themeBg TEXT NOT NULL,"
              " PRIMARY KEY(id))");
}

// The insert names no columns, so its seven values must follow the table's order. The path column
// is UNIQUE, so each call needs a new path.
FirefoxProfileGroups& FirefoxProfileGroups::profile(const QString& path, const QString& name, const QString& themeBg) {
    db_->exec("INSERT INTO Profiles VALUES (?1, ?2, ?3, 'book', 'default', '#000000', ?4)",
              {next_++, path, name, themeBg});
    return *this;
}
