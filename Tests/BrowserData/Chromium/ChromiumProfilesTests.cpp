/*
 * Builds a Chromium data folder in a temporary home and checks what chromiumProfiles makes of its
 * "Local State" file. The result is a list of profile fields, which setProfiles turns into the
 * browser's profile objects. chromiumDisplayName and googleAccountEmail work on one info_cache
 * entry by itself, so their rules are tested from JSON text without files.
 */
#include "BrowserData/Chromium/ChromiumProfiles.h"
#include "Support/TestHome.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

// Text that does not parse gives an empty object and no error, so a typo in a case would be tested
// as an entry without members.
QJsonObject entry(const char* json) {
    return QJsonDocument::fromJson(json).object();
}

// A Chromium data folder with a "Local State" holding this info_cache and these profile folders.
BrowserPtr chromeWith(const TestHome& home, const QByteArray& infoCache, const QStringList& folders) {
    const QString data = home.makeFolder("Library/Application Support/Google/Chrome");
    home.write("Library/Application Support/Google/Chrome/Local State",
               R"({"profile":{"info_cache":)" + infoCache + "}}");
    for (const QString& folder : folders)
        home.makeFolder("Library/Application Support/Google/Chrome/" + folder);
    return Browser::make("Google Chrome", "com.google.Chrome", "/Applications/Google Chrome.app", Family::chromium,
                         data);
}

}

TEST(ChromiumProfiles, FollowFolderNameOrderAndSkipMissingFolders) {
    TestHome home;
    // "Gone" is listed but gets no folder, so it has to be missing from the ids below.
    auto chrome =
        chromeWith(home, R"({"Profile 2":{},"Default":{"name":"Personal"},"Profile 10":{},"Profile 1":{},"Gone":{}})",
                   {"Default", "Profile 1", "Profile 2", "Profile 10"});
    chrome->setProfiles(chromiumProfiles(*chrome));
    QStringList ids;
    for (const auto& profile : chrome->profiles())
        ids << profile->id();
    // Plain text order puts "Profile 10" before "Profile 2", as the browser itself lists them.
    EXPECT_EQ(ids, QStringList({"Default", "Profile 1", "Profile 10", "Profile 2"}));
    const auto first = chrome->profiles().front();
    EXPECT_EQ(first->name(), "Personal");
    EXPECT_EQ(first->path(), chrome->data() + "/Default");
    EXPECT_EQ(first->key(), "com.google.Chrome|Default");
}

TEST(ChromiumProfiles, DamagedOrHostileLocalStateGivesNothingOrOnlySafeFolders) {
    // One member that is no object discards the entire list, the valid "Default" included. ".."
    // does exist as a folder, so a check for missing folders would not drop it; the name itself
    // has to be refused.
    const struct {
        const char* name;
        QByteArray cache;
        std::size_t count;
    } cases[] = {
        {"a member that is not an object", R"({"Default":{},"Profile 1":3})", 0},
        {"info_cache not an object", R"([1,2])", 0},
        {"folder names that leave the data folder", R"({"..":{},"../Default":{},"Default":{}})", 1},
    };
    for (const auto& c : cases) {
        TestHome home;
        auto chrome = chromeWith(home, c.cache, {"Default", "Profile 1"});
        EXPECT_EQ(chromiumProfiles(*chrome).size(), c.count) << c.name;
    }
    TestHome home;
    auto chrome = chromeWith(home, "{}", {"Default"});
    home.write("Library/Application Support/Google/Chrome/Local State", "{not json");
    EXPECT_TRUE(chromiumProfiles(*chrome).empty());
}

TEST(ChromiumProfiles, DisplayNameRules) {
    // A name that is not text counts as missing and the fallback takes its place, hence "Alex
    // (Profile 3)". Equal names are shown once, and a default name gives way to the given name.
    const struct {
        const char* entry;
        const char* name;
    } cases[] = {
        {R"({"name":"Work","gaia_given_name":"Alex","is_using_default_name":false})", "Alex (Work)"},
        {R"({"name":"Work","gaia_given_name":"Alex","is_using_default_name":true})", "Alex"},
        {R"({"name":"","gaia_given_name":""})", "Profile 3"},
        {R"({"name":"Alex","gaia_given_name":"Alex"})", "Alex"},
        {R"({"name":7,"gaia_given_name":"Alex"})", "Alex (Profile 3)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(chromiumDisplayName(entry(c.entry), "Profile 3"), c.name) << c.entry;
}

TEST(ChromiumProfiles, GoogleEmailNeedsAGoogleAccount) {
    // Both user_name and a gaia_id that is not empty are needed, and edge_account_type must be
    // absent or 0.
    const struct {
        const char* entry;
        const char* google;
    } cases[] = {
        {R"({"user_name":"a@x.com","gaia_id":"123"})", "a@x.com"},
        {R"({"user_name":"a@x.com","gaia_id":"123","edge_account_type":1})", ""},
        {R"({"user_name":"a@x.com","gaia_id":"123","edge_account_type":0})", "a@x.com"},
        {R"({"user_name":"a@x.com"})", ""},
        {R"({"user_name":"a@x.com","gaia_id":""})", ""},
        {R"({"gaia_id":"123"})", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(googleAccountEmail(entry(c.entry)), c.google) << c.entry;
}

TEST(ChromiumProfiles, EmailAndColourFromTheEntry) {
    TestHome home;
    // The first entry has an edge_account_type of 2, so its address counts as email but not as
    // Google email. Its colour seed is text, so the highlight colour is used.
    auto chrome = chromeWith(home,
                             R"({"Default":{"user_name":"a@x.com","gaia_id":"1","edge_account_type":2,
                       "profile_color_seed":"blue","profile_highlight_color":-16776961},
            "Profile 1":{"default_avatar_fill_color":1e300},
            "Profile 2":{}})",
                             {"Default", "Profile 1", "Profile 2"});
    const auto profiles = chromiumProfiles(*chrome);
    ASSERT_EQ(profiles.size(), 3u);
    EXPECT_EQ(profiles[0].email, "a@x.com");
    EXPECT_EQ(profiles[0].googleEmail, "");
    EXPECT_EQ(profiles[0].colour, -16776961);
    // -16776961 is 0xFF0000FF read as a signed 32-bit number; the low 24 bits leave 0x0000FF,
    // which is blue.
    EXPECT_EQ(profiles[0].colour.value() & 0xFFFFFF, 0x0000FF);
    // A huge number is clamped, never cast.
    EXPECT_EQ(profiles[1].colour, std::numeric_limits<qint64>::max());
    EXPECT_FALSE(profiles[2].colour);
}
