#pragma once

#include "Base/SqlBind.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QSet>
#include <QString>

#include <exception>
#include <functional>
#include <optional>
#include <variant>
#include <vector>

struct sqlite3;

// One result row; NULL and BLOB columns are absent entries (blobs are never read).
struct Row {
    std::vector<std::optional<SqlValue>> values;

    // The entry's text; "" when it is absent or not text (numbers are not converted).
    QString text(std::size_t column) const;
    // The entry as an integer: itself, a real truncated toward zero (checked), else 0.
    qint64 asInt(std::size_t column) const;
    // The entry as a real: itself, an integer widened, else 0.
    double asReal(std::size_t column) const;
};

// A browser database that exists but cannot be copied, or that a read refuses as damaged.
class ReadError : public std::exception {
public:
    enum class Kind { unreadable };

    explicit ReadError(QString location) : location_(std::move(location)) {}
    Kind kind() const { return Kind::unreadable; }
    const QString& location() const { return location_; }   // as the caller gave it
    const char* what() const noexcept override { return "unreadable database"; }

private:
    QString location_;
};

// What one read of a browser database may take. Browser files can be planted: a name the
// statement reads may be a view that never ends, a value may be hundreds of megabytes, a file may
// claim gigabytes it does not hold. A read that meets any of these refuses the file as damaged.
namespace DatabaseLimits {
// Larger than any real history, cookie or login store.
inline constexpr qint64 fileBytes = 1ll << 30;
// The longest text or blob one value may be; browsers keep addresses below 2 MB.
inline constexpr int valueBytes = 8 << 20;
// Rows and text or blob bytes one statement may hand over.
inline constexpr qint64 rows = 5'000'000;
inline constexpr qint64 bytes = 512ll << 20;
// How long one statement may run.
inline constexpr int deadlineSeconds = 5;
}

// Runs one statement on a private copy of the database at location (with its -wal, -shm and
// -journal files), never on the browser's own file, and removes the copy before returning.
// Values computed at run time go in as bound parameters (?1, ?2, ...), never as text.
// A missing file, a copy that cannot be opened or a statement that cannot be prepared (a table
// or column the file lacks) give no rows; an error of the file while stepping ends the rows read
// so far.
// Throws ReadError when the file exists but cannot be copied (also when it is larger than
// DatabaseLimits::fileBytes or sparse, as Files::copyPrivately refuses), and when the statement would
// read a name that is not a plain table (a view, a virtual table), a value longer than
// DatabaseLimits::valueBytes, more rows or bytes than DatabaseLimits allows, or runs past its
// deadline.
std::vector<Row> query(const QString& location, const QString& sql, const std::vector<SqlValue>& parameters = {});

// The row being read, straight from the statement: nothing is copied or converted until asked
// for, and nothing stays valid after the call that receives it returns.
class RowView {
public:
    explicit RowView(sqlite3_stmt* statement) : statement_(statement) {}

    // The entry's text as its UTF-8 bytes, up to the first zero; "" when it is not text.
    QByteArrayView text(int column) const;
    // As Row::asInt and Row::asReal.
    qint64 asInt(int column) const;
    double asReal(int column) const;
    // The whole row, kept.
    Row row() const;

private:
    sqlite3_stmt* statement_;
};

// The same read, handing each row to each as it is read rather than keeping them all, so a large
// table never lies in memory twice. Throws ReadError like query; the copy is removed on every path,
// an exception from each too.
void forEachRow(const QString& location, const QString& sql, const std::vector<SqlValue>& parameters,
                const std::function<void(const RowView&)>& each);

// One private copy of a database for several reads, made as query makes its copy, so the reads
// see one state of the file however the browser writes to it meanwhile. Each read is cut off
// like query's and handles errors alike; the copy is removed when this goes. The connection is
// its own: use it on one thread at a time.
class DatabaseCopy {
public:
    // A missing file gives a copy that reads no rows. Throws ReadError when the file exists but
    // cannot be copied.
    explicit DatabaseCopy(const QString& location);
    ~DatabaseCopy();
    DatabaseCopy(const DatabaseCopy&) = delete;
    DatabaseCopy& operator=(const DatabaseCopy&) = delete;

    // As query and forEachRow, on this copy.
    std::vector<Row> query(const QString& sql, const std::vector<SqlValue>& parameters = {}) const;
    void forEachRow(const QString& sql, const std::vector<SqlValue>& parameters,
                    const std::function<void(const RowView&)>& each) const;

private:
    // Removed with everything in it, also when the constructor throws.
    struct Folder {
        QString path;
        ~Folder();
    };
    Folder folder_;
    QString location_;
    sqlite3* db_ = nullptr;
    // Names of the schema that are no plain table: a statement that reads one is refused.
    QSet<QByteArray> notTables_;
};
