#pragma once

#include "Support/SqliteFixture.h"

#include <QString>

#include <memory>

// Safari's clock: seconds since 2001-01-01 UTC.
double safariTime(double secondsSince1970);

// A Safari History.db with the browser's real schema.
class SafariHistory {
public:
    // withOriginColumn: newer histories mark visits synced from other devices.
    explicit SafariHistory(const QString& path, bool withOriginColumn = true);
    SafariHistory& item(qint64 id, const QString& url);
    // redirectSource / redirectDestination: 0 writes NULL.
    SafariHistory& visit(qint64 id, qint64 item, double visitTime, const QString& title = {}, qint64 redirectSource = 0,
                         qint64 redirectDestination = 0, bool loaded = true, qint64 origin = 0);

private:
    std::unique_ptr<SqliteFixture> db_;
    bool origin_;
};

// Safari's SafariTabs.db: profiles, tab groups, tabs and windows.
class SafariTabsDatabase {
public:
    explicit SafariTabsDatabase(const QString& path);
    // A profile row (parent 0, folder, subtype 2).
    SafariTabsDatabase& profile(qint64 id, const QString& externalUuid, const QString& title,
                                const QString& serverId = {});
    // A tab group (a folder) under parent (0 for the default profile's top level).
    SafariTabsDatabase& group(qint64 id, qint64 parent, bool hidden = false);
    // A tab; extraAttributes is the property list Safari stores (empty: NULL).
    SafariTabsDatabase& tab(qint64 group, const QString& url, const QString& title, const QByteArray& extraAttributes,
                            bool deleted = false);
    SafariTabsDatabase& window(qint64 localGroup, qint64 privateGroup);

private:
    std::unique_ptr<SqliteFixture> db_;
    qint64 nextTab_ = 1000;
};

// The property list of a tab's extra attributes with its "DateLastViewed".
QByteArray tabAttributes(double lastViewedSince1970);
