/*
 * Builds the files of three simulated browsers below one root: application bundles first, then
 * Chrome, Firefox and Safari. write() passes one generator and one time through the browser
 * writers in turn, so each draw depends on those before it. Plain files go through makeFolder,
 * writeFile and writeJson; rows go through DB, which keeps a transaction open from its constructor
 * to commit(). A failed folder, file or database surfaces as WriteError and ends the run, while a
 * statement that merely does not fit the schema is passed over.
 */
#include "Simulation/Writer.h"

#include "Base/Numbers.h"
#include "Platform/Clock.h"
#include "Platform/Files.h"
#include "Platform/PropertyList.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <sqlite3.h>

namespace Simulation {
namespace {

// Fixed so that the draws start from the same state in each run. Adding, removing or reordering a
// draw shifts the values drawn after it, in the later browsers too.
constexpr std::uint64_t worldSeed = 0x5a112026;
// Names the install section in both profiles.ini and installs.ini, which must agree.
const QString installHash = QStringLiteral("2656FF1E876E9973");
const QString folderAlphabet = QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789");
const QString tokenAlphabet = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
const QString containerAddon = QStringLiteral("{c607c8df-14a7-4f28-894f-29e8722976af}");

// Failures of the file rather than of one statement: a world written past one of these would be
// reported as ready while it is missing rows.
bool isStorageFailure(int code) {
    // The low byte of an extended SQLite code is its primary code: SQLITE_IOERR_READ is 266, and
    // 266 & 0xff is 10, SQLITE_IOERR. Without the mask the extended forms would slip through.
    switch (code & 0xff) {
    case SQLITE_IOERR:
    case SQLITE_FULL:
    case SQLITE_READONLY:
    case SQLITE_CANTOPEN:
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_NOMEM:
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_PERM:
    case SQLITE_NOLFS:
    case SQLITE_PROTOCOL:
        return true;
    default:
        // Success codes land here as well as constraint and SQL errors, so callers can pass a
        // result without testing it first.
        return false;
    }
}

// Builds one info_cache record. With account 123456789 the gaia_id is the text "1234567890412".
// Subtracting 2^24 from the 24-bit colour equals setting its alpha to 0xFF: 0xFF0000 gives
// 16711680 - 16777216 = -65536, which is 0xFFFF0000 read as signed.
QJsonObject profileEntry(const Persona& persona, const Life& life, qint64 account, qint64 avatar) {
    return {
        {"name", persona.name},
        {"user_name", persona.email},
        {"gaia_id", QString::number(account) + QStringLiteral("0412")},
        {"is_consented_primary_account", true},
        {"is_using_default_name", false},
        {"avatar_icon", QStringLiteral("chrome://theme/IDR_PROFILE_AVATAR_") + QString::number(avatar)},
        // An opaque ARGB colour read as a signed 32-bit number.
        {"profile_color_seed", qint64(persona.colour & 0xFFFFFF) - 16777216},
        {"active_time", life.last},
        {"background_apps", false},
    };
}

void writeChromeProfiles(const World& world, const QString& root, double now, Rng& rng) {
    const QString chrome = root + QStringLiteral("/Google/Chrome");
    makeFolder(chrome);
    QJsonObject cache;
    QJsonArray order;
    for (const Persona& persona : world.personas) {
        const QString folder = chrome + u'/' + persona.dir;
        makeFolder(folder);
        // Life and writeChrome take the generator before the account and avatar are drawn, so a
        // change in how many numbers they use changes both values and the personas after this one.
        const Life life(persona, rng, now);
        writeChrome(life, folder, rng);
        const qint64 account = rng.intIn(100000000, 999999999);
        const qint64 avatar = rng.intIn(26, 55);
        // Each persona needs a dir of its own: a repeated one would replace the earlier record
        // here yet appear twice in order.
        cache.insert(persona.dir, profileEntry(persona, life, account, avatar));
        order.append(persona.dir);
    }
    // The simulated Chrome always reports these two as open, whatever the personas are.
    const QJsonObject profile{
        {"info_cache", cache},
        {"last_used", "Default"},
        {"last_active_profiles", QJsonArray{"Default", "Profile 1"}},
        {"profiles_order", order},
    };
    writeJson(chrome + QStringLiteral("/Local State"), QJsonObject{{"profile", profile}});
}

// The Work container's userContextId, 2, ties it to the cookies of writeContainerCookies, whose
// originAttributes say ^userContextId=2. Change both together.
QJsonObject containersFile() {
    const QJsonObject work{
        {"userContextId", 2},
        {"public", true},
        {"icon", "briefcase"},
        {"color", "orange"},
        {"l10nId", "userContextWork.label"},
    };
    // With public false and a name in place of an l10nId, this entry is one that a reader listing
    // the user's containers has to tell apart from Work.
    const QJsonObject hidden{
        {"userContextId", 5},
        {"public", false},
        {"icon", ""},
        {"color", ""},
        {"name", "userContextIdInternal.thumbnail"},
        {"accessKey", ""},
    };
    return {{"version", 5}, {"lastUserContextId", 2}, {"identities", QJsonArray{work, hidden}}};
}

QJsonObject extensionsFile() {
    const QJsonObject addon{
        {"id", containerAddon},
        {"type", "extension"},
        {"active", true},
        {"version", "1.0.3"},
        {"defaultLocale", QJsonObject{{"name", "Open external links in a container"}}},
    };
    return {{"schemaVersion", 36}, {"addons", QJsonArray{addon}}};
}

void writeFirefoxProfiles(const World& world, const QString& root, double now, Rng& rng) {
    const QString firefox = root + QStringLiteral("/Firefox");
    // Both profile paths are relative to the Firefox folder, which is why profiles.ini below says
    // IsRelative=1.
    const QString release =
        QStringLiteral("Profiles/") + rng.token(8, folderAlphabet) + QStringLiteral(".default-release");
    const QString old = QStringLiteral("Profiles/") + rng.token(8, folderAlphabet) + QStringLiteral(".default");
    makeFolder(firefox + u'/' + release);
    makeFolder(firefox + u'/' + old);

    // An old profile made 400 days ago that no persona uses.
    writeFile(firefox + u'/' + old + QStringLiteral("/times.json"),
              "{\"created\":" + QByteArray::number(toInt64((now - 34560000) * 1000)) + ",\"firstUse\":null}");

    // Two entries point at the release profile: the install section's Default and the Default=1 of
    // Profile0. The profile that is merely named "default" is the old one.
    const QString profiles = QStringLiteral("[Install") + installHash + QStringLiteral("]\nDefault=") + release
        + QStringLiteral("\nLocked=1\n\n[Profile1]\nName=default\nIsRelative=1\nPath=") + old
        + QStringLiteral("\n\n[Profile0]\nName=default-release\nIsRelative=1\nPath=") + release
        + QStringLiteral("\nDefault=1\n\n[General]\nStartWithLastProfile=1\nVersion=2\n");
    writeFile(firefox + QStringLiteral("/profiles.ini"), profiles.toUtf8());
    // The section here is the bare hash, without the "Install" prefix it has in profiles.ini.
    const QString installs =
        u'[' + installHash + QStringLiteral("]\nDefault=") + release + QStringLiteral("\nLocked=1\n\n");
    writeFile(firefox + QStringLiteral("/installs.ini"), installs.toUtf8());

    const QString releaseFolder = firefox + u'/' + release;
    const Life life(world.firefox, rng, now);
    // Has to run before writeContainerCookies. Without the moz_cookies table the inserts would not
    // prepare, DB::run would return 0 and the cookies would be missing with no error raised.
    writeFirefox(life, releaseFolder, rng);
    writeJson(releaseFolder + QStringLiteral("/containers.json"), containersFile());
    writeJson(releaseFolder + QStringLiteral("/extensions.json"), extensionsFile());
    writeContainerCookies(releaseFolder, now, rng);
}

}

DB::DB(const QString& path) : path_(path) {
    const QByteArray file = QFile::encodeName(path);
    // NOFOLLOW refuses a symbolic link, so the rows can't end up in a file elsewhere.
    const int opened = sqlite3_open_v2(file.constData(), &handle_,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW, nullptr);
    // SQLite usually hands out a handle even when opening fails. The message belongs to that
    // handle, so it is copied before the close; a null handle means there was no memory for one.
    if (opened != SQLITE_OK) {
        const QString reason = handle_ ? QString::fromUtf8(sqlite3_errmsg(handle_)) : QStringLiteral("out of memory");
        sqlite3_close(handle_);
        handle_ = nullptr;
        throw WriteError(QStringLiteral("Couldn't open the database ") + path + QStringLiteral(": ") + reason);
    }
    // A plain BEGIN takes no file lock yet, so a locked or read-only database may show up only at
    // the first statement, in run() or script().
    const int began = sqlite3_exec(handle_, "BEGIN", nullptr, nullptr, nullptr);
    if (began != SQLITE_OK) {
        const QString reason = QString::fromUtf8(sqlite3_errmsg(handle_));
        // The destructor does not run when the constructor throws, so the handle must be closed
        // here.
        sqlite3_close(handle_);
        handle_ = nullptr;
        throw WriteError(QStringLiteral("Couldn't write the database ") + path + QStringLiteral(": ") + reason);
    }
}

DB::~DB() {
    // Closing with the transaction open rolls it back: an unfinished writer leaves no rows.
    sqlite3_close(handle_);
}

// The message is the handle's latest error, so call this before any further SQLite call that could
// replace it. The text in doing follows "Couldn't", as in "write".
void DB::failIfStorage(int code, const char* doing) {
    if (isStorageFailure(code))
        throw WriteError(QStringLiteral("Couldn't ") + QLatin1String(doing) + QStringLiteral(" the database ") + path_
                         + QStringLiteral(": ") + QString::fromUtf8(sqlite3_errmsg(handle_)));
}

// Executes only the first statement in sql and steps it once; use script() for several.
qint64 DB::run(const QString& sql, const std::vector<Value>& values) {
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt* statement = nullptr;
    const int prepared = sqlite3_prepare_v2(handle_, text.constData(), -1, &statement, nullptr);
    // Empty or comment-only SQL prepares with SQLITE_OK but yields no statement, hence the second
    // test. Finalizing null does nothing.
    if (prepared != SQLITE_OK || !statement) {
        sqlite3_finalize(statement);
        failIfStorage(prepared, "read");
        return 0;
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
        // SQLite counts placeholders from 1, so values[0] goes to index 1. Placeholders beyond the
        // last value stay NULL.
        const int index = int(i) + 1;
        if (!values[i]) {
            sqlite3_bind_null(statement, index);
        } else if (const auto* integer = std::get_if<qint64>(&*values[i])) {
            sqlite3_bind_int64(statement, index, *integer);
        } else if (const auto* real = std::get_if<double>(&*values[i])) {
            sqlite3_bind_double(statement, index, *real);
        } else if (const auto* string = std::get_if<QString>(&*values[i])) {
            // This buffer dies at the end of the branch, before the step, so SQLITE_TRANSIENT has
            // SQLite take its own copy. A null QString binds as empty text, not as NULL.
            const QByteArray utf8 = string->toUtf8();
            sqlite3_bind_text64(statement, index, utf8.constData(), sqlite3_uint64(utf8.size()), SQLITE_TRANSIENT,
                                SQLITE_UTF8);
        } else {
            // QByteArray's data is never null, so an empty buffer binds a zero-length blob.
            const QByteArray& blob = std::get<QByteArray>(*values[i]);
            sqlite3_bind_blob64(statement, index, blob.constData(), sqlite3_uint64(blob.size()), SQLITE_TRANSIENT);
        }
    }
    const int stepped = sqlite3_step(statement);
    const qint64 id = sqlite3_last_insert_rowid(handle_);
    // Finalized before the check so that a throw leaks no statement; an open one would also make
    // sqlite3_close refuse to close. The error message survives the finalize.
    sqlite3_finalize(statement);
    failIfStorage(stepped, "write");
    return id;
}

// Execution stops at the first failing statement. If the second of three has a syntax error, the
// first stays in the transaction, the third never runs and nothing is thrown.
void DB::script(const char* sql) {
    failIfStorage(sqlite3_exec(handle_, sql, nullptr, nullptr, nullptr), "write");
}

// Call this once, last: no new transaction is begun, so a later run() would take effect
// immediately and a second commit() would throw.
void DB::commit() {
    if (sqlite3_exec(handle_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        throw WriteError(QStringLiteral("Couldn't save the database ") + path_ + QStringLiteral(": ")
                         + QString::fromUtf8(sqlite3_errmsg(handle_)));
}

namespace {

// The three browsers' applications as installed: a bundle each in the world's Applications
// folder, named as the real ones name themselves.
void writeApplications(const QString& root) {
    // The folder and the bundle's own name differ for Chrome: "Google Chrome.app" holds the
    // CFBundleName "Chrome".
    static const struct {
        const char* folder;
        const char* bundleID;
        const char* name;
    } applications[] = {
        {"Google Chrome", "com.google.Chrome", "Chrome"},
        {"Firefox", "org.mozilla.firefox", "Firefox"},
        {"Safari", "com.apple.Safari", "Safari"},
    };
    for (const auto& each : applications) {
        const QString contents =
            root + QStringLiteral("/Applications/") + QLatin1String(each.folder) + QStringLiteral(".app/Contents");
        makeFolder(contents);
        const QVariantMap info{{QStringLiteral("CFBundleIdentifier"), QString::fromLatin1(each.bundleID)},
                               {QStringLiteral("CFBundleName"), QString::fromLatin1(each.name)},
                               {QStringLiteral("CFBundlePackageType"), QStringLiteral("APPL")}};
        const auto bytes = PropertyList::serialize(info, PropertyList::Format::xml);
        if (!bytes)
            throw WriteError(QStringLiteral("Couldn't serialize ") + contents + QStringLiteral("/Info.plist"));
        writeFile(contents + QStringLiteral("/Info.plist"), *bytes);
    }
}

}

void write(const World& world, const QString& root) {
    writeApplications(root);
    Rng rng{worldSeed};
    // Read once so that ages in all three browsers count back from the same instant, however long
    // the writing takes.
    const double now = Clock::now();
    writeChromeProfiles(world, root, now, rng);
    writeFirefoxProfiles(world, root, now, rng);
    writeSafari(world, root + QStringLiteral("/Safari"), now, rng);
}

void writeContainerCookies(const QString& profileFolder, double now, Rng& rng) {
    // days is the lifetime counted from creation, not from now; length is the number of random
    // characters in the value.
    struct Cookie {
        const char* name;
        qint64 httpOnly;
        double days;
        qsizetype length;
    };
    static constexpr Cookie cookies[] = {
        {"user_session", 1, 14, 48},
        {"logged_in", 0, 365, 3},
        {"_octo", 0, 365, 32},
    };
    // One hour ago, in microseconds.
    const qint64 lastAccessed = toInt64((now - 3600) * 1000000);
    // Six days ago, in seconds; the expiry below is computed from this too.
    const double created = now - 518400;
    const qint64 creationTime = toInt64(created * 1000000);

    DB db(profileFolder + QStringLiteral("/cookies.sqlite"));
    for (const Cookie& cookie : cookies) {
        const QString value = rng.token(cookie.length, tokenAlphabet);
        // The values follow the column list by position. Expiry is in milliseconds while the other
        // times are in microseconds. user_session lasts 14 days from a creation 6 days ago, so it
        // still has 8 days to run.
        db.run(QStringLiteral("INSERT INTO moz_cookies (originAttributes, name, value, host, path, expiry, "
                              "lastAccessed, creationTime, isSecure, isHttpOnly, sameSite, schemeMap, updateTime) "
                              "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
               {QStringLiteral("^userContextId=2"), QString::fromLatin1(cookie.name), value,
                QStringLiteral(".github.com"), QStringLiteral("/"), toInt64((cookie.days * 86400 + created) * 1000),
                lastAccessed, creationTime, qint64(1), cookie.httpOnly, qint64(0), qint64(2), creationTime});
    }
    db.commit();
}

// mkpath also creates missing parents and succeeds when the folder already exists, so repeated
// calls are fine.
void makeFolder(const QString& path) {
    if (!QDir().mkpath(path))
        throw WriteError(QStringLiteral("Couldn't create the folder ") + path);
}

void writeFile(const QString& path, const QByteArray& bytes) {
    // writeWhole returns the problem, so a value means failure and none means success.
    if (const auto problem = Files::writeWhole(path, bytes))
        throw WriteError(QStringLiteral("Couldn't write ") + path + QStringLiteral(": ") + *problem);
}

void writeJson(const QString& path, const QJsonObject& object) {
    // QJsonObject keeps its keys sorted, so the order in which callers list them does not reach
    // the file.
    writeFile(path, QJsonDocument(object).toJson(QJsonDocument::Compact));
}

}
