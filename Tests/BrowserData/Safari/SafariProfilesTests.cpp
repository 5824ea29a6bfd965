/*
 * Checks how Safari's profiles, their history and their extension identifiers are read from
 * folders and databases built in a temporary home. safariProfiles lists the profiles, setProfiles
 * puts them on the browser, and loadSafari then reads the history of one of them, so the calls
 * must come in that order. Other tests cover redirects, missing, refused or damaged files and the
 * form of a UUID.
 */
#include "BrowserData/Safari/SafariProfiles.h"
#include "BrowserData/SimulationSwitch.h"
#include "Platform/Files.h"
#include "Platform/PropertyList.h"
#include "Support/Damage.h"
#include "Support/SafariFixtures.h"
#include "Support/TestHome.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

// A fixed time in seconds since 1970, so results do not depend on the clock.
constexpr double now = 1.8e9;
const QString uuidA = "0A1B2C3D-0000-4000-8000-00000000000A";
const QString uuidB = "9F8E7D6C-0000-4000-8000-00000000000B";

// The members are initialised in the order they stand: the folder needs the home and the browser
// needs the folder, so they must not be reordered.
struct Safari {
    TestHome home;
    QString data = home.makeFolder("Library/Containers/com.apple.Safari/Data/Library/Safari");
    BrowserPtr browser = Browser::make("Safari", "com.apple.Safari", "/Applications/Safari.app", Family::safari, data);

    // Without a History.db the folder stands for a profile that is not to be listed, or for one
    // whose history the test writes itself.
    QString profileFolder(const QString& name, bool withHistory = true) const {
        const QString folder =
            home.makeFolder("Library/Containers/com.apple.Safari/Data/Library/Safari/Profiles/" + name);
        if (withHistory)
            SafariHistory(folder + "/History.db");
        return folder;
    }
};

QStringList describe(const std::vector<Browser::ProfileFields>& profiles) {
    QStringList out;
    for (const auto& profile : profiles)
        out << profile.id + " " + profile.name;
    return out;
}

}

// The default profile is listed though its folder was not created. Its path is Library/Safari in
// the home, not the data folder inside the container.
TEST(SafariProfiles, OnlyTheDefaultProfileWithoutFurtherOnes) {
    Safari safari;
    const auto profiles = safariProfiles(*safari.browser);
    ASSERT_EQ(profiles.size(), 1u);
    EXPECT_EQ(profiles[0].id, "Default");
    EXPECT_EQ(profiles[0].name, "Personal");
    EXPECT_EQ(profiles[0].path, safari.home.path() + "/Library/Safari");

    // The root is global and reset by hand. The check between is an EXPECT, so the reset runs even
    // when it fails.
    Simulation::setRoot("/tmp/world");
    EXPECT_EQ(safariProfiles(*safari.browser)[0].path, "/tmp/world/Safari/Home");
    Simulation::setRoot(std::nullopt);
}

// A folder counts when its name is a UUID and it holds a history, so two of the four are left out.
// The database has A's UUID in lower case and still names it. B has no title there and gets the
// first four characters of its UUID: "Profile 9F8E".
TEST(SafariProfiles, FurtherProfilesNamedFromTheTabsDatabase) {
    Safari safari;
    safari.profileFolder(uuidB);
    safari.profileFolder(uuidA);
    safari.profileFolder("not-a-uuid");
    safari.profileFolder("11111111-2222-3333-4444-555555555555", /*withHistory=*/false);
    SafariTabsDatabase(safari.data + "/SafariTabs.db").profile(5, uuidA.toLower(), "Work");
    EXPECT_EQ(describe(safariProfiles(*safari.browser)),
              QStringList({"Default Personal", uuidA + " Work", uuidB + " Profile 9F8E"}));
}

// Five visits give one counted visit, the landing page: the first was redirected onward, the third
// failed to load, the fourth came from another origin and about:blank has no host.
TEST(SafariProfiles, HistoryRedirectsFailedLoadsAndTimes) {
    Safari safari;
    const QString folder = safari.profileFolder(uuidA, false);
    SafariHistory(folder + "/History.db")
        .item(1, "https://short.example/x")
        .item(2, "https://Land.Example/page")
        .item(3, "https://broken.example/")
        .item(4, "https://synced.example/")
        .item(5, "about:blank")
        .visit(1, 1, safariTime(now - 60), "Short", 0, 2)   // went on to visit 2
        .visit(2, 2, safariTime(now - 59), "Landing", 1, 0)
        .visit(3, 3, safariTime(now - 30), "Broken", 0, 0, /*loaded=*/false)
        .visit(4, 4, safariTime(now - 20), "", 0, 0, true, /*origin=*/1)
        .visit(5, 5, 0);
    safari.browser->setProfiles(safariProfiles(*safari.browser));
    // Index 0 is the default profile, so the one from the folder is at 1.
    const auto facts = loadSafari(*safari.browser->profiles()[1]);
    ASSERT_EQ(hops(*facts).size(), 3);
    ASSERT_EQ(facts->visits.size(), 1);
    // The host is put in lower case, while the titles stay keyed by the address as recorded.
    EXPECT_EQ(facts->visits[0].host, "land.example");
    EXPECT_EQ(facts->visits[0].kind, VisitKind::other);
    EXPECT_NEAR(facts->visits[0].time, now - 59, 1e-6);
    EXPECT_EQ(facts->redirects.value("short.example").value("land.example"), 1);
    EXPECT_EQ(facts->titles.value("https://Land.Example/page"), "Landing");
    EXPECT_FALSE(facts->titles.contains("https://broken.example/"));
    // Set by the visit at time 0: Safari counts from the start of 2001, which is 978307200 seconds
    // after 1970.
    EXPECT_EQ(facts->historyStart, 978307200);
}

// Visit 1 names 2 as its source, 2 names 3 and 3 names 1, so following the sources without a stop
// would go round for ever. The three visits are still counted.
TEST(SafariProfiles, ACyclicRedirectWalkEnds) {
    Safari safari;
    const QString folder = safari.profileFolder(uuidA, false);
    SafariHistory(folder + "/History.db")
        .item(1, "https://a.example/")
        .item(2, "https://b.example/")
        .visit(1, 1, 1, "", 2, 0)
        .visit(2, 1, 2, "", 3, 0)
        .visit(3, 2, 3, "", 1, 0);
    safari.browser->setProfiles(safariProfiles(*safari.browser));
    const auto facts = loadSafari(*safari.browser->profiles()[1]);
    EXPECT_EQ(facts->visits.size(), 3);
}

TEST(SafariProfiles, ClosedOrMissingHistoryIsUnreadable) {
    Safari safari;
    safari.browser->setProfiles(safariProfiles(*safari.browser));
    const auto profile = safari.browser->profiles()[0];
    // The default folder does not exist: as when Safari's data may not be read.
    EXPECT_EQ(loadSafari(*profile)->unreadable, QStringList({profile->path() + "/History.db"}));
    // With the folder there but no database in it, the history is merely empty, not unreadable.
    safari.home.makeFolder("Library/Safari");
    EXPECT_TRUE(loadSafari(*profile)->unreadable.isEmpty());

    SafariHistory(profile->path() + "/History.db").item(1, "https://a.example/").visit(1, 1, 10);
    // The database is intact and only its copying is refused: that must be reported as unreadable
    // and not pass for an empty history.
    Files::setCopyRefusalForTesting([](const QString&) { return true; });
    EXPECT_EQ(loadSafari(*profile)->unreadable, QStringList({profile->path() + "/History.db"}));
}

TEST(SafariProfiles, ExtensionProfilesPreferThisSystemsEntry) {
    Safari safari;
    // The extension's data lies under this separate identifier, which the tabs database ties to
    // profile A. The text given for B is no UUID and would lead out of the Profiles folder, so B
    // gets no entry.
    const QString server = "CCCCCCCC-0000-4000-8000-00000000000C";
    SafariTabsDatabase(safari.data + "/SafariTabs.db")
        .profile(5, uuidA, "Work", server)
        .profile(6, uuidB, "Other", "../../escape");
    // The map is sorted by key, so the other extension comes first and taking the first entry
    // would give "other-id". The entry that is no dictionary is skipped, and the identifier found
    // is put in upper case.
    const QVariantMap extensions{
        {"aaa.other.extension", QVariantMap{{"ProfileIdentifier", "other-id"}}},
        {"com.quorvel.brevanto.Extension (TEAM)", QVariantMap{{"ProfileIdentifier", "own-id"}}},
        {"com.quorvel.brevanto.broken", QString("not a dictionary")},
    };
    safari.home.write("Library/Containers/com.apple.Safari/Data/Library/Safari/Profiles/" + server
                          + "/WebExtensions/Extensions.plist",
                      *PropertyList::serialize(extensions, PropertyList::Format::binary));
    EXPECT_EQ(safariExtensionProfiles(*safari.browser), (QHash<QString, QString>{{"OWN-ID", uuidA}}));
}

TEST(SafariProfiles, DamagedHistoryNeverCrashes) {
    Safari safari;
    const QString folder = safari.profileFolder(uuidA, false);
    SafariHistory(folder + "/History.db").item(1, "https://a.example/").visit(1, 1, 10, "A").visit(2, 1, 11, "", 1, 0);
    // Listed once from the intact file, so the damaged copies are met by loadSafari alone. Its
    // result is dropped: what counts is that it returns.
    safari.browser->setProfiles(safariProfiles(*safari.browser));
    readDamagedCopies(folder + "/History.db", [&] { loadSafari(*safari.browser->profiles()[1]); });
}

// Hexadecimal digits of either case pass, but the dashes must be in place. Braces, missing dashes,
// a G or dots in the first group are refused.
TEST(UuidText, Form) {
    EXPECT_TRUE(isUuidText(u"0a1b2c3d-0000-4000-8000-00000000000A"));
    for (const char16_t* text :
         {u"", u"{0A1B2C3D-0000-4000-8000-00000000000A}", u"0A1B2C3D000040008000000000000000000A",
          u"0A1B2C3D-0000-4000-8000-00000000000G", u"../../0000-4000-8000-00000000000A"})
        EXPECT_FALSE(isUuidText(text)) << QString::fromUtf16(text).toStdString();
}
