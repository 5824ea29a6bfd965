#include "Support/SqliteFixture.h"

#include "Base/SqlBind.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>
#include <sqlite3.h>

SqliteFixture::SqliteFixture(const QString& path, bool wal) : path_(path) {
    QDir().mkpath(QFileInfo(path).path());
    EXPECT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db_), SQLITE_OK);
    if (wal) {
        exec(QStringLiteral("PRAGMA journal_mode=WAL"));
        // No automatic checkpoint: rows stay in the -wal file until the test lets go.
        exec(QStringLiteral("PRAGMA wal_autocheckpoint=0"));
    }
}

SqliteFixture::~SqliteFixture() {
    close();
}

void SqliteFixture::close() {
    if (!db_)
        return;
    if (keepOpen_) {
        // Closing would checkpoint the -wal file into the database; a test that wants rows
        // only in the -wal copies the files while the connection is still open.
        sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    }
    sqlite3_close(db_);
    db_ = nullptr;
}

SqliteFixture& SqliteFixture::exec(const QString& sql, const std::vector<SqlValue>& values) {
    sqlite3_stmt* statement = nullptr;
    const QByteArray text = sql.toUtf8();
    EXPECT_EQ(sqlite3_prepare_v2(db_, text.constData(), -1, &statement, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db_) << " in " << text.constData();
    EXPECT_TRUE(bindValues(statement, values));
    int result = SQLITE_ROW;
    while ((result = sqlite3_step(statement)) == SQLITE_ROW) {
    }
    EXPECT_EQ(result, SQLITE_DONE) << sqlite3_errmsg(db_) << " in " << text.constData();
    sqlite3_finalize(statement);
    return *this;
}
