/*
 * Sets up a temporary machine with application bundles, browser data folders and a known-browser
 * list, then checks which browsers discoverBrowsers() reports, in what order and with how many
 * profiles. The constructor of Machine writes the list and points the application registry at the
 * temporary folder, so it has to run before any discovery. The registry's folders and the
 * simulation root are shared by the whole process. A test that sets the root clears it again right
 * after its one discovery call. The known-browser list and the test for tools' own copies are also
 * checked on their own.
 */
#include "BrowserData/Discovery.h"
#include "BrowserData/SimulationSwitch.h"
#include "Platform/AppRegistry.h"
#include "Support/Bundles.h"
#include "Support/TestHome.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// A home with an Applications folder in the registry and a known-browser list in the cache.
struct Machine {
    // Declared first because members are initialized in this order and the two below create their
    // folders through it.
    TestHome home;
    QString apps = home.makeFolder("Applications");
    QString support = home.makeFolder("Library/Application Support");

    Machine(const QByteArray& list = R"([
        {"id":"com.google.Chrome","type":"Chromium","config_dir_relative":"Google/Chrome"},
        {"id":"org.mozilla.firefox","type":"firefox","config_dir_relative":"Firefox"},
        {"id":"com.example.odd","type":"Safari","config_dir_relative":"Odd"},
        {"id":"com.example.escape","type":"Chromium","config_dir_relative":"../../elsewhere"}])") {
        home.write(".cache/Brevanto/known-browsers.json", list);
        AppRegistry::setFoldersForTesting(QStringList{apps});
    }
    // Writes both halves of a Chromium profile: its key in the info_cache of Local State and its
    // folder beside that file.
    void chromiumData(const QString& relative, const QStringList& profiles = {"Default"}) const {
        QByteArray cache;
        for (const QString& profile : profiles) {
            // The comma goes before every key but the first, so Default and Profile 1 give
            // "Default":{},"Profile 1":{} and an empty list still leaves valid JSON.
            cache += (cache.isEmpty() ? "" : ",") + ("\"" + profile + "\":{}").toUtf8();
            home.makeFolder("Library/Application Support/" + relative + "/" + profile);
        }
        home.write("Library/Application Support/" + relative + "/Local State",
                   R"({"profile":{"info_cache":{)" + cache + "}}}");
    }
    void firefoxData(const QString& relative) const {
        home.write("Library/Application Support/" + relative + "/profiles.ini",
                   "[Profile0]\nName=default\nPath=Profiles/p\n");
        // Lies where the Path line of profiles.ini points, relative to that file. An empty
        // database is enough for the profile to be counted.
        home.write("Library/Application Support/" + relative + "/Profiles/p/places.sqlite", "");
    }
};

QStringList describe(const std::vector<BrowserPtr>& browsers) {
    QStringList out;
    for (const auto& browser : browsers)
        out << browser->name() + " " + rawValue(browser->family()) + " " + QString::number(browser->profiles().size());
    return out;
}

}

// The bundles are created in another order than the one expected, so the result cannot simply echo
// their creation.
TEST(Discovery, KnownGuessedAndSafariBrowsersInTheSystemsOrder) {
    Machine machine;
    machine.chromiumData("Google/Chrome", {"Default", "Profile 1"});
    machine.firefoxData("Firefox");
    writeBundle(machine.apps, "Firefox", "org.mozilla.firefox");
    writeBundle(machine.apps, "Google Chrome", "com.google.Chrome");
    writeBundle(machine.apps, "Safari", "com.apple.Safari");
    // Handles mailto but no web scheme, so it is an application and not a browser.
    writeBundle(machine.apps, "Mail", "com.example.mail", {"mailto"});

    // Not on the list: a Chromium browser found through its "User Data" folder by bundle name ...
    const QString chromish = writeBundle(machine.apps, "Chromish", "com.example.chromish");
    QDir().mkpath(chromish + "/Contents/Frameworks");
    machine.chromiumData("Chromish/User Data");
    // ... and a Firefox fork through its application.ini, its folder in lower case.
    const QString fox = writeBundle(machine.apps, "Foxy", "com.example.foxy");
    // home.write() takes a path relative to the home, hence the prefix is cut from the bundle's
    // absolute path.
    machine.home.write(QString(fox).remove(machine.home.path() + "/") + "/Contents/Resources/application.ini",
                       "[App]\nVendor=Example\nName=FoxFork\n");
    // The folder comes from Name alone; the Vendor in application.ini takes no part in this path.
    machine.firefoxData("foxfork");
    // A browser with no profiles, one whose list entry says safari, one naming a folder outside.
    writeBundle(machine.apps, "Empty", "com.example.empty");
    writeBundle(machine.apps, "Odd", "com.example.odd");
    // The folder exists, so Odd is not left out for want of one.
    machine.home.makeFolder("Library/Application Support/Odd");
    writeBundle(machine.apps, "Escape", "com.example.escape");
    // From Library/Application Support, ../../elsewhere leads here. The profile is really there,
    // which shows that Escape is missing because of its path and not for lack of data.
    machine.home.write("elsewhere/Local State", R"({"profile":{"info_cache":{"Default":{}}}})");
    machine.home.makeFolder("elsewhere/Default");

    // Mail, Empty, Odd and Escape are absent. Safari counts one profile although no data was
    // written for it.
    EXPECT_EQ(describe(discoverBrowsers()),
              QStringList({"Chromish chromium 1", "Firefox firefox 1", "Foxy firefox 1", "Google Chrome chromium 2",
                           "Safari safari 1"}));
}

TEST(Discovery, OneCopyPerIdentifierAndNeverATool) {
    Machine machine;
    machine.chromiumData("Google/Chrome");
    const QString second = machine.home.makeFolder("More Applications");
    const QString tools = machine.home.makeFolder(".cache/some-tool/browsers");
    // Replaces the list set by Machine, so its own folder has to be named again.
    AppRegistry::setFoldersForTesting(QStringList{machine.apps, second, tools});

    writeBundle(machine.apps, "Chrome Old", "com.google.Chrome", {"https"}, "100.0");
    // Version 120.0 wins over 100.0 although its folder comes second.
    const QString preferred = writeBundle(second, "Chrome New", "com.google.Chrome", {"https"}, "120.0");
    auto found = discoverBrowsers();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]->app(), preferred);

    // The newest copy is a tool's own: the first real copy stands in.
    QDir(preferred).removeRecursively();
    writeBundle(tools, "Chrome Tool", "com.google.Chrome", {"https"}, "130.0");
    // The bundles changed since the last call, so the answer must come from a new look at the
    // disk.
    found = discoverBrowsers();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]->name(), "Chrome Old");
}

// Two kinds of fault are treated differently. An object without a text id is skipped, and of two
// with the same id the later one stays, so the first case keeps one entry of type firefox. An
// element that is no object, or a document that is no array, empties the whole result.
TEST(Discovery, KnownBrowserListIsTakenWholeOrNotAtAll) {
    const struct {
        QByteArray list;
        int entries;
    } cases[] = {
        {R"([{"id":"a","type":"chromium"},{"id":"a","type":"firefox"},{"type":"x"},{"id":3}])", 1},
        {R"([{"id":"a"},"spoiled"])", 0},
        {R"({"id":"a"})", 0},
        {"not json", 0},
    };
    for (const auto& c : cases) {
        Machine machine(c.list);
        const auto known = knownBrowserList();
        EXPECT_EQ(known.size(), c.entries) << c.list.constData();
        if (c.entries == 1) {
            EXPECT_EQ(known.value("a").value("type").toString(), "firefox");
        }
    }
}

TEST(Discovery, SimulatedWorldGivesItsThreeBrowsers) {
    Machine machine;
    // The machine's own Chrome is never looked at.
    writeBundle(machine.apps, "Google Chrome", "com.google.Chrome", {"https"}, "1.0", {{"CFBundleName", "Mine"}});
    const QString root = machine.home.makeFolder("world");
    Simulation::setRoot(root);
    const auto browsers = discoverBrowsers();
    // Cleared before the first assertion, because a failing ASSERT leaves the test at once and
    // would keep the root set for the tests that follow.
    Simulation::setRoot(std::nullopt);
    ASSERT_EQ(browsers.size(), 3u);
    EXPECT_EQ(browsers[0]->bundleID(), "com.google.Chrome");
    EXPECT_EQ(browsers[0]->name(), "Google Chrome");
    // The world has no bundle of its own here, so the usual path stands in, while the data below
    // still comes from the world.
    EXPECT_EQ(browsers[0]->app(), "/Applications/Google Chrome.app");
    EXPECT_EQ(browsers[0]->data(), root + "/Google/Chrome");
    EXPECT_EQ(browsers[1]->data(), root + "/Firefox");
    EXPECT_EQ(browsers[2]->data(), root + "/Safari/Container");
    EXPECT_EQ(browsers[2]->profiles().size(), 1u);   // Safari's default profile, always there
    // Safari's default profile lies in a folder of its own, apart from the Container folder given
    // as the browser's data.
    EXPECT_EQ(browsers[2]->profiles()[0]->path(), root + "/Safari/Home");
}

TEST(Discovery, SimulatedBrowsersAreTheWorldsInstalledApplications) {
    Machine machine;
    const QString root = machine.home.makeFolder("world");
    // The file name and CFBundleName differ on purpose, which shows that the name is read from the
    // bundle.
    const QString chrome = writeBundle(root + "/Applications", "Google Chrome", "com.google.Chrome", {"https"}, "1.0",
                                       {{"CFBundleName", "Chrome"}});
    // A bundle in Firefox's place that is another application stands for none.
    writeBundle(root + "/Applications", "Firefox", "org.example.other", {"https"}, "1.0", {{"CFBundleName", "Other"}});
    Simulation::setRoot(root);
    const auto browsers = discoverBrowsers();
    Simulation::setRoot(std::nullopt);
    ASSERT_EQ(browsers.size(), 3u);
    EXPECT_EQ(browsers[0]->name(), "Chrome");
    EXPECT_EQ(browsers[0]->app(), chrome);
    // The identifier in the bundle does not match, so neither its name nor its path is used and
    // Firefox keeps the defaults.
    EXPECT_EQ(browsers[1]->name(), "Firefox");
    EXPECT_EQ(browsers[1]->app(), "/Applications/Firefox.app");
}

// None of these bundles exists, so the path alone decides. It is normalized first, which turns
// Applications/../.cache into .cache, and folders are compared by whole names: CachesX begins like
// Caches but is another folder.
TEST(Discovery, ToolCopies) {
    TestHome home;
    const QString h = home.path();
    EXPECT_TRUE(isToolCopy(h + "/Library/Caches/x/Chrome.app"));
    EXPECT_TRUE(isToolCopy(h + "/.cache/ms-playwright/chromium/Chromium.app"));
    EXPECT_TRUE(isToolCopy(h + "/Applications/../.cache/x/Chrome.app"));
    EXPECT_FALSE(isToolCopy(h + "/Library/CachesX/Chrome.app"));
    EXPECT_FALSE(isToolCopy(h + "/Applications/Chrome.app"));
}
