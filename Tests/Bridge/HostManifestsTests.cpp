/*
 * Checks where native messaging manifests and store offers go, what they contain and when they are
 * written, refused or removed. Browsers are built over folders of a test home; manifestURLs and
 * storeOfferURL give the paths, install and offerFromStore write there and return the browsers for
 * which something was written, and uninstall deletes both kinds of file. An empty result can
 * therefore mean up to date, not applicable or refused, which is why the tests also look at the
 * files. The simulated world is process-wide state and has to be reset after use.
 */
#include "Bridge/BrowserExtension.h"
#include "Bridge/HostManifests.h"
#include "BrowserData/SimulationSwitch.h"
#include "Support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

const QString host = "/com.quorvel.brevanto.json";

// The member order matters: support and executable are initialised from home, so home must be
// declared before them.
struct World {
    TestHome home;
    QString support = home.path() + "/Library/Application Support";
    // Browsers run what a manifest names, so the program lies in a folder no one else can write.
    QString executable = home.program("Applications/Brevanto.app/Contents/MacOS/Brevanto");

    // The bundle id doubles as the name, which is what names() later returns. With dataExists
    // false the data folder is left missing, as for a browser that has never run.
    BrowserPtr browser(const QString& bundleID, Family family, const QString& data, bool dataExists = true,
                       const QString& app = "/Applications/X.app") const {
        if (dataExists)
            QDir().mkpath(data);
        return Browser::make(bundleID, bundleID, app, family, data);
    }
};

QStringList names(const std::vector<BrowserPtr>& browsers) {
    QStringList out;
    for (const BrowserPtr& browser : browsers)
        out << browser->name();
    return out;
}

// A file that can't be opened gives the same empty result as an empty file, so a comparison with
// real contents fails in both cases.
QByteArray contents(const QString& file) {
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

// Resets the root in its destructor, so the simulation ends even when a test returns early.
struct Simulated {
    explicit Simulated(const QString& root) { Simulation::setRoot(root); }
    ~Simulated() { Simulation::setRoot(std::nullopt); }
};

}

TEST(HostManifests, EachLayoutPutsThemWhereItsBrowsersLook) {
    World world;
    const QString home = world.home.path();
    const QString support = world.support;
    // An application path ending in .desktop is what selects the Linux layout in the table below.
    const QString desktop = home + "/.local/share/applications/x.desktop";
    // Chromium browsers keep manifests inside their data folder, and Brave in the macOS layout
    // gets a second one in Chrome's. Firefox uses a folder outside its data: "Mozilla" beside
    // "Firefox" on macOS, "~/.mozilla" on Linux. Safari has neither manifest nor offer.
    const struct {
        const char* bundleID;
        Family family;
        QString data;
        QString app;
        QStringList manifests;
        std::optional<QString> offer;
    } cases[] = {
        {"com.google.Chrome",
         Family::chromium,
         support + "/Google/Chrome",
         "/Applications/Chrome.app",
         {support + "/Google/Chrome/NativeMessagingHosts" + host},
         support + "/Google/Chrome/External Extensions/pdlcgmaoknbehfjipcalbgdnmeokfjha.json"},
        {"com.brave.Browser.beta",
         Family::chromium,
         support + "/Brave",
         "/Applications/Brave.app",
         {support + "/Brave/NativeMessagingHosts" + host, support + "/Google/Chrome/NativeMessagingHosts" + host},
         support + "/Brave/External Extensions/pdlcgmaoknbehfjipcalbgdnmeokfjha.json"},
        {"org.mozilla.firefox",
         Family::firefox,
         support + "/Firefox",
         "/Applications/Firefox.app",
         {support + "/Mozilla/NativeMessagingHosts" + host},
         std::nullopt},
        {"com.apple.Safari", Family::safari, support + "/Safari", "/Applications/Safari.app", {}, std::nullopt},
        // Installed the Linux way: no offer, which those browsers read only from system folders.
        {"org.chromium.Chromium",
         Family::chromium,
         home + "/.config/chromium",
         desktop,
         {home + "/.config/chromium/NativeMessagingHosts" + host},
         std::nullopt},
        {"com.brave.Browser",
         Family::chromium,
         home + "/.config/BraveSoftware/Brave-Browser",
         desktop,
         {home + "/.config/BraveSoftware/Brave-Browser/NativeMessagingHosts" + host},
         std::nullopt},
        {"org.mozilla.firefox",
         Family::firefox,
         home + "/.config/mozilla/firefox",
         desktop,
         {home + "/.mozilla/native-messaging-hosts" + host},
         std::nullopt},
    };
    for (const auto& c : cases) {
        const auto browser = Browser::make(c.bundleID, c.bundleID, c.app, c.family, c.data);
        EXPECT_EQ(BrowserExtension::manifestURLs(*browser), c.manifests) << c.bundleID << " " << qPrintable(c.app);
        EXPECT_EQ(BrowserExtension::storeOfferURL(*browser), c.offer) << c.bundleID << " " << qPrintable(c.app);
    }

    // The simulated world lays out every browser the macOS way, under its own folder.
    const Simulated simulated(home + "/world");
    const auto firefox =
        Browser::make("Firefox", "org.mozilla.firefox", desktop, Family::firefox, home + "/world/Firefox");
    EXPECT_EQ(BrowserExtension::manifestURLs(*firefox),
              QStringList{home + "/world/Mozilla/NativeMessagingHosts" + host});
    // The same bundle id and .desktop path gave one manifest in the table. Under the simulated
    // root it gives two, and Chrome's lies inside the world, so a simulation doesn't reach the
    // real Chrome folder.
    const auto brave = Browser::make("Brave", "com.brave.Browser", desktop, Family::chromium, home + "/world/Brave");
    EXPECT_EQ(BrowserExtension::manifestURLs(*brave),
              QStringList({home + "/world/Brave/NativeMessagingHosts" + host,
                           home + "/world/Google/Chrome/NativeMessagingHosts" + host}));
}

TEST(HostManifests, AllowTheExtensionsOfTheirFamily) {
    // Parsing first keeps the test independent of key order and spacing.
    const QJsonObject chromium =
        QJsonDocument::fromJson(BrowserExtension::manifest("/opt/Brevanto", Family::chromium)).object();
    EXPECT_EQ(chromium.value("name"), "com.quorvel.brevanto");
    EXPECT_EQ(chromium.value("path"), "/opt/Brevanto");
    EXPECT_EQ(chromium.value("type"), "stdio");
    EXPECT_EQ(chromium.value("description"), "Brevanto: opens links clicked in the browser in the right profile");
    // The second id is also the file name of the store offer, so an extension installed through
    // the offer may talk to this host. The two must change together.
    EXPECT_EQ(chromium.value("allowed_origins"),
              QJsonArray({"chrome-extension://bgjomlapdfkcehinbmgoalfkpdcjenhi/",
                          "chrome-extension://pdlcgmaoknbehfjipcalbgdnmeokfjha/"}));
    // The families use different keys for their allow lists, and a manifest carries just the one
    // for its own family.
    EXPECT_FALSE(chromium.contains("allowed_extensions"));
    const QJsonObject firefox =
        QJsonDocument::fromJson(BrowserExtension::manifest("/opt/Brevanto", Family::firefox)).object();
    EXPECT_EQ(firefox.value("allowed_extensions"), QJsonArray({"brevanto@quorvel.com"}));
    EXPECT_FALSE(firefox.contains("allowed_origins"));
}

TEST(HostManifests, InstallingTwiceWritesOnce) {
    World world;
    const auto chrome = world.browser("Chrome", Family::chromium, world.support + "/Google/Chrome");
    const auto brave = world.browser("com.brave.Browser", Family::chromium, world.support + "/BraveSoftware/Brave");
    const auto firefox = world.browser("Firefox", Family::firefox, world.support + "/Firefox");
    const auto safari = world.browser("Safari", Family::safari, world.support + "/Safari");
    // No data folder: install has to skip this browser and not create the folder.
    const auto gone = world.browser("Edge", Family::chromium, world.support + "/Microsoft Edge", false);
    const std::vector<BrowserPtr> browsers{chrome, brave, firefox, safari, gone};

    // Chrome's turn already writes the file that Brave shares; Brave is still reported because its
    // own manifest is new. Safari has no manifest path and Edge no data, so neither appears.
    EXPECT_EQ(names(BrowserExtension::install(browsers, world.executable)),
              QStringList({"Chrome", "com.brave.Browser", "Firefox"}));
    const QString chromeFile = world.support + "/Google/Chrome/NativeMessagingHosts" + host;
    EXPECT_EQ(contents(chromeFile), BrowserExtension::manifest(world.executable, Family::chromium));
    EXPECT_EQ(contents(world.support + "/Mozilla/NativeMessagingHosts" + host),
              BrowserExtension::manifest(world.executable, Family::firefox));
    EXPECT_FALSE(QFileInfo::exists(world.support + "/Microsoft Edge"));
    EXPECT_FALSE(QFileInfo::exists(world.support + "/Safari/NativeMessagingHosts"));

    // Taken before the second call, so that an unchanged time backs up the empty result: identical
    // contents are not written again.
    const QDateTime written = QFileInfo(chromeFile).lastModified();
    EXPECT_TRUE(BrowserExtension::install(browsers, world.executable).empty());
    EXPECT_EQ(QFileInfo(chromeFile).lastModified(), written);

    // Brave alone finds Chrome's file from the call before, and writes only its own.
    QFile::remove(world.support + "/BraveSoftware/Brave/NativeMessagingHosts" + host);
    EXPECT_EQ(names(BrowserExtension::install({brave}, world.executable)), QStringList{"com.brave.Browser"});

    // A link is followed to the program it names, and the manifest names that program.
    QFile::link(world.executable, world.home.path() + "/Applications/Brevanto");
    // Empty because the resolved path gives the same bytes as the manifest on disk. Had the link's
    // own path been written, Chrome would be reported here.
    EXPECT_TRUE(BrowserExtension::install({chrome}, world.home.path() + "/Applications/Brevanto").empty());

    // A moved application rewrites every manifest.
    const QString moved = world.home.program("Applications/Other.app/Contents/MacOS/Brevanto");
    EXPECT_EQ(names(BrowserExtension::install(browsers, moved)),
              QStringList({"Chrome", "com.brave.Browser", "Firefox"}));
    EXPECT_EQ(contents(chromeFile), BrowserExtension::manifest(moved, Family::chromium));

    // Removing them leaves other files of the folders alone, and tries browsers without data too.
    world.home.write("Library/Application Support/Microsoft Edge/NativeMessagingHosts" + host, "{}");
    world.home.write("Library/Application Support/Google/Chrome/NativeMessagingHosts/other.json", "{}");
    BrowserExtension::uninstall(browsers);
    // Covers the file shared by Chrome and Brave as well as the one just planted for Edge.
    for (const BrowserPtr& browser : browsers) {
        for (const QString& file : BrowserExtension::manifestURLs(*browser))
            EXPECT_FALSE(QFileInfo::exists(file)) << qPrintable(file);
    }
    // Removal goes by file name, so another program's manifest and the folder holding it survive.
    EXPECT_TRUE(QFileInfo::exists(world.support + "/Google/Chrome/NativeMessagingHosts/other.json"));
}

TEST(HostManifests, NameOnlyAnExecutableNoOneElseCanChange) {
    World world;
    const auto chrome = world.browser("Chrome", Family::chromium, world.support + "/Google/Chrome");
    const QString home = world.home.path();
    // The program file itself is left alone; it is the 0777 folder that lets other users replace
    // it.
    const QString open = world.home.program("open/Brevanto");
    ::chmod(QFile::encodeName(home + "/open").constData(), 0777);
    // The sticky bit doesn't help a program lying directly in such a folder; that case is expected
    // to be refused.
    const QString sticky = world.home.program("sticky/Brevanto");
    ::chmod(QFile::encodeName(home + "/sticky").constData(), 01777);
    // Created after the chmod, so "mine" keeps its own permissions below the sticky folder.
    const QString inSticky = world.home.program("sticky/mine/Brevanto");
    // Mode 0757 gives write permission to others but not to the group, so the check has to look at
    // the last digit too.
    const QString writable = world.home.program("writable/Brevanto");
    ::chmod(QFile::encodeName(writable).constData(), 0757);
    const QString plain = world.home.write("plain/Brevanto", "not a program");
    // The link lies in an acceptable folder but leads into the open one: the target's location
    // decides.
    QFile::link(open, home + "/link");

    // The last row names the same program as the first, but relative to the home folder. A
    // relative path depends on the working directory, so it is refused.
    const struct {
        QString executable;
        bool trusted;
    } cases[] = {
        {world.executable, true},
        {inSticky, true},   // the sticky folder keeps others from swapping "mine"
        {open, false},
        {sticky, false},
        {writable, false},
        {plain, false},
        {home + "/link", false},
        {home + "/missing", false},
        {"Applications/Brevanto.app/Contents/MacOS/Brevanto", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BrowserExtension::isTrustedExecutable(c.executable), c.trusted) << qPrintable(c.executable);
        if (!c.trusted) {
            // install applies the same check itself; callers needn't ask first.
            EXPECT_TRUE(BrowserExtension::install({chrome}, c.executable).empty()) << qPrintable(c.executable);
        }
    }
    // Install is called only for the refused paths, so even an empty hosts folder would show that
    // one of them got as far as writing.
    EXPECT_FALSE(QFileInfo::exists(world.support + "/Google/Chrome/NativeMessagingHosts"));
}

TEST(HostManifests, WriteIntoTheUsersOwnFoldersOnly) {
    World world;
    const auto chrome = world.browser("Chrome", Family::chromium, world.support + "/Google/Chrome");
    // Other programs' hosts share the folder, which others may read.
    const QString hosts = world.home.makeFolder("Library/Application Support/Google/Chrome/NativeMessagingHosts");
    ::chmod(QFile::encodeName(hosts).constData(), 0755);
    EXPECT_EQ(names(BrowserExtension::install({chrome}, world.executable)), QStringList{"Chrome"});
    // The folder may be readable by others, but the manifest is not: none of these three bits may
    // be set on it.
    EXPECT_EQ(QFileInfo(hosts + host).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther),
              QFile::Permissions());

    ::chmod(QFile::encodeName(hosts).constData(), 0777);
    // Without this, the manifest from the first install would still be current, and the empty
    // result below would prove nothing about the folder's 0777 mode.
    QFile::remove(hosts + host);
    EXPECT_TRUE(BrowserExtension::install({chrome}, world.executable).empty());
    EXPECT_FALSE(QFileInfo::exists(hosts + host));
}

TEST(StoreOffers, AreWrittenOnceForTheChromiumFamilyAndRemovedWithTheManifests) {
    World world;
    const auto chrome = world.browser("Chrome", Family::chromium, world.support + "/Google/Chrome");
    const auto firefox = world.browser("Firefox", Family::firefox, world.support + "/Firefox");
    const auto gone = world.browser("Edge", Family::chromium, world.support + "/Microsoft Edge", false);
    // Has data and belongs to the Chromium family, but its .desktop path means the Linux layout,
    // which has no offer.
    const auto desktop = world.browser("Chromium", Family::chromium, world.home.path() + "/.config/chromium", true,
                                       world.home.path() + "/.local/share/applications/chromium.desktop");
    const std::vector<BrowserPtr> browsers{chrome, firefox, gone, desktop};

    EXPECT_EQ(BrowserExtension::storeOffer(),
              R"({"external_update_url": "https://clients2.google.com/service/update2/crx"})");
    // One of four: Firefox is of another family, Edge has no data folder and Chromium is installed
    // the Linux way.
    EXPECT_EQ(names(BrowserExtension::offerFromStore(browsers)), QStringList{"Chrome"});
    // Dereferencing is fine here because a Chromium browser in the macOS layout has an offer path;
    // for the Firefox and .desktop browsers the optional is empty.
    const QString offer = *BrowserExtension::storeOfferURL(*chrome);
    EXPECT_EQ(contents(offer), BrowserExtension::storeOffer());
    // As with manifests, an offer already in place is not written or reported again.
    EXPECT_TRUE(BrowserExtension::offerFromStore(browsers).empty());
    EXPECT_FALSE(QFileInfo::exists(world.support + "/Microsoft Edge"));

    // No manifests were installed in this test, so uninstall also has to cope with paths where
    // nothing exists and still remove the offer.
    BrowserExtension::uninstall(browsers);
    EXPECT_FALSE(QFileInfo::exists(offer));
}
