#pragma once

#include "Support/SqliteFixture.h"

#include <QString>

#include <memory>

// Chromium's clock: microseconds since 1601-01-01 UTC.
qint64 chromeTime(double secondsSince1970);

// Core transitions and the redirect-chain qualifier bits of a history visit.
namespace Transition {
inline constexpr qint64 link = 0, typed = 1, autoSubframe = 3, manualSubframe = 4, generated = 5, startPage = 6,
                        formSubmit = 7, reload = 8;
inline constexpr qint64 chainStart = 0x10000000, chainEnd = 0x20000000;
inline constexpr qint64 whole = chainStart | chainEnd;   // a visit that is no redirect
}

// Each builder writes one database of a Chromium profile with the browser's real schema and
// nothing more than a case needs.
class ChromiumHistory {
public:
    // withSyncColumn: newer histories mark visits synced from other devices.
    explicit ChromiumHistory(const QString& profileFolder, bool withSyncColumn = true);
    ChromiumHistory& url(qint64 id, const QString& url, const QString& title = {});
    ChromiumHistory& visit(qint64 urlId, qint64 visitTime, qint64 transition, const QString& originatorCacheGuid = {});

private:
    std::unique_ptr<SqliteFixture> db_;
    bool sync_;
};

class ChromiumCookies {
public:
    // relative: "Network/Cookies" or "Cookies"; metaVersion goes into the meta table.
    ChromiumCookies(const QString& profileFolder, const QString& relative, qint64 metaVersion = 24);
    ChromiumCookies& cookie(const QString& hostKey, const QString& name, qint64 created, qint64 expires,
                            bool hasExpires, bool httpOnly, int encryptedLength, const QString& topFrameSiteKey = {});

private:
    std::unique_ptr<SqliteFixture> db_;
};

class ChromiumLogins {
public:
    // relative: "Login Data" or "Login Data For Account".
    ChromiumLogins(const QString& profileFolder, const QString& relative);
    ChromiumLogins& login(const QString& signonRealm, qint64 created, qint64 lastUsed, qint64 lastFilled,
                          bool blacklisted = false);

private:
    std::unique_ptr<SqliteFixture> db_;
};

class ChromiumShortcuts {
public:
    explicit ChromiumShortcuts(const QString& profileFolder);
    ChromiumShortcuts& shortcut(const QString& text, const QString& url, qint64 hits);

private:
    std::unique_ptr<SqliteFixture> db_;
    qint64 next_ = 1;
};

class ChromiumDips {
public:
    explicit ChromiumDips(const QString& profileFolder);
    ChromiumDips& bounce(const QString& site, qint64 lastWebAuthnAssertion);

private:
    std::unique_ptr<SqliteFixture> db_;
};

class ChromiumBoundSessions {
public:
    explicit ChromiumBoundSessions(const QString& profileFolder);
    ChromiumBoundSessions& session(const QString& key);

private:
    std::unique_ptr<SqliteFixture> db_;
};
