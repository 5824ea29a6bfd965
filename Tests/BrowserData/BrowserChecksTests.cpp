#include "BrowserData/BrowserChecks.h"
#include "Platform/AppRegistry.h"
#include "Support/Bundles.h"
#include "Support/TestHome.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

struct Checked {
    TestHome home;
    QString apps = home.makeFolder("Applications");
    Checked() { AppRegistry::setFoldersForTesting(QStringList{apps}); }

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
    writeBundle(checked.apps, "Arc", "com.example.arc", {"https"}, "2.2");
    writeBundle(checked.apps, "Same", "com.example.same", {"https"}, "2.1");

    const auto result = checkBrowsers({firefox},
                                      {{"org.mozilla.firefox", "129.0"},
                                       {"com.example.arc", "2.1"},
                                       {"com.example.same", "2.1"},
                                       {"com.example.gone", "1.0"}});
    QStringList problems = result.problems;
    problems.sort();
    EXPECT_EQ(problems,
              QStringList({"Can't find Arc's profiles any more after it updated to 2.2.",
                           "Can't find Same's profiles any more."}));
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
