/*
 * Writes the databases and the Preferences file of one Chromium profile, runs loadChromium on it
 * and checks the facts that come back. The first tests use ordinary data to pin down which rows
 * count and how times, hosts and sizes are converted. Later ones put pipes, a device, endless
 * views and damaged bytes in the files' places: load still has to return, and a database it cannot
 * read is noted by its path while the others count. originOf is tested last, without files.
 */
#include "BrowserData/Chromium/ChromiumReader.h"
#include "Platform/Files.h"
#include "Support/ChromiumFixtures.h"
#include "Support/Damage.h"
#include "Support/FixedClock.h"
#include "Support/PeakMemory.h"
#include "Support/SqliteFixture.h"
#include "Support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <chrono>
#include <sys/stat.h>

namespace {

constexpr double now = 1.8e9;

// A Chromium profile folder "Default" inside a temporary home, with the clock fixed at now.
class ChromiumReader : public ::testing::Test {
protected:
    ChromiumReader() {
        browser_ = Browser::make("Chrome", "com.google.Chrome", "/Applications/Chrome.app", Family::chromium,
                                 home_.makeFolder("Chrome"));
        browser_->setProfiles(
            {{"Default", "Person 1", "", "", home_.makeFolder("Chrome/Default"), std::nullopt, std::nullopt}});
    }

    QString folder() const { return browser_->profiles()[0]->path(); }
    FactsPtr load() const { return loadChromium(*browser_->profiles()[0]); }
    void preferences(const char* json) const { home_.write("Chrome/Default/Preferences", json); }

    // Declared first, so it is built first and destroyed last: the clock stays fixed for as long
    // as the home and the browser exist.
    FixedClock clock_{now};
    TestHome home_;
    BrowserPtr browser_;
};

}

TEST_F(ChromiumReader, TransitionsMakeHopsVisitsAndRedirects) {
    namespace T = Transition;
    // The builder is a temporary that ends with this statement, before load opens the file. Visits
    // refer to addresses by row number: 9 has no row and about:blank has no host, so eight visits
    // leave six hops.
    ChromiumHistory(folder())
        .url(1, "https://a.example/", "A")
        .url(2, "https://b.example/x", "B")
        .url(3, "https://c.example/", "C")
        .url(4, "https://frame.example/", "F")
        .url(5, "https://form.example/", "")
        .url(6, "about:blank")
        .visit(3, chromeTime(now - 500), T::link | T::whole)           // a plain link
        .visit(9, chromeTime(now - 450), T::link | T::whole)           // of no address row
        .visit(1, chromeTime(now - 400), T::link | T::chainStart)      // a redirect from a ...
        .visit(2, chromeTime(now - 399), T::typed | T::chainEnd)       // ... to b
        .visit(4, chromeTime(now - 300), T::autoSubframe | T::whole)   // inside a frame
        .visit(5, chromeTime(now - 200), T::formSubmit | T::whole)
        .visit(1, chromeTime(now - 100), 0x01000000 | T::startPage | T::whole)
        .visit(6, 0, T::link | T::whole);   // no host: time only
    const auto facts = load();
    EXPECT_EQ(describe(hops(*facts)),
              QStringList({"c.example link", "a.example other", "b.example typed", "frame.example other",
                           "form.example form", "a.example outside"}));
    // The two hops of kind "other" are gone: neither the start of a redirect chain nor a page
    // inside a frame counts as a visit.
    EXPECT_EQ(describe(facts->visits),
              QStringList({"c.example link", "b.example typed", "form.example form", "a.example outside"}));
    EXPECT_EQ(facts->redirects.size(), 1);
    EXPECT_EQ(facts->redirects.value("a.example").value("b.example"), 1);
    EXPECT_EQ(facts->titles.value("https://b.example/x"), "B");
    // "F" is a title, but its address was seen only inside a frame; the form's address was
    // visited, but its title is empty. Neither gets an entry.
    EXPECT_FALSE(facts->titles.contains("https://frame.example/"));
    EXPECT_FALSE(facts->titles.contains("https://form.example/"));
    // The about:blank visit is stored with time 0 and counts here, although it gives no hop; the
    // earliest of the others is at now - 500.
    EXPECT_EQ(facts->historyStart, 0);
    EXPECT_NEAR(facts->visits[0].time, now - 500, 1e-3);
}

// Addresses are read once per stored text; two stored texts can still read the same (bytes that
// are no UTF-8 become U+FFFD), and then the title of the later visit wins.
TEST_F(ChromiumReader, AnAddressKeepsTheTitleOfItsLastTitledVisit) {
    { ChromiumHistory schema(folder()); }
    // Visit 1 is of row 2, and visits 2 and 4 are of row 1, so the order of rows and the order of
    // visits disagree: the last row would give "newer row", while the last visit, at time 40,
    // gives "older row". The block above has already made the tables.
    SqliteFixture(folder() + "/History")
        .exec("INSERT INTO urls(id, url, title, last_visit_time) VALUES "
              "(1, CAST('https://a.example/' || x'ff' AS TEXT), 'older row', 0), "
              "(2, CAST('https://a.example/' || x'fe' AS TEXT), 'newer row', 0), "
              "(3, 'https://b.example/', 'B', 0), (4, 'https://c.example/', '', 0)")
        .exec("INSERT INTO visits(id, url, visit_time, transition) VALUES (1, 2, 10, ?1), (2, 1, 20, ?1), "
              "(3, 3, 30, ?1), (4, 1, 40, ?1), (5, 4, 50, ?1)",
              {Transition::whole});
    const auto facts = load();
    const QString a = QStringLiteral("https://a.example/") + QChar(0xFFFD);
    ASSERT_EQ(facts->visits.size(), 5);
    EXPECT_EQ(facts->visits[0].url, a);
    EXPECT_EQ(facts->visits[1].url, a);
    EXPECT_EQ(facts->titles.size(), 2);
    EXPECT_EQ(facts->titles.value(a), "older row");
    EXPECT_EQ(facts->titles.value("https://b.example/"), "B");
}

TEST_F(ChromiumReader, VisitsSyncedFromOtherDevicesAreLeftOut) {
    // Both visits have the same transition; the device id in the fourth argument is what excludes
    // the second.
    ChromiumHistory(folder())
        .url(1, "https://mine.example/")
        .url(2, "https://synced.example/")
        .visit(1, chromeTime(now - 10), Transition::whole)
        .visit(2, chromeTime(now - 5), Transition::whole, "another-device-guid");
    EXPECT_EQ(describe(load()->visits), QStringList({"mine.example link"}));
}

TEST_F(ChromiumReader, EngagementMediaAndLinkSchemesFromPreferences) {
    const qint64 twoHoursAgo = chromeTime(now - 7200);
    preferences(
        QJsonDocument(
            QJsonObject{
                {"profile",
                 QJsonObject{
                     {"content_settings",
                      QJsonObject{
                          {"exceptions",
                           QJsonObject{
                               {"site_engagement",
                                QJsonObject{
                                    {"https://Docs.Example.com:443,*",
                                     QJsonObject{{"setting",
                                                  QJsonObject{{"rawScore", 10},
                                                              {"lastEngagementTime", double(chromeTime(now))}}}}},
                                    {"http://old.example:8080,*",
                                     QJsonObject{
                                         {"setting",
                                          QJsonObject{{"rawScore", 10}, {"lastEngagementTime", double(twoHoursAgo)}}}}},
                                    {"https://zero.example:443,*",
                                     QJsonObject{{"setting", QJsonObject{{"rawScore", 0}}}}},
                                    {"https://nan.example:443,*",
                                     QJsonObject{
                                         {"setting", QJsonObject{{"rawScore", 5}, {"lastEngagementTime", 1e300}}}}},
                                    {"chrome://settings,*", QJsonObject{{"setting", QJsonObject{{"rawScore", 5}}}}},
                                }},
                               {"media_engagement",
                                QJsonObject{
                                    {"https://video.example:443,*",
                                     QJsonObject{{"setting", QJsonObject{{"mediaPlaybacks", 3}}}}},
                                    {"https://silent.example:443,*",
                                     QJsonObject{{"setting", QJsonObject{{"mediaPlaybacks", 0}}}}},
                                }},
                           }}}}}},
                {"protocol_handler",
                 QJsonObject{{"allowed_origin_protocol_pairs",
                              QJsonObject{
                                  {"https://meet.example", QJsonObject{{"ZoomMtg", true}, {"slack", false}}},
                              }}}},
            })
            .toJson());
    const auto facts = load();
    EXPECT_DOUBLE_EQ(facts->engagement.value("https://docs.example.com"), 10);
    // Points lose value with age: of 10, 9.84 are left after two hours, while those stamped with
    // the present stay at 10.
    EXPECT_NEAR(facts->engagement.value("http://old.example:8080"), 9.84, 1e-9);
    EXPECT_FALSE(facts->engagement.contains("https://zero.example"));
    EXPECT_TRUE(facts->engagement.contains("https://nan.example"));
    EXPECT_EQ(facts->engagement.size(), 3);
    EXPECT_EQ(facts->media, (QHash<QString, qint64>{{"https://video.example", 3}}));
    // The scheme is the key, in lower case, and the site goes in by host. A pair set to false
    // gives nothing, so slack is absent.
    EXPECT_EQ(facts->appsAllowed, (QHash<QString, QSet<QString>>{{"zoommtg", {"meet.example"}}}));
}

TEST_F(ChromiumReader, BrowserSigninsAreKeyedBySite) {
    // Hosts are cut to the registrable domain, which takes the suffix into account:
    // accounts.example.co.uk gives example.co.uk, not co.uk. idp.example.com and out.example.com
    // fall together under example.com, where the true status counts and the false one adds
    // nothing.
    preferences(R"({
        "login_detection": {"oauth_signed_in_origins": {"https://accounts.example.co.uk": 1}},
        "profile": {"content_settings": {"exceptions": {"fedcm_idp_signin": {
            "https://idp.example.com:443,*": {"setting": {"chosen-objects": [{"idp-signin-status": true}]}},
            "https://out.example.com:443,*": {"setting": {"chosen-objects": [{"idp-signin-status": false}]}}
        }}}}})");
    ChromiumBoundSessions(folder()).session("https://www.bank.example.org").session("plain.example.net");
    const auto facts = load();
    EXPECT_EQ(facts->browserSignins,
              (QHash<QString, QSet<QString>>{{"example.co.uk", {"oauth"}},
                                             {"example.com", {"login-status"}},
                                             {"example.org", {"device-bound"}},
                                             {"example.net", {"device-bound"}}}));
}

TEST_F(ChromiumReader, CookieSizesHostsAndTopFrameSites) {
    // Four comes off the stored length, and for version 24 a further 32: 60 - 4 = 56 for version
    // 23, 60 - 36 = 24 for version 24. Lengths of 36 and below give 0 there, not a negative
    // number.
    const struct {
        qint64 version;
        int length;
        qint64 chars;
    } sizes[] = {
        {24, 60, 24}, {23, 60, 56}, {24, 3, 0}, {24, 36, 0}, {24, 0, 0},
    };
    for (const auto& c : sizes) {
        // The folder is emptied between cases, so each load sees one cookie database of one
        // version.
        QDir(folder()).removeRecursively();
        QDir().mkpath(folder());
        ChromiumCookies(folder(), "Network/Cookies", c.version)
            .cookie(".a.example.", "sid", 0, 0, false, true, c.length);
        const auto facts = load();
        ASSERT_EQ(facts->cookies.size(), 1);
        EXPECT_EQ(facts->cookies[0].chars, c.chars) << c.version << " " << c.length;
    }

    QDir(folder()).removeRecursively();
    QDir().mkpath(folder());
    ChromiumCookies(folder(), "Network/Cookies")
        .cookie(".a.example.com", "sid", chromeTime(now - 100), chromeTime(now + 100), true, true, 40)
        .cookie("widget.example.net", "third", 0, 0, false, false, 40, "https://other.example.org")
        .cookie("www.example.net", "first", 0, 0, false, false, 40, "https://example.net");
    // The older place is a fallback and not an addition: with Network/Cookies present, this cookie
    // must not appear in the result.
    ChromiumCookies(folder(), "Cookies").cookie("old.example", "never", 0, 0, false, false, 40);
    const auto facts = load();
    ASSERT_EQ(facts->cookies.size(), 2);
    const Cookie& sid = facts->cookies[0];
    EXPECT_EQ(sid.host, "a.example.com");
    EXPECT_EQ(sid.name, "sid");
    EXPECT_NEAR(sid.created, now - 100, 1e-3);
    EXPECT_NEAR(sid.expires.value_or(0), now + 100, 1e-3);
    EXPECT_TRUE(sid.httpOnly);
    EXPECT_EQ(facts->cookies[1].name, "first");
    EXPECT_FALSE(facts->cookies[1].expires);
}

TEST_F(ChromiumReader, OlderCookiePlaceIsReadWhenTheNewOneIsMissing) {
    ChromiumCookies(folder(), "Cookies", 16).cookie("old.example", "x", 0, 0, false, false, 10);
    const auto facts = load();
    ASSERT_EQ(facts->cookies.size(), 1);
    EXPECT_EQ(facts->cookies[0].chars, 6);
}

TEST_F(ChromiumReader, SavedLoginSitesTypedEntriesAndPasskeys) {
    ChromiumLogins(folder(), "Login Data")
        .login("https://Mail.Example.com/", chromeTime(now - 300), chromeTime(now - 100), chromeTime(now - 200))
        .login("android://hash@com.example.app/", chromeTime(now), 0, 0)
        .login("https://blocked.example/", chromeTime(now), 0, 0, /*blacklisted=*/true);
    ChromiumLogins(folder(), "Login Data For Account").login("http://shop.example:8080/", 0, 0, chromeTime(now - 50));
    ChromiumShortcuts(folder()).shortcut("gith", "https://github.com/", 4);
    // A time of 0 counts as never, so the second row gives no passkey.
    ChromiumDips(folder()).bounce("example.org", chromeTime(now - 60)).bounce("never.example", 0);
    const auto facts = load();
    ASSERT_EQ(facts->savedLogins.size(), 2);
    EXPECT_EQ(facts->savedLogins[0].host, "mail.example.com");
    EXPECT_NEAR(facts->savedLogins[0].time, now - 100, 1e-3);
    EXPECT_EQ(facts->savedLogins[1].host, "shop.example");
    ASSERT_EQ(facts->typed.size(), 1);
    EXPECT_EQ(facts->typed[0].text, "gith");
    EXPECT_EQ(facts->typed[0].hits, 4);
    ASSERT_EQ(facts->passkeys.size(), 1);
    EXPECT_EQ(facts->passkeys[0].host, "example.org");
}

TEST_F(ChromiumReader, APipeOrADeviceForADatabaseIsUnreadableAndNeverWaitedFor) {
    ChromiumCookies(folder(), "Network/Cookies").cookie("a.example", "x", 0, 0, false, false, 40);
    // Either would hold the copy for ever (a pipe without a writer) or fill the disk (/dev/zero).
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder() + "/History").constData(), 0600), 0);
    ASSERT_TRUE(QFile::link("/dev/zero", folder() + "/Login Data"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder() + "/Preferences").constData(), 0600), 0);
    // Returning at all is part of the test, since opening a pipe without a writer would hang here.
    // The Preferences pipe has no check of its own but would block just the same.
    const auto facts = load();
    EXPECT_TRUE(facts->unreadable.contains(folder() + "/History"));
    EXPECT_TRUE(facts->unreadable.contains(folder() + "/Login Data"));
    EXPECT_EQ(facts->cookies.size(), 1);
}

TEST_F(ChromiumReader, UnreadableDatabasesAreNotedAndTheRestIsRead) {
    ChromiumHistory(folder()).url(1, "https://a.example/").visit(1, chromeTime(now), Transition::whole);
    ChromiumCookies(folder(), "Network/Cookies").cookie("a.example", "x", 0, 0, false, false, 40);
    // Databases are read from a copy, so refusing the copy makes one unreadable without touching
    // the file. The suffix matches Cookies and leaves History alone.
    Files::setCopyRefusalForTesting([](const QString& source) { return source.endsWith("/Cookies"); });
    const auto facts = load();
    // The path noted is that of the source, not of the copy. The login databases do not exist here
    // and are not listed: missing is not unreadable.
    EXPECT_EQ(facts->unreadable, QStringList({folder() + "/Network/Cookies"}));
    EXPECT_EQ(facts->visits.size(), 1);
    EXPECT_TRUE(facts->cookies.isEmpty());
}

TEST_F(ChromiumReader, APlantedHistoryIsRefusedQuicklyAndInLittleMemory) {
    // The recursion has no end condition. Creating a view runs nothing, so planting it is quick
    // and the rows start to flow when the view is read.
    const char* endless = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) ";
    // The plain view holds the same rows as the real table, so being a view is reason enough to
    // refuse it. The 100 MB address sits in a real table, so there the size of one value has to
    // stop the read.
    const struct {
        const char* name;
        std::vector<QString> plant;
    } cases[] = {
        {"an endless view of small rows under the address table's name",
         {"DROP TABLE urls",
          QString("CREATE VIEW urls AS ") + endless
              + "SELECT i AS id, 'https://a.example/' || i AS url, 'A' AS title FROM n"}},
        {"an endless view of 1 MB rows",
         {"DROP TABLE urls",
          QString("CREATE VIEW urls AS ") + endless
              + "SELECT i AS id, 'https://a.example/' || printf('%.*c', 1000000, 'x') AS url, "
                "'A' AS title FROM n"}},
        {"a plain view under the visits' name",
         {"ALTER TABLE visits RENAME TO kept", "CREATE VIEW visits AS SELECT * FROM kept"}},
        {"a 100 MB address",
         {"INSERT INTO urls(id, url, title, last_visit_time) "
          "VALUES (2, 'https://b.example/' || printf('%.*c', 100000000, 'x'), '', 0)"}},
    };
    for (const auto& c : cases) {
        QFile::remove(folder() + "/History");
        ChromiumHistory(folder()).url(1, "https://a.example/").visit(1, chromeTime(now), Transition::whole);
        {
            // Scoped so that the fixture is gone before load opens the file.
            SqliteFixture planted(folder() + "/History");
            for (const QString& statement : c.plant)
                planted.exec(statement);
        }
        FactsPtr facts;
        // 64u << 20 is 67,108,864 bytes, so holding the 100,000,000 characters of the last case
        // even once goes over the limit.
        expectBoundedRead([&] { facts = load(); }, 64u << 20, c.name);
        EXPECT_EQ(facts->unreadable, QStringList({folder() + "/History"})) << c.name;
    }
}

TEST_F(ChromiumReader, DamagedFilesNeverCrashTheReader) {
    // Each file starts out valid, so damage is done to content the reader understands. What load
    // returns is thrown away; surviving the call is the whole check.
    ChromiumHistory(folder()).url(1, "https://a.example/", "A").visit(1, chromeTime(now), Transition::whole);
    ChromiumCookies(folder(), "Network/Cookies").cookie("a.example", "x", 0, 0, false, false, 40);
    ChromiumLogins(folder(), "Login Data").login("https://a.example/", 1, 2, 3);
    preferences(
        R"({"profile":{"content_settings":{"exceptions":{"site_engagement":{"https://a.example:443,*":{"setting":{"rawScore":3,"lastEngagementTime":1}}}}}}})");
    for (const char* name : {"History", "Network/Cookies", "Login Data", "Preferences"})
        readDamagedCopies(folder() + "/" + name, [&] { load(); });
}

TEST(OriginOf, ContentSettingKeys) {
    // A port is dropped only where it is the default of its own scheme, so https with 80 keeps it.
    // Letters of the host are lowered, but a scheme in capitals is refused, as are wildcard hosts
    // and file addresses. An empty field before the first comma is passed over.
    const struct {
        const char* key;
        const char* origin;
    } cases[] = {
        {"https://Docs.Example.com:443,*", "https://docs.example.com"},
        {"http://a.example:80,*", "http://a.example"},
        {"http://a.example:8080,*", "http://a.example:8080"},
        {"https://a.example:80,*", "https://a.example:80"},
        {",https://a.example,*", "https://a.example"},
        {"HTTPS://a.example,*", nullptr},
        {"https://[*.]example.com,*", nullptr},
        {"file:///x,*", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases)
        EXPECT_EQ(originOf(QString(c.key)).value_or("<none>"), c.origin ? QString(c.origin) : "<none>") << c.key;
}
