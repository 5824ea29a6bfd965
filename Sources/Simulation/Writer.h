#pragma once

#include "Base/Database.h"
#include "Simulation/Life.h"
#include "Simulation/Rng.h"
#include "Simulation/World.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <exception>
#include <optional>
#include <vector>

struct sqlite3;

namespace Simulation {

// The world's files cannot be written: a folder, a file or a database failed. The description
// names the path and, where the system gave one, the reason.
class WriteError : public std::exception {
public:
    explicit WriteError(QString description) : description_(std::move(description)), text_(description_.toUtf8()) {}
    const QString& description() const { return description_; }
    const char* what() const noexcept override { return text_.constData(); }

private:
    QString description_;
    QByteArray text_;
};

// One simulated database, written inside a single transaction that only commit() keeps:
// destroying a DB that was not committed closes it and loses its rows.
class DB {
public:
    using Value = std::optional<SqlValue>;   // none binds NULL; an empty QByteArray a zero-length blob

    // Opens (creating) the database file. Throws WriteError naming the path when it cannot.
    explicit DB(const QString& path);
    ~DB();
    DB(const DB&) = delete;
    DB& operator=(const DB&) = delete;

    // Runs one statement with values bound to its placeholders in order and gives the
    // connection's last inserted row id. A statement that does not prepare gives 0 and one that
    // breaks a constraint is skipped (the previous insert's id); a failure of the file itself
    // (full disk, I/O, read-only, not a database) throws WriteError.
    qint64 run(const QString& sql, const std::vector<Value>& values = {});

    // Runs a schema script (statements separated by semicolons); only a failure of the file
    // itself throws.
    void script(const char* sql);

    // Commits everything run since opening; throws WriteError when it fails.
    void commit();

    const QString& path() const { return path_; }

private:
    void failIfStorage(int code, const char* doing);

    QString path_;
    sqlite3* handle_ = nullptr;
};

// Writes the everyday world's three browsers below root (made when missing): their application
// bundles in Applications (Chrome's named "Chrome", as it names itself), Chrome's Local
// State and profile folders, Firefox's profile list, install list, old profile and the release
// profile's container files, Safari's folders. All chance comes from one generator seeded
// 0x5A112026 and all times from one reading of Clock::now(). Throws WriteError at the first
// failure; what was written before stays.
void write(const World& world, const QString& root);

// The Work container's cookies of GitHub in the Firefox release profile's cookies.sqlite,
// whose table the Firefox writer has made: three rows drawn from rng, committed.
void writeContainerCookies(const QString& profileFolder, double now, Rng& rng);

// The browsers' own profile files; they come with the browsers' writers.
// The world's folders and files; a failure throws WriteError naming the path. Files are written
// atomically, so a reader never sees half of one.
void makeFolder(const QString& path);
void writeFile(const QString& path, const QByteArray& bytes);
void writeJson(const QString& path, const QJsonObject& object);

// The same page in all three simulated browsers, visited only from a phone (synced visits).
inline const QString phoneOnlyPage = QStringLiteral("https://phone-only.example/");

void writeChrome(const Life& life, const QString& folder, Rng& rng);
void writeFirefox(const Life& life, const QString& folder, Rng& rng);
void writeSafari(const World& world, const QString& folder, double now, Rng& rng);

}
