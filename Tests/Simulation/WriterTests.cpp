/*
 * Checks the Writer from the bottom up: first the DB wrapper around SQLite, then the profile files
 * that write() lays out below a root, and the container cookies. Results are read back from disk
 * through query(), readAll() and readObject() after the writing connection has closed. Random
 * names and values are checked by running a second generator from the same state, so the tests
 * depend on the number, length and order of the writer's draws. A fixed clock makes the written
 * times exact.
 */
#include "Simulation/Writer.h"

#include "Base/Database.h"
#include "Base/Numbers.h"
#include "Support/FixedClock.h"
#include "Support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace Simulation;

namespace {

// The quarter second can be held exactly in a double and shows that fractions survive the
// conversion to milliseconds and microseconds.
constexpr double fixedNow = 1709510400.25;

// A file that cannot be opened reads as empty, so a missing file fails the comparison with its
// expected text instead of stopping the test.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QJsonObject readObject(const QString& path) {
    // Text that is not valid JSON gives an empty object, which then fails the comparisons on its
    // keys.
    return QJsonDocument::fromJson(readAll(path)).object();
}

Persona persona(const QString& dir, const QString& name, std::uint32_t colour) {
    Persona p;
    p.dir = dir;
    p.name = name;
    p.email = name.toLower() + "@example.com";
    p.colour = colour;
    p.hours = {{9, 17}};
    return p;
}

World worldOf(std::vector<Persona> personas) {
    World world;
    world.personas = std::move(personas);
    // Set even when there are no personas, so worldOf({}) still leads to Firefox profiles on disk.
    world.firefox = persona("ff", "Fox", 0x336699);
    return world;
}

// The two Firefox folder names a world without personas draws straight after the seed.
std::pair<QString, QString> firstFirefoxFolders() {
    // Repeats the writer's own draws: the same seed, alphabet and length, with the release folder
    // before the old one. A further draw ahead of these in the writer would change both names and
    // break the tests that look for files under them.
    Rng rng{0x5a112026};
    const QString alphabet = "abcdefghijklmnopqrstuvwxyz0123456789";
    const QString release = "Profiles/" + rng.token(8, alphabet) + ".default-release";
    return {release, "Profiles/" + rng.token(8, alphabet) + ".default"};
}

}

TEST(SimulationWriter, DatabaseBindsEveryKindOfValue) {
    TestHome home;
    const QString path = home.path() + "/round.sqlite";
    // The lengths are what SQLite's length() reports: digits for a number, so 2^40 = 1099511627776
    // gives 13, characters for text, so "zoë" gives 3 although it takes 4 bytes in UTF-8, and
    // bytes for a blob. Null has no length and is mapped to -1 by the query. An empty array must
    // stay a blob of length 0 and not turn into null.
    const struct {
        DB::Value value;
        const char* type;
        qint64 length;
    } cases[] = {
        {std::nullopt, "null", -1},
        {SqlValue(qint64(1) << 40), "integer", 13},
        {SqlValue(2.5), "real", 3},
        {SqlValue(QString("zoë")), "text", 3},
        {SqlValue(QByteArray("\x00\x01\x02", 3)), "blob", 3},
        {SqlValue(QByteArray()), "blob", 0},
    };
    {
        // The inner scope closes the connection before the file is read back.
        DB db(path);
        db.script("CREATE TABLE t (id INTEGER PRIMARY KEY, v);");
        // run() returns the new row's id, and ids in an empty table count up from 1.
        qint64 expected = 1;
        for (const auto& c : cases)
            EXPECT_EQ(db.run("INSERT INTO t (v) VALUES (?)", {c.value}), expected++) << c.type;
        db.commit();
    }
    const auto rows = query(path, "SELECT typeof(v), coalesce(length(v), -1), v FROM t ORDER BY id");
    ASSERT_EQ(rows.size(), std::size(cases));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].text(0), cases[i].type);
        EXPECT_EQ(rows[i].asInt(1), cases[i].length) << cases[i].type;
    }
    EXPECT_EQ(rows[1].asInt(2), qint64(1) << 40);
    EXPECT_EQ(rows[2].asReal(2), 2.5);
    EXPECT_EQ(rows[3].text(2), "zoë");
}

TEST(SimulationWriter, DatabaseSkipsStatementsThatFail) {
    TestHome home;
    const QString path = home.path() + "/skip.sqlite";
    {
        DB db(path);
        db.script("CREATE TABLE t (id INTEGER PRIMARY KEY, u UNIQUE);");
        EXPECT_EQ(db.run("INSERT INTO t (u) VALUES (?)", {SqlValue(QString("a"))}), 1);
        // A statement that cannot be prepared gives 0, even though the connection has already
        // inserted row 1.
        EXPECT_EQ(db.run("INSERT INTO nowhere VALUES (?)", {SqlValue(qint64(1))}), 0);
        // The duplicate is refused while the statement runs, and the result is the connection's
        // last inserted id, still 1 from the first insert. A result above zero is therefore no
        // proof that this call added a row.
        EXPECT_EQ(db.run("INSERT INTO t (u) VALUES (?)", {SqlValue(QString("a"))}), 1);
        db.commit();
    }
    {
        // SQLite keeps the last inserted id per connection, so on a new one the same refused
        // duplicate gives 0.
        DB fresh(path);
        EXPECT_EQ(fresh.run("INSERT INTO t (u) VALUES (?)", {SqlValue(QString("a"))}), 0);
        EXPECT_EQ(fresh.run("SELEC nonsense"), 0);
    }
    EXPECT_EQ(query(path, "SELECT count(*) FROM t").at(0).asInt(0), 1);
}

TEST(SimulationWriter, UncommittedRowsAreLost) {
    TestHome home;
    const QString path = home.path() + "/lost.sqlite";
    {
        // The table is committed on its own first, so that the final count has a table to read and
        // just the row is at stake.
        DB db(path);
        db.script("CREATE TABLE t (v);");
        db.commit();
    }
    {
        // Closed without commit(), which discards the insert.
        DB db(path);
        db.run("INSERT INTO t VALUES (1)");
    }
    EXPECT_EQ(query(path, "SELECT count(*) FROM t").at(0).asInt(0), 0);
}

TEST(SimulationWriter, DatabaseThatCannotBeOpenedNamesItsPath) {
    TestHome home;
    // The parent folders do not exist, and opening a database does not create them.
    const QString path = home.path() + "/missing/folder/x.sqlite";
    try {
        DB db(path);
        FAIL() << "opened";
    } catch (const WriteError& error) {
        EXPECT_TRUE(error.description().contains(path)) << qPrintable(error.description());
    }
}

TEST(SimulationWriter, DatabaseWhoseFileFailsIsAWriteError) {
    TestHome home;
    // SQLite does not read a file's header when it opens it, so the constructor succeeds on these
    // 4096 bytes and the first statement meets the damage. Unlike a faulty or refused statement,
    // which run() skips, a file that is no database makes it throw.
    const QString path = home.write("broken.sqlite", QByteArray(4096, 'x'));
    DB db(path);
    EXPECT_THROW(db.script("CREATE TABLE t (v);"), WriteError);
    EXPECT_THROW(db.run("INSERT INTO t VALUES (1)"), WriteError);
}

TEST(SimulationWriter, FirefoxListsAreExactAndChromeListsNoPersonas) {
    TestHome home;
    const FixedClock clock(fixedNow);
    const QString root = home.path() + "/world";
    write(worldOf({}), root);

    const auto [release, old] = firstFirefoxFolders();
    const QString firefox = root + "/Firefox/";
    // Compared byte for byte, so the order of the sections, the blank lines between them and the
    // lack of spaces around the equals signs all count. The install section must name the release
    // folder, the same one that Profile0 points to.
    EXPECT_EQ(readAll(firefox + "profiles.ini"),
              "[Install2656FF1E876E9973]\nDefault=" + release.toUtf8()
                  + "\nLocked=1\n\n"
                    "[Profile1]\nName=default\nIsRelative=1\nPath="
                  + old.toUtf8()
                  + "\n\n"
                    "[Profile0]\nName=default-release\nIsRelative=1\nPath="
                  + release.toUtf8()
                  + "\nDefault=1\n\n"
                    "[General]\nStartWithLastProfile=1\nVersion=2\n");
    EXPECT_EQ(readAll(firefox + "installs.ini"), "[2656FF1E876E9973]\nDefault=" + release.toUtf8() + "\nLocked=1\n\n");
    // The profile's age is 34560000 seconds, or 400 days, and the time is in milliseconds:
    // 1674950400.25 seconds becomes 1674950400250.
    EXPECT_EQ(readAll(firefox + old + "/times.json"),
              "{\"created\":" + QByteArray::number(toInt64((fixedNow - 34560000) * 1000)) + ",\"firstUse\":null}");
    // The old default profile is a bare folder with this one file; hidden entries are listed as
    // well, so a stray one would be noticed.
    EXPECT_EQ(QDir(firefox + old).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"times.json"});

    const QJsonObject profile = readObject(root + "/Google/Chrome/Local State").value("profile").toObject();
    // The whole object is compared, so an extra key fails too. The last used and last active
    // folders are named even when no persona was written.
    EXPECT_EQ(profile,
              (QJsonObject{{"info_cache", QJsonObject()},
                           {"last_used", "Default"},
                           {"last_active_profiles", QJsonArray{"Default", "Profile 1"}},
                           {"profiles_order", QJsonArray()}}));
}

TEST(SimulationWriter, LocalStateKeepsTheLaterPersonaOfAFolder) {
    TestHome home;
    const FixedClock clock(fixedNow);
    const QString root = home.path() + "/world";
    write(worldOf({persona("Default", "First", 0x112233), persona("Profile 1", "Work", 0xFF8000),
                   persona("Default", "Again", 0x000001)}),
          root);

    const QJsonObject profile = readObject(root + "/Google/Chrome/Local State").value("profile").toObject();
    // The order list gets one entry for each persona, repeats included, whereas info_cache is
    // keyed by folder, so the second persona for Default replaces the first there.
    EXPECT_EQ(profile.value("profiles_order").toArray(), (QJsonArray{"Default", "Profile 1", "Default"}));
    const QJsonObject cache = profile.value("info_cache").toObject();
    EXPECT_EQ(cache.keys(), (QStringList{"Default", "Profile 1"}));
    // The seed is the colour minus 2^24, which equals the opaque colour read as a signed 32-bit
    // number: 0xFF8000 is 16744448 and gives -32768, the value of 0xFFFF8000. The smallest colour
    // used here, 0x000001, gives -16777215.
    const struct {
        const char* dir;
        const char* name;
        qint64 seed;
    } cases[] = {
        {"Default", "Again", 0x000001 - 16777216},
        {"Profile 1", "Work", 0xFF8000 - 16777216},
    };
    for (const auto& c : cases) {
        const QJsonObject entry = cache.value(c.dir).toObject();
        EXPECT_EQ(entry.value("name").toString(), c.name);
        EXPECT_EQ(entry.value("user_name").toString(), QString(c.name).toLower() + "@example.com");
        EXPECT_EQ(entry.value("profile_color_seed").toInteger(), c.seed) << c.dir;
        // The id and the avatar are checked by shape and not by exact value: 13 characters with a
        // fixed ending here, and a number from 26 to 55 below.
        const QString gaia = entry.value("gaia_id").toString();
        EXPECT_EQ(gaia.size(), 13);
        EXPECT_TRUE(gaia.endsWith("0412"));
        const QString avatar = entry.value("avatar_icon").toString();
        ASSERT_TRUE(avatar.startsWith("chrome://theme/IDR_PROFILE_AVATAR_"));
        // 34 is the length of the prefix tested just above. Text that is not a number converts to
        // 0, which falls outside the accepted range.
        const int number = avatar.mid(34).toInt();
        EXPECT_TRUE(number >= 26 && number <= 55) << qPrintable(avatar);
        // Comparing with a QJsonValue tells a stored false from a missing key, which toBool()
        // would also report as false.
        EXPECT_EQ(entry.value("is_consented_primary_account"), QJsonValue(true));
        EXPECT_EQ(entry.value("is_using_default_name"), QJsonValue(false));
        EXPECT_EQ(entry.value("background_apps"), QJsonValue(false));
        EXPECT_TRUE(entry.value("active_time").isDouble());
        EXPECT_TRUE(QFileInfo(root + "/Google/Chrome/" + c.dir).isDir());
    }
}

TEST(SimulationWriter, SameSeedGivesTheSameWorld) {
    TestHome home;
    // Both writes need the same instant, since the files carry times; the two roots differ to show
    // that no absolute path gets into these files.
    const FixedClock clock(fixedNow);
    const World world = worldOf({persona("Default", "First", 0x112233), persona("Profile 1", "Work", 0xFF8000)});
    write(world, home.path() + "/a");
    write(world, home.path() + "/b");
    for (const char* file : {"/Google/Chrome/Local State", "/Firefox/profiles.ini"})
        EXPECT_EQ(readAll(home.path() + "/a" + file), readAll(home.path() + "/b" + file)) << file;
}

TEST(SimulationWriter, ReleaseProfileListsTheWorkContainer) {
    TestHome home;
    const FixedClock clock(fixedNow);
    const QString root = home.path() + "/world";
    write(worldOf({}), root);
    const QString release = root + "/Firefox/" + firstFirefoxFolders().first;

    // Container 2 is the one that the GitHub cookies name in their origin attributes, so this
    // number and the "^userContextId=2" there have to change together.
    const QJsonObject work{{"userContextId", 2},
                           {"public", true},
                           {"icon", "briefcase"},
                           {"color", "orange"},
                           {"l10nId", "userContextWork.label"}};
    // This identity is not public and carries a plain name in place of a localisation key. Its id
    // 5 is higher than lastUserContextId, which stays at 2.
    const QJsonObject hidden{{"userContextId", 5},
                             {"public", false},
                             {"icon", ""},
                             {"color", ""},
                             {"name", "userContextIdInternal.thumbnail"},
                             {"accessKey", ""}};
    EXPECT_EQ(readObject(release + "/containers.json"),
              (QJsonObject{{"version", 5}, {"lastUserContextId", 2}, {"identities", QJsonArray{work, hidden}}}));
    const QJsonObject addon{{"id", "{c607c8df-14a7-4f28-894f-29e8722976af}"},
                            {"type", "extension"},
                            {"active", true},
                            {"version", "1.0.3"},
                            {"defaultLocale", QJsonObject{{"name", "Open external links in a container"}}}};
    EXPECT_EQ(readObject(release + "/extensions.json"),
              (QJsonObject{{"schemaVersion", 36}, {"addons", QJsonArray{addon}}}));
}

TEST(SimulationWriter, ContainerCookiesAreGitHubsInTheWorkContainer) {
    TestHome home;
    const QString folder = home.makeFolder("profile");
    {
        DB db(folder + "/cookies.sqlite");
        // writeContainerCookies() adds rows to a table that is already there, so the test creates
        // and commits it before the call.
        db.script("CREATE TABLE moz_cookies (id INTEGER PRIMARY KEY, originAttributes TEXT, name TEXT, value TEXT, "
                  "host TEXT, path TEXT, expiry INTEGER, lastAccessed INTEGER, creationTime INTEGER, "
                  "isSecure INTEGER, isHttpOnly INTEGER, sameSite INTEGER, schemeMap INTEGER, updateTime INTEGER);");
        db.commit();
    }
    Rng rng{7};
    // A copy of the state before the call, used to repeat the writer's draws one by one.
    Rng replay = rng;
    writeContainerCookies(folder, fixedNow, rng);

    // Six days before now. Creation, update and last access are stored in microseconds but expiry
    // in milliseconds: user_session is created at 1708992000.25 and lasts 14 days, so it expires
    // at 1710201600.25, stored as 1710201600250.
    const double created = fixedNow - 518400;
    const qint64 creation = toInt64(created * 1000000);
    const struct {
        const char* name;
        qint64 httpOnly;
        double days;
        qsizetype length;
    } cases[] = {
        {"user_session", 1, 14, 48},
        {"logged_in", 0, 365, 3},
        {"_octo", 0, 365, 32},
    };
    const auto rows = query(folder + "/cookies.sqlite",
                            "SELECT originAttributes, name, value, host, path, expiry, lastAccessed, creationTime, "
                            "isSecure, isHttpOnly, sameSite, schemeMap, updateTime FROM moz_cookies ORDER BY id");
    ASSERT_EQ(rows.size(), std::size(cases));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& c = cases[i];
        const Row& row = rows[i];
        EXPECT_EQ(row.text(0), "^userContextId=2");
        EXPECT_EQ(row.text(1), c.name);
        // Draws one token for each row, so the rows must come in the order they were inserted,
        // with lengths 48, 3 and 32. A wrong length or order would put the later values out of
        // step.
        EXPECT_EQ(row.text(2),
                  replay.token(c.length, u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"));
        EXPECT_EQ(row.text(3), ".github.com");
        EXPECT_EQ(row.text(4), "/");
        EXPECT_EQ(row.asInt(5), toInt64((c.days * 86400 + created) * 1000)) << c.name;
        EXPECT_EQ(row.asInt(6), toInt64((fixedNow - 3600) * 1000000));
        EXPECT_EQ(row.asInt(7), creation);
        EXPECT_EQ(row.asInt(8), 1);
        EXPECT_EQ(row.asInt(9), c.httpOnly) << c.name;
        EXPECT_EQ(row.asInt(10), 0);
        EXPECT_EQ(row.asInt(11), 2);
        EXPECT_EQ(row.asInt(12), creation);
    }
    // Equal states show that the writer drew these three values and nothing more.
    EXPECT_EQ(rng.state, replay.state);
}

TEST(SimulationWriter, FailedWriteIsAWriteError) {
    for (const char* blocker : {"Google", "Firefox"}) {
        TestHome home;
        const FixedClock clock(fixedNow);
        // A plain file sits where the writer needs a folder, once for the Chrome side and once for
        // the Firefox side. The home is new in each round, so the first blocker cannot cause the
        // second failure.
        home.write(QString("world/") + blocker, "not a folder");
        EXPECT_THROW(write(worldOf({}), home.path() + "/world"), WriteError) << blocker;
    }
}
