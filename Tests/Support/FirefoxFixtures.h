#pragma once

#include "Support/SqliteFixture.h"

#include <QString>

#include <memory>

// Firefox's databases with the browser's real schemas, holding only what a case needs.
class FirefoxPlaces {
public:
    // withSourceColumn: newer histories mark visits synced from other devices.
    explicit FirefoxPlaces(const QString& profileFolder, bool withSourceColumn = true);
    FirefoxPlaces& place(qint64 id, const QString& url, const QString& title = {});
    // date in microseconds since 1970
    FirefoxPlaces& visit(qint64 id, qint64 placeId, qint64 fromVisit, qint64 date, qint64 type, qint64 source = 0);
    FirefoxPlaces& input(qint64 placeId, const QString& text, double useCount);
    // A bookmark (type 1) of a place; dateAdded in microseconds since 1970.
    FirefoxPlaces& bookmark(qint64 placeId, const QString& title, qint64 dateAdded);

private:
    std::unique_ptr<SqliteFixture> db_;
    bool source_;
    qint64 nextBookmark_ = 10;
};

class FirefoxCookies {
public:
    explicit FirefoxCookies(const QString& profileFolder);
    // creation in microseconds since 1970; expiry in seconds or milliseconds, as Firefox wrote it
    FirefoxCookies& cookie(const QString& host, const QString& name, qint64 creation, qint64 expiry, bool httpOnly,
                           const QString& value, const QString& originAttributes = {});

private:
    std::unique_ptr<SqliteFixture> db_;
};

// One database of the browser's "Profile Groups" folder.
class FirefoxProfileGroups {
public:
    explicit FirefoxProfileGroups(const QString& path);
    FirefoxProfileGroups& profile(const QString& path, const QString& name, const QString& themeBg);

private:
    std::unique_ptr<SqliteFixture> db_;
    qint64 next_ = 1;
};
