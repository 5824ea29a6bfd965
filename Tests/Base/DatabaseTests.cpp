/*
 * Checks reading a browser's SQLite database through a private copy, once with query and for
 * several statements with DatabaseCopy. A test builds a real database in a temporary TestHome with
 * SqliteFixture, reads it back, and compares the rows or the ReadError that comes out. The two
 * outcomes are kept apart: a missing file, a bad statement or a damaged file gives no rows, while
 * a file that may not be copied or a statement that reads something other than a table throws.
 * Many tests end with noCopiesLeft, since the copy has to go on success and on failure alike.
 */
#include "Base/Database.h"
#include "Platform/Files.h"
#include "Support/SqliteFixture.h"
#include "Support/TestHome.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sys/stat.h>

namespace {

// Hidden entries are listed too, so a leftover whose name starts with a dot is noticed. A folder
// that does not exist lists as empty and passes as well, which suits reads that stop before making
// one.
bool noCopiesLeft(const TestHome& home) {
    return QDir(home.privateCopies()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty();
}

// A file that cannot be opened gets a word in place of a hash. A raw SHA-256 is 32 bytes long, so
// the word can't equal one, and a file that appears or vanishes between two digests shows up as a
// change.
QByteArray digest(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "missing";
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

}

TEST(Query, MissingFileGivesNoRowsAndNoError) {
    TestHome home;
    // The folder is missing as well as the file: a browser that was never installed looks like
    // this and must not be reported as an error.
    EXPECT_TRUE(query(home.path() + "/nothing/History", "SELECT 1").empty());
}

TEST(Query, RefusedCopyThrowsWithTheLocationAndLeavesNoFolder) {
    TestHome home;
    const QString location = home.path() + "/Cookies";
    SqliteFixture(location).exec("CREATE TABLE cookies (name TEXT)");
    // Returning true makes the copy of that source fail. The hook compares the whole path, so it
    // refuses just the database itself.
    Files::setCopyRefusalForTesting([&](const QString& source) { return source == location; });
    try {
        query(location, "SELECT name FROM cookies");
        // Reached only if query returns. It ends the test, as nothing was thrown that could be
        // examined.
        FAIL() << "expected ReadError";
    } catch (const ReadError& error) {
        EXPECT_EQ(error.location(), location);
        EXPECT_EQ(error.kind(), ReadError::Kind::unreadable);
    }
    // The refusal comes in the middle of the work, so whatever had been set up for the copy has to
    // be removed on the way out of the exception.
    EXPECT_TRUE(noCopiesLeft(home));
}

TEST(Query, WhatIsNoRegularFileIsUnreadableAtOnce) {
    TestHome home;
    const QString real = home.path() + "/Real";
    SqliteFixture(real).exec("CREATE TABLE t (a)");
    // A named pipe would hold the copy for ever, a link to /dev/zero would fill the disk; a link
    // even to a real database is not where a browser keeps one.
    const QString pipe = home.path() + "/History";
    // Opening a pipe for reading waits until somebody opens it for writing, and nobody does here.
    // If the type were not checked before the open, the test would hang instead of failing.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString zero = home.path() + "/Cookies";
    ASSERT_TRUE(QFile::link("/dev/zero", zero));
    const QString linked = home.path() + "/places.sqlite";
    // The target is a valid database, so a refusal here can only be due to the link itself and not
    // to what it leads to.
    ASSERT_TRUE(QFile::link(real, linked));
    for (const QString& location : {pipe, zero, linked}) {
        try {
            query(location, "SELECT 1");
            // Records the failure and goes on, unlike FAIL, so the remaining locations are still
            // tried.
            ADD_FAILURE() << "expected ReadError for " << location.toStdString();
        } catch (const ReadError& error) {
            EXPECT_EQ(error.location(), location);
        }
    }
    EXPECT_TRUE(noCopiesLeft(home));

    // A journal that is a pipe is left out like any journal that cannot be copied.
    const QString location = home.path() + "/Login Data";
    SqliteFixture(location).exec("CREATE TABLE t (a)").exec("INSERT INTO t VALUES (7)");
    ASSERT_EQ(::mkfifo(QFile::encodeName(location + "-journal").constData(), 0600), 0);
    // The database itself is a regular file, so its row still arrives although its journal was
    // skipped.
    const auto rows = query(location, "SELECT a FROM t");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].asInt(0), 7);
}

TEST(Query, AFileFarLargerThanItsBlocksOrAnyHistoryIsRefusedNotCopied) {
    TestHome home;
    const struct {
        const char* name;
        qint64 size;   // of holes, after a real database
    } cases[] = {
        {"a sparse 2 GB history", 2ll << 30},
        {"a sparse 200 MB history", 200ll << 20},
    };
    for (const auto& c : cases) {
        const QString location = home.path() + "/History";
        // Both cases use the same path. Without the removal the second would find the table urls
        // already there and its CREATE TABLE would fail.
        QFile::remove(location);
        SqliteFixture(location).exec("CREATE TABLE urls (url TEXT)");
        // Growing a file with truncate adds a hole: the size becomes 2147483648 or 209715200 bytes
        // while hardly a block is in use. The start is still a valid database, so only the size
        // can be the ground for the refusal.
        ASSERT_EQ(::truncate(QFile::encodeName(location).constData(), c.size), 0) << c.name;
        try {
            query(location, "SELECT url FROM urls");
            ADD_FAILURE() << "expected ReadError: " << c.name;
        } catch (const ReadError& error) {
            EXPECT_EQ(error.location(), location) << c.name;
        }
        EXPECT_TRUE(noCopiesLeft(home)) << c.name;
    }
}

TEST(Query, OnlyTablesAreRead) {
    TestHome home;
    const QString location = home.path() + "/History";
    SqliteFixture(location)
        .exec("CREATE TABLE kept (url TEXT)")
        .exec("INSERT INTO kept VALUES ('https://a.example/')")
        .exec("CREATE VIEW urls AS SELECT url FROM kept")
        .exec("CREATE VIRTUAL TABLE words USING fts5(url)");
    EXPECT_EQ(query(location, "SELECT url FROM kept").size(), 1u);
    // The third statement names a real table in its outer FROM and reaches the view through a
    // subquery, so a check of the outermost table alone would let it pass.
    for (const char* sql : {"SELECT url FROM urls", "SELECT url FROM words",
                            "SELECT url FROM kept WHERE url IN (SELECT url FROM urls)"}) {
        try {
            query(location, sql);
            ADD_FAILURE() << "expected ReadError: " << sql;
        } catch (const ReadError& error) {
            EXPECT_EQ(error.location(), location) << sql;
        }
    }
    EXPECT_TRUE(noCopiesLeft(home));
}

TEST(DatabaseCopy, SeveralReadsShareOneCopyMadeOnce) {
    TestHome home;
    const QString location = home.path() + "/History";
    SqliteFixture original(location);
    original.exec("CREATE TABLE t (a)").exec("INSERT INTO t VALUES (1)");
    int copies = 0;
    // The hook serves as a counter here: it returns false, so nothing is refused, and adds one for
    // each copy of the database file.
    Files::setCopyRefusalForTesting([&](const QString& source) {
        copies += source == location ? 1 : 0;
        return false;
    });
    {
        // The inner block sets the life of the copy: it must exist while this object does and be
        // gone after the closing brace.
        const DatabaseCopy copy(location);
        EXPECT_EQ(copy.query("SELECT count(*) FROM t")[0].asInt(0), 1);
        // What the browser writes meanwhile is not seen: both reads see the state copied.
        original.exec("INSERT INTO t VALUES (2)");
        std::vector<qint64> seen;
        // ?1 is bound to 1, so the row 2 added to the original would match as well. Its absence
        // shows that the second read did not copy afresh.
        copy.forEachRow("SELECT a FROM t WHERE a >= ?1", {qint64(1)},
                        [&](const RowView& row) { seen.push_back(row.asInt(0)); });
        EXPECT_EQ(seen, std::vector<qint64>{1});
        EXPECT_TRUE(copy.query("SELEC nonsense").empty());
        EXPECT_FALSE(noCopiesLeft(home));
    }
    // Three statements ran on the object and the file was copied once.
    EXPECT_EQ(copies, 1);
    EXPECT_TRUE(noCopiesLeft(home));
    EXPECT_TRUE(DatabaseCopy(home.path() + "/Missing").query("SELECT 1").empty());
}

TEST(Query, NoPrivateFolderIsAnErrorNotAnUnsafeCopy) {
    TestHome home;
    const QString location = home.path() + "/History";
    SqliteFixture(location).exec("CREATE TABLE t (a)");
    // With no folder to hold private copies, the read has to fail rather than put the user's
    // history somewhere else.
    Files::setPrivateBaseForTesting(home.path() + "/no/such/folder");
    EXPECT_THROW(query(location, "SELECT a FROM t"), ReadError);
}

TEST(Query, ReadsRowsThatAreOnlyInTheWriteAheadLog) {
    TestHome home;
    const QString location = home.path() + "/History";
    SqliteFixture db(location, /*wal=*/true);
    db.exec("CREATE TABLE urls (id INTEGER, url TEXT)");
    db.exec("INSERT INTO urls VALUES (?1, ?2)", {qint64(1), QString("https://a.example/")});
    // SQLite moves the log into the database and deletes it when the last connection closes.
    // Holding one open keeps the row in the -wal file.
    db.keepOpen();
    // Guards the premise: with an empty log the row would come from the main file and the test
    // would prove nothing.
    ASSERT_TRUE(QFileInfo(location + "-wal").size() > 0);
    const auto rows = query(location, "SELECT url FROM urls");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].text(0), "https://a.example/");
    EXPECT_TRUE(noCopiesLeft(home));
}

TEST(Query, LeavesTheBrowserFilesByteForByteAlone) {
    TestHome home;
    const QString location = home.path() + "/History";
    SqliteFixture db(location, /*wal=*/true);
    db.exec("CREATE TABLE urls (id INTEGER, url TEXT)");
    for (qint64 i = 0; i < 50; ++i)
        db.exec("INSERT INTO urls VALUES (?1, 'https://a.example/')", {i});
    db.keepOpen();
    home.write("History-journal", QByteArray(512, '\x01'));
    // The side files matter as much as the database: even a reader updates the -shm file of a
    // database in WAL mode, and SQLite may act on a -journal it finds. Opening the original in
    // place could therefore change them.
    const QStringList files = {location, location + "-wal", location + "-shm", location + "-journal"};
    QList<QByteArray> before;
    for (const QString& file : files)
        before << digest(file);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(query(location, "SELECT count(*) FROM urls")[0].asInt(0), 50);
    for (int i = 0; i < files.size(); ++i)
        EXPECT_EQ(digest(files[i]), before[i]) << files[i].toStdString();
    EXPECT_TRUE(noCopiesLeft(home));
}

TEST(Query, BadStatementsAndDamagedFilesGiveNoRows) {
    TestHome home;
    const QString location = home.path() + "/History";
    SqliteFixture(location).exec("CREATE TABLE urls (url TEXT)");
    // The database is fine but has no table visits, so the statement fails when it is prepared.
    // That counts as no rows, not as a ReadError.
    EXPECT_TRUE(query(location, "SELECT url FROM visits").empty());
    EXPECT_TRUE(query(location, "SELEC nonsense").empty());
    // A page-sized file without SQLite's header can be copied like any other and fails only when
    // it is read.
    const QString garbage = home.write("Garbage", QByteArray(4096, 'x'));
    EXPECT_TRUE(query(garbage, "SELECT 1 FROM sqlite_master").empty());
    EXPECT_TRUE(noCopiesLeft(home));
}

TEST(Query, ValuesGoInAsBoundParameters) {
    TestHome home;
    const QString location = home.path() + "/History";
    SqliteFixture(location).exec("CREATE TABLE urls (url TEXT)").exec("INSERT INTO urls VALUES ('https://a.example/')");
    const QString hostile = "x' OR 1=1 --";
    // Pasted into the statement, the quote would end the literal and OR 1=1 would return the
    // stored row. Bound, it is just a string that equals no url.
    EXPECT_TRUE(query(location, "SELECT url FROM urls WHERE url = ?1", {hostile}).empty());
    EXPECT_EQ(query(location, "SELECT ?1, ?2", {hostile, qint64(5)})[0].text(0), hostile);
}

TEST(Row, ConversionsByStorageClass) {
    TestHome home;
    const QString location = home.path() + "/Values";
    // The column has no declared type, so SQLite converts nothing: '12' stays text and 2.9 stays a
    // real. The eight rows match the table of expected values by position.
    SqliteFixture(location)
        .exec("CREATE TABLE v (x)")
        .exec("INSERT INTO v VALUES (NULL), (x'0102'), (7), (2.9), (-2.9), ('12'), (1e300), (-1e300)");
    const auto rows = query(location, "SELECT x FROM v");
    ASSERT_EQ(rows.size(), 8u);
    // A real is cut towards zero, so -2.9 gives -2 and not -3, and 1e300 is clamped to the largest
    // qint64, as a plain cast would be undefined. Text is not parsed as a number, nor is a number
    // turned into text.
    const struct {
        const char* what;
        QString text;
        qint64 integer;
    } expected[] = {
        {"NULL", "", 0},
        {"blob", "", 0},
        {"integer 7", "", 7},
        {"real 2.9", "", 2},
        {"real -2.9", "", -2},
        {"text 12", "12", 0},
        {"huge real", "", std::numeric_limits<qint64>::max()},
        {"huge negative real", "", std::numeric_limits<qint64>::min()},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].text(0), expected[i].text) << expected[i].what;
        EXPECT_EQ(rows[i].asInt(0), expected[i].integer) << expected[i].what;
    }
    // NULL and a blob hold no value at all, which tells them from an empty string although text
    // gives "" for both.
    EXPECT_FALSE(rows[0].values[0].has_value());
    EXPECT_FALSE(rows[1].values[0].has_value());
}
