/*
 * Checks which applications the registry finds for a URL scheme or a bundle identifier. Installed
 * writes small app bundles into a temporary home, ScannedFolders then points the registry at
 * chosen folders, and the tests compare the paths it returns. The folder override and the
 * environment variable are state of the whole process, so each test that changes them puts them
 * back. ScannedFolders is declared after the home it scans and so is destroyed first, while the
 * folders still exist.
 */
#include "Platform/AppRegistry.h"
#include "Platform/PropertyList.h"
#include "Platform/UserHome.h"
#include "Support/TestHome.h"

#include <gtest/gtest.h>

namespace {

using Format = PropertyList::Format;

// Points the registry at the test's folders and back at the system's when the test ends.
struct ScannedFolders {
    // The override is static state of AppRegistry, so a test that left it in place would change
    // what later tests scan.
    explicit ScannedFolders(const QStringList& folders) { AppRegistry::setFoldersForTesting(folders); }
    ~ScannedFolders() { AppRegistry::setFoldersForTesting(std::nullopt); }
};

// An invalid version leaves the key out, while an empty text is a valid QVariant and is written.
// The version test needs both. With no schemes there is no CFBundleURLTypes key at all.
QVariantMap appInfo(const char* identifier, const QVariant& version, const QStringList& schemes) {
    QVariantMap info{{"CFBundleIdentifier", identifier}, {"CFBundleName", "App"}};
    if (version.isValid())
        info.insert("CFBundleShortVersionString", version);
    if (!schemes.isEmpty()) {
        const QVariantList names(schemes.begin(), schemes.end());
        info.insert("CFBundleURLTypes",
                    QVariantList{QVariantMap{{"CFBundleURLName", "Links"}, {"CFBundleURLSchemes", names}}});
    }
    return info;
}

// The serialized bytes are dereferenced directly, so info must be something a property list can
// hold. It need not be a well-formed app dictionary: Odd.app passes one with misplaced types.
void writeBundle(const TestHome& home, const QString& relative, const QVariant& info, Format format = Format::xml) {
    home.write(relative + "/Contents/Info.plist", *PropertyList::serialize(info, format));
}

// Two folders of installed apps. Entries are made out of name order, so the listing never
// happens to come back sorted by itself.
struct Installed {
    TestHome home;
    // Both folder members are initialized through home, which therefore has to stay declared
    // before them.
    QString apps = home.makeFolder("Apps");
    QString more = home.makeFolder("More");

    Installed() {
        writeBundle(home, "Apps/Utilities/Viewer.app", appInfo("com.example.viewer", "1", {"https"}));
        writeBundle(home, "Apps/caps.app", appInfo("com.example.caps", "1", {"HTTPS"}), Format::binary);
        writeBundle(home, "Apps/Mail.app", appInfo("com.example.mail", "3.1", {"mailto"}), Format::binary);
        writeBundle(home, "Apps/Browser.app", appInfo("com.example.browser", "99.9", {"http", "https"}));
        // Found only as the top-level bundle: nothing inside a bundle or two levels down counts.
        writeBundle(home, "Apps/Browser.app/Contents/Helpers/Helper.app",
                    appInfo("com.example.helper", "1", {"https"}));
        // Utilities is one plain folder below Apps and still counts, as Viewer.app shows.
        // Utilities/More is the second, so Deep.app must not be found.
        writeBundle(home, "Apps/Utilities/More/Deep.app", appInfo("com.example.deep", "1", {"https"}));
        // An app folder without an Info.plist must be passed over, and must not end the scan.
        home.makeFolder("Apps/Broken.app/Contents");
        home.write("Apps/Documents/notes.txt", "https");
        // Only ASCII letters fold: a long s is no "s".
        writeBundle(home, "Apps/Lookalike.app", appInfo("com.example.lookalike", "1", {"httpſ"}));
        // Schemes given as text instead of a list of texts name nothing.
        writeBundle(
            home, "Apps/Odd.app",
            QVariantMap{{"CFBundleIdentifier", "com.example.odd"},
                        {"CFBundleURLTypes", QVariantList{QVariantMap{{"CFBundleURLSchemes", "https"}}, "https"}}});

        writeBundle(home, "More/Nightly.app", appInfo("com.example.nightly", "1", {"https"}));
        writeBundle(home, "More/Beta.app", appInfo("com.example.beta", "1", {"https"}));
        // Three bundles share com.example.browser: 99.9 in Apps, and 120.0 and 120.0.1 here. A
        // scheme lookup lists them all, an identifier lookup picks one.
        writeBundle(home, "More/Old.app", appInfo("com.example.browser", "120.0", {"https"}));
        writeBundle(home, "More/Browser.app", appInfo("com.example.browser", "120.0.1", {"https"}), Format::binary);
    }
};

}

TEST(AppRegistry, FoldersDefaultToTheSystemsAndTheUsersApplications) {
    QStringList system{"/Applications"};
    system.append(UserHome::folder() + "/Applications");
    {
        // The inner scope ends the override before the environment cases, which must see no
        // folders set by setFoldersForTesting.
        const ScannedFolders scanned({"/a", "/b"});
        EXPECT_EQ(AppRegistry::folders(), QStringList({"/a", "/b"}));
    }
    // A child process of a test is told its folders through the environment; a test home sets it.
    const QByteArray kept = qgetenv("BREVANTO_APPLICATION_FOLDERS");
    // qgetenv gives an empty array both for an empty and for an unset variable, so this flag
    // decides how to restore it.
    const bool wasSet = qEnvironmentVariableIsSet("BREVANTO_APPLICATION_FOLDERS");
    qunsetenv("BREVANTO_APPLICATION_FOLDERS");
    EXPECT_EQ(AppRegistry::folders(), system);
    // The empty part between the two colons is dropped, leaving two folders.
    qputenv("BREVANTO_APPLICATION_FOLDERS", "/c::/d");
    EXPECT_EQ(AppRegistry::folders(), QStringList({"/c", "/d"}));
    // Set but empty means no folders at all, unlike unset, which means the defaults.
    qputenv("BREVANTO_APPLICATION_FOLDERS", "");
    EXPECT_EQ(AppRegistry::folders(), QStringList());
    if (wasSet)
        qputenv("BREVANTO_APPLICATION_FOLDERS", kept);
    else
        qunsetenv("BREVANTO_APPLICATION_FOLDERS");
}

TEST(AppRegistry, ApplicationsOpeningASchemeFolderByFolderInNameOrder) {
    const Installed installed;
    // The first folder again, under another spelling, adds nothing.
    const ScannedFolders scanned({installed.apps, installed.more, installed.home.path() + "/More/../Apps/"});
    const QString& apps = installed.apps;
    const QString& more = installed.more;
    // Folders come in the order given, and names within one sort with capitals before small
    // letters: "Browser.app", "Utilities/Viewer.app", "caps.app". Viewer.app sorts by its path
    // below Apps, not by its own name.
    const struct {
        const char* scheme;
        QStringList applications;
    } cases[] = {
        {"https",
         {apps + "/Browser.app", apps + "/Utilities/Viewer.app", apps + "/caps.app", more + "/Beta.app",
          more + "/Browser.app", more + "/Nightly.app", more + "/Old.app"}},
        {"HTTP", {apps + "/Browser.app"}},
        {"mailto", {apps + "/Mail.app"}},
        {"ftp", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AppRegistry::applicationsOpening(QString(c.scheme)), c.applications) << c.scheme;
}

TEST(AppRegistry, ApplicationForAnIdentifierIsItsHighestVersion) {
    const Installed installed;
    const ScannedFolders scanned({installed.apps, installed.more});
    // Apps is scanned first, yet its 99.9 loses to 120.0.1 in More. Unlike schemes, identifiers
    // are matched with case, so the capitalized one finds nothing.
    const struct {
        const char* identifier;
        std::optional<QString> application;
    } cases[] = {
        {"com.example.browser", installed.more + "/Browser.app"},
        {"com.example.mail", installed.apps + "/Mail.app"},
        {"com.example.deep", std::nullopt},
        {"COM.EXAMPLE.MAIL", std::nullopt},
        {"com.example.unknown", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AppRegistry::applicationFor(QString(c.identifier)), c.application) << c.identifier;
}

// Numbers are compared from the left: 1.10 beats 1.9 because 10 > 9, and 2 ties with 2.0.0 because
// absent numbers count as 0. A missing version, or one that is not text such as the integer 5,
// loses even to 0.1. The longest pair differs in its last whole digit, beyond what 64 bits or a
// double could tell apart.
TEST(AppRegistry, VersionsCompareNumberByNumberAndTiesGoToTheFirst) {
    // A.app is scanned before B.app; an invalid QVariant is a bundle without a version.
    const struct {
        QVariant a;
        QVariant b;
        const char* winner;
    } cases[] = {
        {"99.9", "120.0.1", "B"}, {"120.0.1", "120.0", "A"},
        {"1.9", "1.10", "B"},     {"2", "2.0.0", "A"},
        {"2.0.0", "2", "A"},      {"01.2", "1.1", "A"},
        {"1.x", "1.0.1", "B"},    {"", "0.0", "A"},
        {QVariant(), "0.1", "B"}, {qint64(5), "0.1", "B"},
        {"0.1", qint64(5), "A"},  {"99999999999999999999999", "99999999999999999999998.9", "A"},
    };
    for (const auto& c : cases) {
        // A fresh home for each case keeps bundles of the previous one out of the scan.
        TestHome home;
        writeBundle(home, "A.app", appInfo("com.example.same", c.a, {}));
        writeBundle(home, "B.app", appInfo("com.example.same", c.b, {}));
        // The highest version of all, under another identifier, must not win.
        writeBundle(home, "C.app", appInfo("com.example.other", "999", {}));
        const ScannedFolders scanned({home.path()});
        EXPECT_EQ(AppRegistry::applicationFor(u"com.example.same"), home.path() + "/" + c.winner + ".app")
            << c.a.toString().toStdString() << " vs " << c.b.toString().toStdString();
    }
}
