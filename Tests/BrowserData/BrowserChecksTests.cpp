/*
 * Drives checkBrowsers and browserVersion with app bundles, desktop entries and profile files
 * written under a temporary home. checkBrowsers is handed the browsers found now and the versions
 * remembered by app id; it returns the versions to remember next and a sentence for each browser
 * whose profiles can no longer be read. browserVersion gives one browser's version, or "?" when
 * none can be read. The files have to be in place before either call.
 */
#include "BrowserData/BrowserChecks.h"
#include "Platform/AppRegistry.h"
#include "Support/Bundles.h"
#include "Support/TestHome.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

struct Checked {
    TestHome home;
    // Has to stay below home: members are built in the order of declaration, and this one calls
    // makeFolder on home.
    QString apps = home.makeFolder("Applications");
    Checked() { AppRegistry::setFoldersForTesting(QStringList{apps}); }

    // The cache is pasted in as the value of info_cache, so it must be JSON by itself. The folders
    // are made separately, which lets a case list profiles that have no folder.
    BrowserPtr chrome(const QString& version, const QByteArray& cache, const QStringList& folders) const {
        const QString app = writeBundle(apps, "Chrome", "com.google.Chrome", {"https"}, version);
        const QString data = home.makeFolder("Chrome");
        home.write("Chrome/Local State", R"({"profile":{"info_cache":)" + cache + "}}");
        for (const QString& folder : folders)
            home.makeFolder("Chrome/" + folder);
        return Browser::make("Chrome", "com.google.Chrome", app, Family::chromium, data);
    }
};

}

TEST(CheckBrowsers, ChromiumProfilesThatMovedOrVanished) {
    const QByteArray two = R"({"Default":{},"Profile 1":{}})";
    // The installed version is 121.0 in each case, so a remembered 120.0 adds "after it updated"
    // and no remembered version leaves it out. One surviving folder of the two listed is enough
    // for no complaint. An empty list and a list of the wrong JSON type count alike, even with the
    // version unchanged.
    const struct {
        QString seen;
        QByteArray cache;
        QStringList folders;
        const char* problem;
    } cases[] = {
        {"120.0", two, {}, "Chrome's profile folders moved after it updated to 121.0."},
        {"", two, {}, "Chrome's profile folders moved."},
        {"120.0", two, {"Profile 1"}, nullptr},
        {"121.0", "{}", {}, "Chrome no longer lists its profiles where we read them."},
        {"121.0", "[]", {}, "Chrome no longer lists its profiles where we read them."},
    };
    for (const auto& c : cases) {
        Checked checked;
        const QHash<QString, QString> seen =
            c.seen.isEmpty() ? QHash<QString, QString>() : QHash<QString, QString>{{"com.google.Chrome", c.seen}};
        const auto result = checkBrowsers({checked.chrome("121.0", c.cache, c.folders)}, seen);
        EXPECT_EQ(result.versions.value("com.google.Chrome"), "121.0");
        EXPECT_EQ(result.problems, c.problem ? QStringList{c.problem} : QStringList()) << c.cache.constData();
    }
}

TEST(CheckBrowsers, RememberedBrowsersNoLongerFound) {
    Checked checked;
    const QString firefoxApp = writeBundle(checked.apps, "Firefox", "org.mozilla.firefox", {"https"}, "130.0");
    const auto firefox = Browser::make("Firefox", "org.mozilla.firefox", firefoxApp, Family::firefox, "/nowhere");
    // Arc and Same get a bundle but are left out of the browsers passed below, so they count as
    // installed without being found; com.example.gone gets neither.
    writeBundle(checked.apps, "Arc", "com.example.arc", {"https"}, "2.2");
    writeBundle(checked.apps, "Same", "com.example.same", {"https"}, "2.1");

    const auto result = checkBrowsers({firefox},
                                      {{"org.mozilla.firefox", "129.0"},
                                       {"com.example.arc", "2.1"},
                                       {"com.example.same", "2.1"},
                                       {"com.example.gone", "1.0"}});
    // Remembered versions come in a hash, which has no fixed order, so the sentences are sorted
    // before comparing.
    QStringList problems = result.problems;
    problems.sort();
    EXPECT_EQ(problems,
              QStringList({"Can't find Arc's profiles any more after it updated to 2.2.",
                           "Can't find Same's profiles any more."}));
    // An app with a bundle keeps its entry though it was not found, with the version it has now:
    // 2.2 for Arc. The one without a bundle drops out silently.
    EXPECT_EQ(result.versions,
              (QHash<QString, QString>{
                  {"org.mozilla.firefox", "130.0"}, {"com.example.arc", "2.2"}, {"com.example.same", "2.1"}}));

    // A bundle that cannot be read has the version "?", and "?" staying "?" is no change.
    const auto lost =
        Browser::make("Lost", "com.example.lost", checked.apps + "/Lost.app", Family::firefox, "/nowhere");
    const auto again = checkBrowsers({lost}, {{"com.example.lost", "?"}});
    EXPECT_EQ(again.versions.value("com.example.lost"), "?");
    EXPECT_TRUE(again.problems.isEmpty());
}

TEST(BrowserVersion, TheBundleElseWhatALinuxBrowserWroteWhenItLastRan) {
    Checked checked;
    const TestHome& home = checked.home;
    const QString entry = home.write("chromium.desktop", desktopEntry("Chromium", "chromium"));
    const auto chromium = [&](const QByteArray& lastVersion) {
        home.makeFolder("chromium");
        // A null array writes no file, while "" is empty but not null and writes an empty one;
        // isEmpty would merge the two cases.
        if (!lastVersion.isNull())
            home.write("chromium/Last Version", lastVersion);
        return Browser::make("Chromium", "org.chromium.Chromium", entry, Family::chromium, home.path() + "/chromium");
    };
    const struct {
        QByteArray lastVersion;   // null: no file
        const char* version;
    } cases[] = {
        {"156.0.8078.149", "156.0.8078.149"},
        {"156.0.8078.149\n", "156.0.8078.149"},
        {"", "?"},
        {"not a version", "?"},
        {"1.2\n<script>", "?"},
        {QByteArray(), "?"},
    };
    for (const auto& c : cases) {
        // The home is shared by the cases, so the null case would otherwise read the file left by
        // the one before.
        QFile::remove(home.path() + "/chromium/Last Version");
        EXPECT_EQ(browserVersion(*chromium(c.lastVersion)), c.version) << c.lastVersion.constData();
    }
    // A bundle says its own version, whatever the data folder holds.
    const QString app = writeBundle(checked.apps, "Chrome", "com.google.Chrome", {"https"}, "121.0");
    home.write("chromium/Last Version", "156.0.8078.149");
    EXPECT_EQ(
        browserVersion(*Browser::make("Chrome", "com.google.Chrome", app, Family::chromium, home.path() + "/chromium")),
        "121.0");
}

TEST(BrowserVersion, FirefoxTakesItsMostRecentlyRunProfile) {
    Checked checked;
    const TestHome& home = checked.home;
    const auto compatibility = [&](const QString& profile, const QByteArray& lastVersion, qint64 age) {
        const QString file =
            home.write(profile + "/compatibility.ini",
                       "[Compatibility]\nLastVersion=" + lastVersion + "\nLastOSABI=Linux_x86_64-gcc3\n");
        // The time is set after writing, since the write itself stamps the file with the present.
        // ReadWrite keeps the content, where WriteOnly would empty it.
        QFile handle(file);
        ASSERT_TRUE(handle.open(QIODevice::ReadWrite));
        handle.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-age), QFileDevice::FileModificationTime);
    };
    compatibility("old.default", "115.0esr_20230701000000/20230701000000", 86400);
    // Sixty seconds old against a day for the other, so this profile decides. The version is what
    // stands before the underscore: 128.5.0.
    compatibility("new.default-release", "128.5.0_20241118194021/20241118194021", 60);
    const auto firefox =
        Browser::make("Firefox", "org.mozilla.firefox", home.path() + "/firefox.desktop", Family::firefox, home.path());
    const auto profile = [&](const QString& folder, std::optional<qint64> container = std::nullopt) {
        return Browser::ProfileFields{folder, folder, "", "", home.path() + u'/' + folder, std::nullopt, container};
    };
    // No file is written for "none", and a profile without one does not spoil the answer from the
    // others.
    firefox->setProfiles({profile("old.default"), profile("new.default-release"), profile("none")});
    EXPECT_EQ(browserVersion(*firefox), "128.5.0");
    const auto result = checkBrowsers({firefox}, {{"org.mozilla.firefox", "115.0esr"}});
    EXPECT_EQ(result.versions.value("org.mozilla.firefox"), "128.5.0");

    // Without a readable LastVersion: "?".
    const auto bare =
        Browser::make("Firefox", "org.mozilla.firefox", home.path() + "/firefox.desktop", Family::firefox, home.path());
    bare->setProfiles({profile("none")});
    EXPECT_EQ(browserVersion(*bare), "?");
}
