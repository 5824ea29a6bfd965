/*
 * Checks how a browser profile is found from what an extension reports about itself. The tests lay
 * out browser data in a test home, join the profiles of two browsers into one list and run a table
 * of inputs against it. Expected results are pointers taken from that list, so the order of
 * joining fixes the indexes used. A Chromium token is searched for in extension storage and a
 * Firefox identifier in prefs.js, while a Safari identifier either names a profile or leads to one
 * through Safari's files.
 */
#include "Bridge/BrowserExtension.h"
#include "Bridge/ExtensionProfile.h"
#include "Bridge/ProfileFields.h"
#include "Platform/PropertyList.h"
#include "Support/SafariFixtures.h"
#include "Support/TestHome.h"

#include <gtest/gtest.h>

namespace {

const QString token = "Tk-0123456789abcdefXYZ";   // 22 letters, digits and "-"
const QString firefoxInstance = "0b7a1c9e-7f1d-4b2a-9c3e-5d6f7a8b9c0d";

// Has a slash at both ends, so it fits between a profile folder and a file name, as in "B" +
// storage(id) + "000003.log".
QString storage(const QString& id) {
    return "/Local Extension Settings/" + id + "/";
}

}

TEST(ExtensionProfile, ChromiumTokenIsFoundInTheProfilesExtensionStorage) {
    TestHome home;
    const QStringList ids = BrowserExtension::ids();
    const auto chrome =
        Browser::make("Chrome", "com.google.Chrome", "/Applications/Chrome.app", Family::chromium, home.path());
    chrome->setProfiles({fields("Default", home.makeFolder("A")), fields("Profile 1", home.makeFolder("B"))});
    const auto firefox =
        Browser::make("Firefox", "org.mozilla.firefox", "/Applications/Firefox.app", Family::firefox, home.path());
    firefox->setProfiles({fields("f", home.makeFolder("F"))});
    // Firefox goes in first: its profile is index 0, and Chrome's A and B follow at 1 and 2.
    std::vector<ProfilePtr> profiles = firefox->profiles();
    for (const ProfilePtr& each : chrome->profiles())
        profiles.push_back(each);
    const ProfilePtr a = profiles[1];
    const ProfilePtr b = profiles[2];

    // The refused tokens from here on are written to disk below, so a null result comes from the
    // token's form or its file, not from missing text. This one fails by length: 19 characters,
    // where the 22 of the full token pass.
    const QString shortToken = "Tk-0123456789abcdef";   // 19
    const QString underscore = "Tk_0123456789abcdefXYZ";
    const QString dotted = "Tk.0123456789abcdefXYZ";
    const QString inBoth = "both-0123456789abcdefgh";
    const QString inLog = "upper-LOG-0123456789abcdef";
    const QString inManifest = "manifest-0123456789abcdef";
    // 25 characters behind 1048571 filler bytes: "acros" ends the first megabyte and the other 20
    // characters open the next. A search that kept nothing from one read to the next would miss
    // it.
    const QString acrossReads = "across-0123456789abcdefgh";
    // The tokens run together without separators, so a match can't depend on what surrounds it.
    home.write("B" + storage(ids[1]) + "000003.log",
               "\x01leveldb " + (token + shortToken + underscore + dotted + inBoth).toUtf8());
    // Both A and B now hold this token, under different extension ids; A, the earlier profile, is
    // expected.
    home.write("A" + storage(ids[0]) + "000005.ldb", inBoth.toUtf8());
    // LOG and MANIFEST files sit beside the storage files but don't count as storage; the .log and
    // .ldb files do.
    home.write("A" + storage(ids[0]) + "LOG", inLog.toUtf8());
    home.write("A" + storage(ids[0]) + "MANIFEST-000001", inManifest.toUtf8());
    // Chromium's layout inside a Firefox profile: the token is there, yet a token alone must not
    // lead to Firefox.
    home.write("F" + storage(ids[0]) + "000003.log", "firefox-0123456789abcdef");
    // A storage log past one read: the token straddles the first megabyte.
    home.write("B" + storage(ids[0]) + "000007.log", QByteArray((1 << 20) - 5, 'x') + acrossReads.toUtf8());

    // The lower-case row shows that case matters for tokens. The empty token would be found in
    // whatever file is searched, so it has to be refused beforehand.
    const struct {
        QString token;
        ProfilePtr expected;
    } cases[] = {
        {token, b},
        {token.toLower(), nullptr},
        {inBoth, a},
        {acrossReads, b},
        {shortToken, nullptr},
        {underscore, nullptr},
        {dotted, nullptr},
        {inLog, nullptr},
        {inManifest, nullptr},
        {"firefox-0123456789abcdef", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BrowserExtension::profile(c.token, std::nullopt, profiles), c.expected) << qPrintable(c.token);
}

TEST(ExtensionProfile, FirefoxInstanceIsFoundInTheProfilesPreferences) {
    TestHome home;
    const auto firefox =
        Browser::make("Firefox", "org.mozilla.firefox", "/Applications/Firefox.app", Family::firefox, home.path());
    const QString work = home.makeFolder("work");
    // A container of the profile is listed first; it is never the answer, its profile is.
    firefox->setProfiles({fields("work#1", work, 1), fields("other", home.makeFolder("other")), fields("work", work)});
    const auto chrome =
        Browser::make("Chrome", "com.google.Chrome", "/Applications/Chrome.app", Family::chromium, home.path());
    chrome->setProfiles({fields("Default", home.makeFolder("chrome"))});
    // Chrome's profile is index 0; Firefox's container, "other" and "work" follow as 1, 2 and 3.
    std::vector<ProfilePtr> profiles = chrome->profiles();
    for (const ProfilePtr& each : firefox->profiles())
        profiles.push_back(each);
    home.write("work/prefs.js",
               "user_pref(\"extensions.webextensions.uuids\", \"{\\\"brevanto@quorvel.com\\\":\\\""
                   + firefoxInstance.toUtf8() + "\\\"}\");\n");
    // The same identifier in a Chromium profile that comes earlier in the list: it would win if
    // prefs.js were read there too.
    home.write("chrome/prefs.js", firefoxInstance.toUtf8());

    // Case is ignored here, unlike for tokens. The full identifier has 36 characters; its first 32
    // still match, while 31 are refused although the file contains them as well.
    const struct {
        QString identifier;
        ProfilePtr expected;
    } cases[] = {
        {firefoxInstance, profiles[3]},
        {firefoxInstance.toUpper(), profiles[3]},
        {firefoxInstance.left(31), nullptr},
        {firefoxInstance.left(32), profiles[3]},
        {"{" + firefoxInstance + "}", nullptr},
        {"gggggggg-7f1d-4b2a-9c3e-5d6f7a8b9c0d", nullptr},
        {"", nullptr},
    };
    // The token is in no file of this test, so a profile can come only from the identifier.
    for (const auto& c : cases)
        EXPECT_EQ(BrowserExtension::profile(token, c.identifier, profiles), c.expected) << qPrintable(c.identifier);
}

TEST(ExtensionProfile, SafariIdentifierNamesAProfileDirectlyOrThroughSafarisFiles) {
    TestHome home;
    const QString data = home.makeFolder("Library/Containers/com.apple.Safari/Data/Library/Safari");
    const QString work = "0A1B2C3D-0000-4000-8000-00000000000A";
    const QString server = "CCCCCCCC-0000-4000-8000-00000000000C";
    const auto safari = Browser::make("Safari", "com.apple.Safari", "/Applications/Safari.app", Family::safari, data);
    safari->setProfiles({fields("Default"), fields(work)});
    // Links the profile's own id to the server id that names its folder under Profiles. The
    // identifier in the plist below is thus resolved in steps: plist, folder CCCCCCCC-…, this row,
    // then the profile "work".
    SafariTabsDatabase(data + "/SafariTabs.db").profile(5, work, "Work", server);
    home.write("Library/Containers/com.apple.Safari/Data/Library/Safari/Profiles/" + server
                   + "/WebExtensions/Extensions.plist",
               *PropertyList::serialize(
                   QVariantMap{{"com.quorvel.brevanto.safari (K8TQ2ZX5WM)",
                                QVariantMap{{"ProfileIdentifier", "5e1f0000-0000-4000-8000-0000000000ee"}}}},
                   PropertyList::Format::binary));
    const auto chrome =
        Browser::make("Chrome", "com.google.Chrome", "/Applications/Chrome.app", Family::chromium, data);
    // Also called "Default" and listed ahead of Safari's, so a lookup by name alone would return
    // the wrong browser's profile.
    chrome->setProfiles({fields("Default")});
    std::vector<ProfilePtr> profiles = chrome->profiles();
    for (const ProfilePtr& each : safari->profiles())
        profiles.push_back(each);

    const struct {
        QString id;
        ProfilePtr expected;
    } cases[] = {
        {"", profiles[1]},
        {"default", profiles[1]},
        {work.toLower(), profiles[2]},
        {"5E1F0000-0000-4000-8000-0000000000EE", profiles[2]},
        {"5e1f0000-0000-4000-8000-0000000000ee", profiles[2]},
        {"FFFFFFFF-0000-4000-8000-0000000000EE", nullptr},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BrowserExtension::safariProfile(c.id, profiles), c.expected) << qPrintable(c.id);
    // Without a Safari profile in the list, even the empty identifier has no default to fall back
    // on.
    EXPECT_EQ(BrowserExtension::safariProfile("", chrome->profiles()), nullptr);
}
