/*
 * Writes Safari's history and tabs databases for tests, row by row. Each constructor creates the
 * tables, and the methods then insert rows and return the object, so that calls can be chained.
 * Ids come mostly from the caller, who uses them to tie visits to items and tabs to groups. Two
 * free functions convert a time to Safari's epoch and pack a tab's attributes into a property
 * list.
 */
#include "Support/SafariFixtures.h"

#include "Platform/PropertyList.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

// Safari counts seconds from the property list reference date, so a time equal to referenceDate
// gives 0 and earlier ones are negative.
double safariTime(double secondsSince1970) {
    return secondsSince1970 - PropertyList::referenceDate;
}

// The choice of schema is kept in origin_, because visit has to build an INSERT that matches the
// table made here.
SafariHistory::SafariHistory(const QString& path, bool withOriginColumn)
    : db_(std::make_unique<SqliteFixture>(path)), origin_(withOriginColumn) {
    // The url column is UNIQUE, so a second item with the same address breaks the constraint;
    // further visits should name the existing item's id.
    db_->exec("CREATE TABLE history_items (id INTEGER PRIMARY KEY AUTOINCREMENT, url TEXT NOT NULL UNIQUE,"
              " domain_expansion TEXT NULL, visit_count INTEGER NOT NULL, daily_visit_counts BLOB NOT NULL,"
              " weekly_visit_counts BLOB NULL, autocomplete_triggers BLOB NULL,"
              " should_recompute_derived_visit_counts INTEGER NOT NULL, visit_count_score INTEGER NOT NULL,"
              " status_code INTEGER NOT NULL DEFAULT 0)");
    db_->exec(QString("CREATE TABLE history_visits (id INTEGER PRIMARY KEY AUTOINCREMENT,"
                      " history_item INTEGER NOT NULL REFERENCES history_items(id) ON DELETE CASCADE,"
                      " visit_time REAL NOT NULL, title TEXT NULL, load_successful BOOLEAN NOT NULL DEFAULT 1,"
                      " http_non_get BOOLEAN NOT NULL DEFAULT 0, synthesized BOOLEAN NOT NULL DEFAULT 0,"
                      " redirect_source INTEGER NULL UNIQUE, redirect_destination INTEGER NULL UNIQUE,")
              + (withOriginColumn ? " origin INTEGER NOT NULL DEFAULT 0," : "")
              + " generation INTEGER NOT NULL DEFAULT 0, attributes INTEGER NOT NULL DEFAULT 0,"
                " score INTEGER NOT NULL DEFAULT 0)");
}

SafariHistory& SafariHistory::item(qint64 id, const QString& url) {
    // Columns that are NOT NULL and have no default must be filled here. The visit count is stored
    // as 1 and does not follow the visits added later.
    db_->exec("INSERT INTO history_items (id, url, visit_count, daily_visit_counts,"
              " should_recompute_derived_visit_counts, visit_count_score) VALUES (?1, ?2, 1, x'', 0, 0)",
              {id, url});
    return *this;
}

SafariHistory& SafariHistory::visit(qint64 id, qint64 item, double visitTime, const QString& title,
                                    qint64 redirectSource, qint64 redirectDestination, bool loaded, qint64 origin) {
    const QString columns = origin_ ? ", origin" : "";
    const QString value = origin_ ? ", ?8" : "";
    // A redirect id of 0 means none and is stored as NULL. Both redirect columns are UNIQUE, so
    // plain zeros would clash at the second visit, while SQLite allows many NULLs. The visit time
    // is stored as given, so the caller converts it with safariTime first.
    db_->exec("INSERT INTO history_visits (id, history_item, visit_time, title, redirect_source,"
              " redirect_destination, load_successful"
                  + columns
                  + ") VALUES (?1, ?2, ?3, ?4,"
                    " NULLIF(?5, 0), NULLIF(?6, 0), ?7"
                  + value + ")",
              origin_ ? std::vector<SqlValue>{id, item, visitTime, title, redirectSource, redirectDestination,
                                              qint64(loaded), origin}
                      : std::vector<SqlValue>{id, item, visitTime, title, redirectSource, redirectDestination,
                                              qint64(loaded)});
    return *this;
}

// Profiles, tab groups and tabs all live in the one bookmarks table, told apart by type and
// subtype: 1 and 2 for a profile, 1 and 0 for a group, type 0 for a tab. Their ids therefore share
// one range and must not collide.
SafariTabsDatabase::SafariTabsDatabase(const QString& path) : db_(std::make_unique<SqliteFixture>(path)) {
    db_->exec("CREATE TABLE bookmarks (id INTEGER PRIMARY KEY AUTOINCREMENT, special_id INTEGER DEFAULT 0,"
              " parent INTEGER, type INTEGER, title TEXT, url TEXT, num_children INTEGER DEFAULT 0,"
              " editable INTEGER DEFAULT 1, deletable INTEGER DEFAULT 1, hidden INTEGER DEFAULT 0,"
              " hidden_ancestor_count INTEGER DEFAULT 0, order_index INTEGER NOT NULL DEFAULT 0,"
              " external_uuid TEXT, read INTEGER DEFAULT NULL, last_modified REAL DEFAULT NULL, server_id TEXT,"
              " sync_key TEXT, sync_data BLOB, added INTEGER DEFAULT 1, deleted INTEGER DEFAULT 0,"
              " extra_attributes BLOB DEFAULT NULL, local_attributes BLOB DEFAULT NULL,"
              " fetched_icon BOOL DEFAULT 0, icon BLOB DEFAULT NULL, dav_generation INTEGER DEFAULT 0,"
              " locally_added BOOL DEFAULT 0, archive_status INTEGER DEFAULT 0, syncable BOOL DEFAULT 1,"
              " web_filter_status INTEGER DEFAULT 0, modified_attributes UNSIGNED BIG INT DEFAULT 0,"
              " subtype INTEGER DEFAULT 0, address TEXT)");
    db_->exec("CREATE TABLE windows (id INTEGER PRIMARY KEY AUTOINCREMENT, active_tab_group_id INTEGER,"
              " local_tab_group_id INTEGER, private_tab_group_id INTEGER, scroll_position_x REAL,"
              " scroll_position_y REAL, date_closed REAL, is_last_session INTEGER DEFAULT 0)");
}

SafariTabsDatabase& SafariTabsDatabase::profile(qint64 id, const QString& externalUuid, const QString& title,
                                                const QString& serverId) {
    // The title is bound before the external id, the reverse of the parameter order; both are
    // strings, so a mix-up would go unnoticed by the compiler.
    db_->exec("INSERT INTO bookmarks (id, parent, type, subtype, title, external_uuid, server_id)"
              " VALUES (?1, 0, 1, 2, ?2, ?3, ?4)",
              {id, title, externalUuid, serverId});
    return *this;
}

SafariTabsDatabase& SafariTabsDatabase::group(qint64 id, qint64 parent, bool hidden) {
    // The external id is derived from the row id, so group 7 gets uuid-7 and groups stay distinct
    // without the caller naming them.
    db_->exec("INSERT INTO bookmarks (id, parent, type, subtype, title, hidden, external_uuid)"
              " VALUES (?1, ?2, 1, 0, 'Group', ?3, ?4)",
              {id, parent, qint64(hidden), QString("uuid-") + QString::number(id)});
    return *this;
}

SafariTabsDatabase& SafariTabsDatabase::tab(qint64 group, const QString& url, const QString& title,
                                            const QByteArray& extraAttributes, bool deleted) {
    // Tab ids come from a counter, so ids chosen for profiles and groups must stay clear of its
    // range. Empty attributes are stored as NULL, and a deleted tab keeps its row with the flag
    // set.
    db_->exec("INSERT INTO bookmarks (id, parent, type, title, url, deleted, extra_attributes)"
              " VALUES (?1, ?2, 0, ?3, ?4, ?5, NULLIF(?6, x''))",
              {nextTab_++, group, title, url, qint64(deleted), extraAttributes});
    return *this;
}

SafariTabsDatabase& SafariTabsDatabase::window(qint64 localGroup, qint64 privateGroup) {
    // A private group of 0 means the window has none and becomes NULL. The window's own id is left
    // to SQLite, which numbers the rows in the order of the calls.
    db_->exec("INSERT INTO windows (local_tab_group_id, private_tab_group_id) VALUES (?1, NULLIF(?2, 0))",
              {localGroup, privateGroup});
    return *this;
}

QByteArray tabAttributes(double lastViewedSince1970) {
    // The time is taken in seconds since 1970, not in Safari's epoch, and is cut to whole
    // milliseconds: 1.5 becomes 1500. Passing a QDateTime rather than a number lets the property
    // list hold a real date.
    const QVariantMap attributes{
        {"DateLastViewed", QDateTime::fromMSecsSinceEpoch(qint64(lastViewedSince1970 * 1000), Qt::UTC)},
        {"SessionState", QByteArray("state")},
    };
    return *PropertyList::serialize(attributes, PropertyList::Format::binary);
}
