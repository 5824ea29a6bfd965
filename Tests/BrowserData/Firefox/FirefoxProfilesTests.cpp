/*
 * Checks how profiles.ini becomes Firefox's list of profiles, each entry then completed from the
 * profile group store and from JSON files in the profile's folder. The fixture writes those files
 * into a test home and reads them again on every call, so a test can change one file and ask once
 * more. A folder is listed once, in the order of the ini file, and only if it holds a
 * places.sqlite; its containers come after it while the add-on is active.
 */
#include "BrowserData/Firefox/FirefoxProfiles.h"
#include "Support/FirefoxFixtures.h"
#include "Support/TestHome.h"

#include <gtest/gtest.h>

namespace {

// The members are initialised in the order written: data needs home, and browser needs data, so
// they must not be reordered.
struct Firefox {
    TestHome home;
    QString data = home.makeFolder("Library/Application Support/Firefox");
    BrowserPtr browser =
        Browser::make("Firefox", "org.mozilla.firefox", "/Applications/Firefox.app", Family::firefox, data);

    // A profile folder that counts: it holds a places.sqlite.
    QString profileFolder(const QString& relative) const {
        home.write("Library/Application Support/Firefox/" + relative + "/places.sqlite", "");
        return data + "/" + relative;
    }
    void ini(const QByteArray& text) const { home.write("Library/Application Support/Firefox/profiles.ini", text); }
    // Another add-on, always active, comes first in the list, so a reader that does not compare
    // the id would find the containers switched on even when active is false.
    void addon(const QString& folder, bool active) const {
        home.write(QString(folder).remove(home.path() + "/") + "/extensions.json",
                   QByteArray(R"({"addons":[{"id":"other@x","active":true},{"id":")") + containerAddonID
                       + R"(","active":)" + (active ? "true" : "false") + "}]}");
    }
    void identities(const QString& folder, const QByteArray& json) const {
        home.write(QString(folder).remove(home.path() + "/") + "/containers.json", json);
    }
    std::vector<Browser::ProfileFields> profiles() const { return firefoxProfiles(*browser); }
};

}

// Sections are kept as a list in file order and not joined by name: the two [Profile0] headings
// stay apart, which with [General] makes three. The line before the first heading belongs to no
// section.
TEST(ReadINI, SectionsKeysAndLineEnds) {
    TestHome home;
    const QString path =
        home.write("profiles.ini",
                   "ignored=before\r\n[General]\r\nStartWithLastProfile=1\r\n\r\n[Profile0]\r\n  Name = Work \t\r\n"
                   "; comment=no\r\n#key=yes\r\nPath=a=b\r\nPath=c\r\nno equals\r\n[Profile0]\r\nName=again\r\n");
    const auto sections = readINI(path);
    ASSERT_EQ(sections.size(), 3);
    EXPECT_EQ(sections[0].section, "General");
    EXPECT_EQ(sections[1].values.value("Name "), " Work");   // only the line's ends are trimmed
    EXPECT_EQ(sections[1].values.value("#key"), "yes");
    EXPECT_EQ(sections[1].values.value("Path"), "c");
    EXPECT_FALSE(sections[1].values.contains("; comment"));
    EXPECT_EQ(sections[2].values.value("Name"), "again");
    EXPECT_TRUE(readINI(home.path() + "/missing.ini").isEmpty());
    // The byte 0xFF cannot occur in UTF-8, and one such byte makes the whole file count as empty,
    // section [a] included.
    EXPECT_TRUE(readINI(home.write("bad.ini", "[a]\nb=\xff\n")).isEmpty());
}

TEST(FirefoxProfiles, FoldersNamesAndGroupColours) {
    Firefox firefox;
    const QString relative = firefox.profileFolder("Profiles/abc.default");
    const QString absolute = firefox.home.makeFolder("elsewhere/xyz");
    firefox.home.write("elsewhere/xyz/places.sqlite", "");
    firefox.profileFolder("Profiles/grouped");
    firefox.home.makeFolder("Library/Application Support/Firefox/Profiles/empty");
    // The group's path matches with or without a slash at the end. The second theme lacks its
    // hash, so it gives a name but no colour.
    FirefoxProfileGroups(firefox.data + "/Profile Groups/store.sqlite")
        .profile("Profiles/grouped", "From group", "#1a2b3c")
        .profile("Profiles/abc.default/", "Group name", "1a2b3c");
    firefox.ini("[General]\nVersion=2\n"
                "[Profile0]\nName=default\nIsRelative=1\nPath=Profiles/abc.default\n"
                "[Profile1]\nName=Abs\nIsRelative=0\nPath="
                + absolute.toUtf8()
                + "\n"
                  "[Profile2]\nPath=Profiles/grouped\n"
                  "[Profile3]\nName=No places\nPath=Profiles/empty\n"
                  "[Install4F96D1932A9F858E]\nDefault=Profiles/abc.default\n");
    const auto profiles = firefox.profiles();
    // Profile2 has no IsRelative and is taken as relative; Profile3 has no places.sqlite and the
    // Install section is no profile, so three are left.
    ASSERT_EQ(profiles.size(), 3u);
    EXPECT_EQ(profiles[0].id, relative);
    EXPECT_EQ(profiles[0].path, relative);
    EXPECT_EQ(profiles[0].name, "Group name");   // the group wins, even without a colour
    EXPECT_FALSE(profiles[0].colour);
    EXPECT_EQ(profiles[1].id, absolute);
    EXPECT_EQ(profiles[1].name, "Abs");
    EXPECT_EQ(profiles[2].name, "From group");
    // The digits 1A2B3C with FF, full opacity, put before them. The value is above the signed
    // 32-bit range, hence the 64-bit type.
    EXPECT_EQ(profiles[2].colour, 0xFF1A2B3CLL);
}

// A length check alone would not do: -1a2b3 and +1a2b3 also have six characters after the hash,
// and number parsers commonly accept a sign, a leading space or 0x. Each character has to be a hex
// digit.
TEST(FirefoxProfiles, OnlySixHexDigitsAfterTheHashAreAColour) {
    const struct {
        const char* theme;
        std::optional<qint64> colour;
    } cases[] = {
        {"#1a2b3c", 0xFF1A2B3CLL},  {"#A0B0C0", 0xFFA0B0C0LL}, {"#0x1a2b3c", std::nullopt},
        {"# 1a2b3c", std::nullopt}, {"#1a2b3", std::nullopt},  {"#-1a2b3", std::nullopt},
        {"#+1a2b3", std::nullopt},  {"#1a2b3g", std::nullopt}, {"#1a2b3c ", std::nullopt},
    };
    for (const auto& c : cases) {
        Firefox firefox;
        firefox.profileFolder("Profiles/p");
        FirefoxProfileGroups(firefox.data + "/Profile Groups/store.sqlite").profile("Profiles/p", "Grouped", c.theme);
        firefox.ini("[Profile0]\nPath=Profiles/p\n");
        const auto profiles = firefox.profiles();
        ASSERT_EQ(profiles.size(), 1u) << c.theme;
        EXPECT_EQ(profiles[0].colour, c.colour) << c.theme;
    }
}

TEST(FirefoxProfiles, NameFallsBackToTheFolder) {
    Firefox firefox;
    firefox.profileFolder("Profiles/q1w2.dev");
    firefox.ini("[Profile0]\nPath=Profiles/q1w2.dev\n");
    ASSERT_EQ(firefox.profiles().size(), 1u);
    EXPECT_EQ(firefox.profiles()[0].name, "q1w2.dev");
}

TEST(FirefoxProfiles, OneProfilePerFolderAndPathsInTheFirefoxFolder) {
    const auto sections = [](int count, const QByteArray& body) {
        QByteArray text;
        for (int i = 0; i < count; ++i)
            text += "[Profile" + QByteArray::number(i) + "]\n" + body;
        return text;
    };
    const struct {
        const char* name;
        QByteArray ini;
        QStringList folders;   // under the Firefox folder
    } cases[] = {
        {"10,000 sections naming one folder", sections(10000, "IsRelative=1\nPath=Profiles/a\n"), {"Profiles/a"}},
        {"one folder written three ways",
         "[Profile0]\nPath=Profiles/a\n[Profile1]\nPath=Profiles/./a/\n[Profile2]\nIsRelative=0\nPath=Profiles/a\n",
         {"Profiles/a"}},
        {"an option-like path said to be absolute", "[Profile0]\nIsRelative=0\nPath=-P\n", {"-P"}},
        {"a relative path said to be absolute", "[Profile0]\nIsRelative=0\nPath=Profiles/a\n", {"Profiles/a"}},
    };
    for (const auto& c : cases) {
        Firefox firefox;
        firefox.profileFolder("Profiles/a");
        firefox.profileFolder("-P");
        firefox.ini(c.ini);
        QStringList found;
        for (const Browser::ProfileFields& profile : firefox.profiles()) {
            // A path that is not really absolute is put under the Firefox folder whatever
            // IsRelative says, so -P becomes a full path and cannot be mistaken for an option on a
            // command line.
            EXPECT_TRUE(profile.path.startsWith(firefox.data + "/")) << c.name;
            EXPECT_EQ(profile.id, profile.path) << c.name;
            found << profile.path.mid(firefox.data.size() + 1);
        }
        EXPECT_EQ(found, c.folders) << c.name;
    }
}

TEST(FirefoxProfiles, ContainersOnlyWhileTheAddonIsActive) {
    Firefox firefox;
    const QString folder = firefox.profileFolder("Profiles/p");
    firefox.ini("[Profile0]\nName=Main\nPath=Profiles/p\n");
    // Id 4 is not public and id 5 is text, so both are left out. The name comes from name, else
    // from the label under either spelling of its key, else from the number; " container" is added
    // after it, which gives "Container 7 container".
    firefox.identities(folder, R"({"identities":[
        {"public":true,"userContextId":1,"l10nID":"userContextPersonal.label"},
        {"public":true,"userContextId":2,"name":"Work"},
        {"public":false,"userContextId":4,"name":"Hidden"},
        {"public":true,"userContextId":"5","name":"Text id"},
        {"public":true,"userContextId":6,"l10nId":"userContextShopping.label"},
        {"public":true,"userContextId":7}]})");

    EXPECT_EQ(firefox.profiles().size(), 1u);   // no extensions.json
    firefox.addon(folder, false);
    EXPECT_EQ(firefox.profiles().size(), 1u);

    firefox.addon(folder, true);
    const auto profiles = firefox.profiles();
    QStringList names, ids;
    for (const auto& profile : profiles) {
        names << profile.name;
        ids << profile.id;
    }
    EXPECT_EQ(
        names,
        QStringList({"Main", "Personal container", "Work container", "Shopping container", "Container 7 container"}));
    EXPECT_EQ(ids[2], folder + "#2");
    EXPECT_EQ(profiles[2].path, folder);
    EXPECT_EQ(profiles[2].container, 2);

    firefox.identities(folder, R"({"identities":[{"public":true,"userContextId":2,"name":"Work"},3]})");
    EXPECT_EQ(firefox.profiles().size(), 1u);   // one bad element hides them all
}
