#include "BrowserData/DesktopBrowsers.h"
#include "BrowserData/Discovery.h"
#include "BrowserData/SimulationSwitch.h"
#include "Platform/AppRegistry.h"
#include "Platform/Clock.h"
#include "Support/Bundles.h"
#include "Support/FakeProcesses.h"
#include "Support/ScopedVariable.h"
#include "Support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// A home whose browsers are installed the Linux way: desktop entries in its XDG data folders,
// data in its ~/.config and ~/.mozilla. Nothing is on the known-browser list.
struct LinuxMachine {
    TestHome home;
    QString system = home.makeFolder("usr/share/applications");
    QString user = home.makeFolder(".local/share/applications");

    LinuxMachine() { home.write(".cache/Brevanto/known-browsers.json", "[]"); }

    // An entry whose program lies in the home, as a package would install it.
    QString entry(const QString& folder, const QString& id, const QString& name,
                  const QString& types = "text/html;x-scheme-handler/http;x-scheme-handler/https;",
                  const QString& program = {}) const {
        const QString run = home.program(program.isEmpty() ? "usr/bin/" + QString(id).remove(".desktop") : program);
        return home.write(QString(folder).remove(home.path() + "/") + "/" + id,
                          desktopEntry(name, "\"" + run + "\" %U", types));
    }
    void chromiumData(const QString& relative, const QStringList& profiles) const {
        QByteArray cache;
        for (const QString& profile : profiles) {
            cache += (cache.isEmpty() ? "" : ",") + ("\"" + profile + "\":{\"name\":\"" + profile + "\"}").toUtf8();
            home.makeFolder(relative + "/" + profile);
        }
        home.write(relative + "/Local State", R"({"profile":{"info_cache":{)" + cache + "}}}");
    }
    void firefoxData(const QString& relative, const QStringList& profiles) const {
        QByteArray ini;
        for (int i = 0; i < profiles.size(); ++i) {
            ini += QString("[Profile%1]\nName=%2\nIsRelative=1\nPath=%2\n\n").arg(i).arg(profiles[i]).toUtf8();
            home.write(relative + "/" + profiles[i] + "/places.sqlite", "");
        }
        home.write(relative + "/profiles.ini", ini);
    }
};

QStringList describe(const std::vector<BrowserPtr>& browsers, const QString& home) {
    QStringList out;
    for (const BrowserPtr& browser : browsers) {
        QStringList profiles;
        for (const ProfilePtr& profile : browser->profiles())
            profiles << profile->name();
        out << QStringList{browser->name(), browser->bundleID(), rawValue(browser->family()),
                           QString(browser->data()).replace(home, "~"), profiles.join(", ")}
                   .join(" | ");
    }
    return out;
}

}

TEST(DesktopBrowsers, WellKnownIdsHaveTheirIdentityAndLinuxFolder) {
    TestHome home;
    const struct {
        const char* id;
        const char* bundleID;
        Family family;
        QString data;
    } cases[] = {
        {"google-chrome.desktop", "com.google.Chrome", Family::chromium, "/.config/google-chrome"},
        {"chromium.desktop", "org.chromium.Chromium", Family::chromium, "/.config/chromium"},
        {"brave-browser.desktop", "com.brave.Browser", Family::chromium, "/.config/BraveSoftware/Brave-Browser"},
        {"microsoft-edge.desktop", "com.microsoft.edgemac", Family::chromium, "/.config/microsoft-edge"},
        {"vivaldi.desktop", "com.vivaldi.Vivaldi", Family::chromium, "/.config/vivaldi"},
        // Firefox follows the XDG rules unless it kept a folder from before.
        {"firefox.desktop", "org.mozilla.firefox", Family::firefox, "/.config/mozilla/firefox"},
        {"firefox-esr.desktop", "org.mozilla.firefox", Family::firefox, "/.config/mozilla/firefox"},
    };
    for (const auto& c : cases) {
        const auto known = wellKnownDesktopBrowser(QString(c.id));
        ASSERT_TRUE(known) << c.id;
        EXPECT_EQ(known->bundleID, c.bundleID);
        EXPECT_EQ(known->family, c.family) << c.id;
        EXPECT_EQ(known->data, home.path() + c.data);
        EXPECT_EQ(desktopBundleIdentifier(QString(c.id)), c.bundleID);
    }
    home.makeFolder(".mozilla/firefox");
    EXPECT_EQ(wellKnownDesktopBrowser(u"firefox-esr.desktop")->data, home.path() + "/.mozilla/firefox");
    // Unknown ids stand for themselves; the table knows only whole ids.
    EXPECT_FALSE(wellKnownDesktopBrowser(u"chromium"));
    EXPECT_EQ(desktopBundleIdentifier(u"org.example.Browser.desktop"), "org.example.Browser");
    EXPECT_EQ(desktopBundleIdentifier(u"kde4-konqueror.desktop"), "kde4-konqueror");
}

TEST(DesktopBrowsers, EntriesAndTheirLinuxDataGiveBrowsersAndProfiles) {
    LinuxMachine machine;
    machine.entry(machine.system, "chromium.desktop", "Chromium");
    machine.chromiumData(".config/chromium", {"Default", "Profile 1"});
    machine.entry(machine.system, "firefox-esr.desktop", "Firefox ESR");
    machine.firefoxData(".mozilla/firefox", {"abcd.default-esr", "efgh.work"});
    // An entry without a web type is no browser, whatever its data.
    machine.entry(machine.system, "google-chrome.desktop", "Google Chrome", "text/html;application/pdf;");
    machine.chromiumData(".config/google-chrome", {"Default"});
    // A well-known browser whose folder is missing, and an unknown application without data.
    machine.entry(machine.system, "microsoft-edge.desktop", "Microsoft Edge");
    machine.entry(machine.system, "org.example.Viewer.desktop", "Viewer");

    // Unknown browsers placed by their data: a Chromium one in ~/.config under its name ...
    machine.entry(machine.user, "thorium-browser.desktop", "Thorium");
    machine.chromiumData(".config/thorium", {"Default"});
    // ... and a Firefox one through the application.ini beside its program, reached by a link,
    // its data where newer versions keep it.
    const QString fox = machine.home.program("opt/foxfork/foxfork");
    machine.home.write("opt/foxfork/application.ini", "[App]\nVendor=Example\nName=FoxFork\n");
    machine.home.makeFolder("usr/bin");
    ASSERT_TRUE(QFile::link(fox, machine.home.path() + "/usr/bin/foxfork"));
    machine.home.write("usr/share/applications/foxfork.desktop",
                       desktopEntry("FoxFork", machine.home.path() + "/usr/bin/foxfork %u"));
    machine.firefoxData(".config/example/foxfork", {"p.default"});

    const auto browsers = discoverBrowsers();
    EXPECT_EQ(
        describe(browsers, machine.home.path()),
        QStringList({"Thorium | thorium-browser | chromium | ~/.config/thorium | Default",
                     "Chromium | org.chromium.Chromium | chromium | ~/.config/chromium | Default, Profile 1",
                     "Firefox ESR | org.mozilla.firefox | firefox | ~/.mozilla/firefox | abcd.default-esr, efgh.work",
                     "FoxFork | foxfork | firefox | ~/.config/example/foxfork | p.default"}));
    ASSERT_FALSE(browsers.empty());
    EXPECT_EQ(browsers[1]->app(), machine.system + "/chromium.desktop");
}

// A fresh home: the browsers were installed but never started, so none has a folder or a profile.
// They offer no profile, yet a link with no profile to go to must find them.
TEST(DesktopBrowsers, BrowsersNeverStartedAreInstalledWithoutProfiles) {
    LinuxMachine machine;
    machine.entry(machine.system, "chromium.desktop", "Chromium");
    machine.entry(machine.system, "firefox-esr.desktop", "Firefox ESR");
    // A Chromium-family browser whose profile list is empty, and an unknown one without data.
    machine.entry(machine.user, "google-chrome.desktop", "Google Chrome");
    machine.home.write(".config/google-chrome/Local State", R"({"profile":{"info_cache":{}}})");
    machine.entry(machine.system, "org.example.Browser.desktop", "Example Browser");

    EXPECT_TRUE(discoverBrowsers().empty());
    EXPECT_EQ(describe(installedBrowsers(), machine.home.path()),
              QStringList({"Google Chrome | com.google.Chrome | chromium | ~/.config/google-chrome | ",
                           "Chromium | org.chromium.Chromium | chromium | ~/.config/chromium | ",
                           "Firefox ESR | org.mozilla.firefox | firefox | ~/.config/mozilla/firefox | "}));

    // Once started, a browser has its profiles in both lists, in the same order.
    machine.chromiumData(".config/chromium", {"Default"});
    EXPECT_EQ(describe(discoverBrowsers(), machine.home.path()),
              QStringList{"Chromium | org.chromium.Chromium | chromium | ~/.config/chromium | Default"});
    EXPECT_EQ(describe(installedBrowsers(), machine.home.path()).at(1),
              "Chromium | org.chromium.Chromium | chromium | ~/.config/chromium | Default");
}

TEST(DesktopBrowsers, OneCopyOfABrowserInstalledBothWays) {
    LinuxMachine machine;
    const QString apps = machine.home.makeFolder("Applications");
    const QString tools = machine.home.makeFolder(".cache/some-tool");
    AppRegistry::setFoldersForTesting(QStringList{apps, tools});
    machine.entry(machine.system, "google-chrome.desktop", "Google Chrome");
    machine.chromiumData(".config/google-chrome", {"Default"});
    machine.chromiumData("Library/Application Support/Google/Chrome", {"Default", "Profile 1"});
    machine.home.write(".cache/Brevanto/known-browsers.json",
                       R"([{"id":"com.google.Chrome","type":"chromium","config_dir_relative":"Google/Chrome"}])");

    // The bundle is the copy the registry prefers.
    const QString bundle = writeBundle(apps, "Google Chrome", "com.google.Chrome");
    auto found = discoverBrowsers();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]->app(), bundle);
    EXPECT_EQ(found[0]->profiles().size(), 2u);

    // A tool's own bundle stands for nothing: the desktop entry is the browser.
    QDir(bundle).removeRecursively();
    writeBundle(tools, "Google Chrome", "com.google.Chrome");
    found = discoverBrowsers();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]->app(), machine.system + "/google-chrome.desktop");
    EXPECT_EQ(found[0]->data(), machine.home.path() + "/.config/google-chrome");

    // Two ids of one browser, and a copy whose program lies in the caches, list it once.
    machine.entry(machine.user, "vivaldi-stable.desktop", "Vivaldi");
    machine.entry(machine.system, "vivaldi.desktop", "Vivaldi");
    machine.chromiumData(".config/vivaldi", {"Default"});
    machine.entry(machine.user, "chromium.desktop", "Chromium", "x-scheme-handler/https;", ".cache/tool/chromium");
    machine.chromiumData(".config/chromium", {"Default"});
    EXPECT_EQ(describe(discoverBrowsers(), machine.home.path()),
              QStringList({"Vivaldi | com.vivaldi.Vivaldi | chromium | ~/.config/vivaldi | Default",
                           "Google Chrome | com.google.Chrome | chromium | ~/.config/google-chrome | Default"}));
}

// Any file can call itself "Chromium": a well-known browser's folder is never given to another
// entry, and entries that still share a name say which they are.
TEST(DesktopBrowsers, AnEntryNamedLikeAKnownBrowserNeverTakesItsData) {
    LinuxMachine machine;
    machine.entry(machine.system, "chromium.desktop", "Chromium");
    machine.chromiumData(".config/chromium", {"Default", "Profile 1"});
    machine.entry(machine.user, "aa-impostor.desktop", "Chromium");
    machine.entry(machine.user, "ab-impostor.desktop", "chromium");
    // Also when the browser itself is not installed, its folder stays its own.
    machine.entry(machine.user, "ac-impostor.desktop", "google-chrome");
    machine.chromiumData(".config/google-chrome", {"Default"});
    // Two unknown entries of one name both find the same folder: each label says which it is.
    machine.entry(machine.system, "thorium-browser.desktop", "Thorium");
    machine.entry(machine.user, "thorium-beta.desktop", "Thorium");
    machine.chromiumData(".config/thorium", {"Default"});
    // A guessed browser that takes the name of a known one is the one that says which.
    machine.entry(machine.user, "my-chromium.desktop", "Chromium");
    machine.chromiumData(".config/my-chromium", {"Default"});

    const auto browsers = discoverBrowsers();
    EXPECT_EQ(describe(browsers, machine.home.path()),
              QStringList({"Chromium (my-chromium) | my-chromium | chromium | ~/.config/my-chromium | Default",
                           "Thorium (thorium-beta) | thorium-beta | chromium | ~/.config/thorium | Default",
                           "Chromium | org.chromium.Chromium | chromium | ~/.config/chromium | Default, Profile 1",
                           "Thorium (thorium-browser) | thorium-browser | chromium | ~/.config/thorium | Default"}));
    for (const BrowserPtr& browser : browsers)
        EXPECT_FALSE(browser->app().contains("impostor")) << browser->app().toStdString();
}

// Flatpak and Snap copies: found through their exported entries, their profiles read from the
// sandbox's own folders; a copy that was never used gives way to one that was.
TEST(DesktopBrowsers, FlatpakAndSnapBrowsersAreFoundWithTheirProfiles) {
    LinuxMachine machine;
    const QString exports = machine.home.makeFolder(".local/share/flatpak/exports/share/applications");
    const QString snaps = machine.home.makeFolder("var/lib/snapd/desktop/applications");
    const ScopedVariable dirs("XDG_DATA_DIRS",
                              QFile::encodeName(machine.home.path() + "/usr/share:" + machine.home.path()
                                                + "/.local/share/flatpak/exports/share:" + machine.home.path()
                                                + "/var/lib/snapd/desktop"));
    const QString flatpak = machine.home.program("usr/bin/flatpak");
    machine.home.write(QString(exports).remove(machine.home.path() + "/") + "/org.mozilla.firefox.desktop",
                       desktopEntry("Firefox",
                                    flatpak
                                        + " run --branch=stable --arch=x86_64 --command=firefox "
                                          "--file-forwarding org.mozilla.firefox @@u %u @@"));
    machine.firefoxData(".var/app/org.mozilla.firefox/.mozilla/firefox", {"flat.default"});
    machine.home.write(QString(exports).remove(machine.home.path() + "/") + "/org.chromium.Chromium.desktop",
                       desktopEntry("Chromium",
                                    flatpak
                                        + " run --branch=stable --arch=x86_64 --command=/app/bin/chromium "
                                          "--file-forwarding org.chromium.Chromium @@u %U @@"));
    machine.chromiumData(".var/app/org.chromium.Chromium/config/chromium", {"Default", "Profile 1"});
    // The snap's Firefox beside a native one that was never started.
    machine.entry(machine.system, "firefox-esr.desktop", "Firefox ESR");
    const QString snapFirefox = machine.home.program("snap/bin/firefox");
    machine.home.write(
        QString(snaps).remove(machine.home.path() + "/") + "/firefox_firefox.desktop",
        desktopEntry("Firefox Web Browser",
                     "env BAMF_DESKTOP_FILE_HINT=" + snaps + "/firefox_firefox.desktop " + snapFirefox + " %u"));
    machine.firefoxData("snap/firefox/common/.mozilla/firefox", {"snap.default"});

    // One copy per browser: the first in the folders' order whose data is there.
    EXPECT_EQ(describe(discoverBrowsers(), machine.home.path()),
              QStringList({"Chromium | org.chromium.Chromium | chromium | "
                           "~/.var/app/org.chromium.Chromium/config/chromium | Default, Profile 1",
                           "Firefox | org.mozilla.firefox | firefox | ~/.var/app/org.mozilla.firefox/.mozilla/firefox "
                           "| flat.default"}));
    QFile::remove(exports + "/org.mozilla.firefox.desktop");
    const auto browsers = discoverBrowsers();
    EXPECT_EQ(describe(browsers, machine.home.path()),
              QStringList({"Chromium | org.chromium.Chromium | chromium | "
                           "~/.var/app/org.chromium.Chromium/config/chromium | Default, Profile 1",
                           "Firefox Web Browser | org.mozilla.firefox | firefox | "
                           "~/snap/firefox/common/.mozilla/firefox | snap.default"}));
    ASSERT_EQ(browsers.size(), 2u);
    EXPECT_EQ(browsers[1]->app(), snaps + "/firefox_firefox.desktop");
}

TEST(DesktopBrowsers, TheSimulatedWorldNeverNamesTheBrowserInstalledTheLinuxWay) {
    LinuxMachine machine;
    machine.entry(machine.system, "google-chrome.desktop", "Chrome for Linux");
    const QString root = machine.home.makeFolder("world");
    Simulation::setRoot(root);
    const auto browsers = discoverBrowsers();
    Simulation::setRoot(std::nullopt);
    ASSERT_EQ(browsers.size(), 3u);
    EXPECT_EQ(browsers[0]->name(), "Google Chrome");
    EXPECT_EQ(browsers[0]->app(), "/Applications/Google Chrome.app");
    EXPECT_EQ(browsers[0]->data(), root + "/Google/Chrome");
    EXPECT_EQ(browsers[1]->name(), "Firefox");
}

// The opener asks before every opening: a program that starts or ends shows at the next call,
// while what a process that stays runs is read again only once a second has passed.
TEST(DesktopBrowsers, RecentRunningIdentifiersFollowProgramsThatStartAndEnd) {
    LinuxMachine machine;
    machine.entry(machine.system, "chromium.desktop", "Chromium");
    const QString chromium = QFileInfo(machine.home.path() + "/usr/bin/chromium").canonicalFilePath();
    const QString mail = writeBundle(machine.home.makeFolder("Applications"), "Mail", "com.example.Mail");
    double now = 1.8e9;
    Clock::setForTesting([&now] { return now; }, [](double) { return 0.0; });
    FakeProcesses processes;
    processes.add(10, 1, "/usr/bin/bash", {"bash"});
    EXPECT_EQ(recentRunningBundleIdentifiers(), QSet<QString>());

    processes.add(20, 10, chromium, {chromium});
    processes.add(30, 10, mail + "/Contents/MacOS/Mail", {"Mail"});
    EXPECT_EQ(recentRunningBundleIdentifiers(), QSet<QString>({"org.chromium.Chromium", "com.example.Mail"}));
    EXPECT_EQ(recentRunningBundleIdentifiers(), runningBundleIdentifiers());

    processes.remove(20);
    EXPECT_EQ(recentRunningBundleIdentifiers(), QSet<QString>({"com.example.Mail"}));

    // The same process now runs another program (as after exec): its old answer stands for a
    // second, then it is read again.
    processes.remove(30);
    processes.add(30, 10, "/usr/bin/bash", {"bash"});
    now += 0.9;
    EXPECT_EQ(recentRunningBundleIdentifiers(), QSet<QString>({"com.example.Mail"}));
    now += 0.2;
    EXPECT_EQ(recentRunningBundleIdentifiers(), QSet<QString>());

    // A clock set back tells nothing of an answer's age: it is read again.
    processes.remove(10);
    processes.add(10, 1, chromium, {chromium});
    now -= 60;
    EXPECT_EQ(recentRunningBundleIdentifiers(), QSet<QString>({"org.chromium.Chromium"}));
    Clock::setForTesting();
}
