#pragma once

#include "Base/Database.h"

#include <QString>

#include <vector>

struct sqlite3;

// Writes a real SQLite database for a test: statements with bound values, nothing more.
class SqliteFixture {
public:
    // Creates (or opens) the database, making its folder; wal keeps it in write-ahead-log mode.
    explicit SqliteFixture(const QString& path, bool wal = false);
    ~SqliteFixture();

    SqliteFixture& exec(const QString& sql, const std::vector<SqlValue>& values = {});
    // Leaves the connection open without a checkpoint, so new rows stay in the -wal file.
    void keepOpen() { keepOpen_ = true; }
    void close();

    const QString& path() const { return path_; }

    SqliteFixture(const SqliteFixture&) = delete;
    SqliteFixture& operator=(const SqliteFixture&) = delete;

private:
    QString path_;
    sqlite3* db_ = nullptr;
    bool keepOpen_ = false;
};
