#include "Base/Paths.h"
#include "Support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

QByteArray contents(const QString& file) {
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray("(missing)");
}

}

TEST(Paths, FoldersFollowTheHome) {
    TestHome home;
    EXPECT_EQ(Paths::home(), home.path());
    EXPECT_EQ(Paths::appSupport(), home.path() + "/Library/Application Support");
    EXPECT_EQ(Paths::cache(), home.cache());
    EXPECT_EQ(Paths::data(), home.path() + "/.local/share/Brevanto");
    EXPECT_EQ(Paths::preferences(), home.path() + "/.config/Brevanto");
    EXPECT_EQ(Paths::macPreferences(), home.path() + "/Library/Preferences");
    // Nothing is made for a home without older preferences.
    EXPECT_FALSE(QFileInfo::exists(home.path() + "/.config/Brevanto"));
    EXPECT_FALSE(QFileInfo::exists(home.path() + "/Library"));
}

TEST(Paths, TheApplicationsOldPreferencesMoveOnceAndAreNeverLost) {
    TestHome home;
    // Moved byte for byte, whatever the bytes.
    QByteArray standard("bplist00");
    for (int byte = 0; byte < 256; ++byte)
        standard += char(byte);
    const QString old = home.path() + "/Library/Preferences/";
    home.write("Library/Preferences/com.quorvel.brevanto.plist", standard);
    home.write("Library/Preferences/com.quorvel.brevanto.crash-test.plist", "crash test");
    // Another program's, and names that only look like ours.
    home.write("Library/Preferences/com.apple.symbolichotkeys.plist", "system");
    home.write("Library/Preferences/com.quorvel.brevantoX.plist", "not ours");
    home.write("Library/Preferences/com.quorvel.brevanto.plist.lock", "");
    // A suite that already has a file at the new place keeps it, and the old one stays.
    home.write("Library/Preferences/com.quorvel.brevanto.selftest.plist", "older");
    home.write(".config/Brevanto/com.quorvel.brevanto.selftest.plist", "newer");
    // A link is never followed out of the folder.
    home.write("elsewhere.plist", "linked");
    ASSERT_TRUE(QFile::link(home.path() + "/elsewhere.plist", old + "com.quorvel.brevanto.linked.plist"));

    const QString now = Paths::preferences();
    ASSERT_EQ(now, home.path() + "/.config/Brevanto");
    EXPECT_EQ(contents(now + "/com.quorvel.brevanto.plist"), standard);
    EXPECT_EQ(contents(now + "/com.quorvel.brevanto.crash-test.plist"), "crash test");
    EXPECT_FALSE(QFileInfo::exists(old + "com.quorvel.brevanto.plist"));
    EXPECT_FALSE(QFileInfo::exists(old + "com.quorvel.brevanto.crash-test.plist"));

    EXPECT_EQ(contents(now + "/com.quorvel.brevanto.selftest.plist"), "newer");
    EXPECT_EQ(contents(old + "com.quorvel.brevanto.selftest.plist"), "older");
    for (const char* stays : {"com.apple.symbolichotkeys.plist", "com.quorvel.brevantoX.plist",
                              "com.quorvel.brevanto.plist.lock", "com.quorvel.brevanto.linked.plist"}) {
        EXPECT_TRUE(QFileInfo::exists(old + stays)) << stays;
        EXPECT_FALSE(QFileInfo::exists(now + "/" + stays)) << stays;
    }
    EXPECT_EQ(contents(home.path() + "/elsewhere.plist"), "linked");

    // Once: a file put back at the old place later stays there.
    home.write("Library/Preferences/com.quorvel.brevanto.plist", "put back");
    EXPECT_EQ(Paths::preferences(), now);
    EXPECT_EQ(contents(old + "com.quorvel.brevanto.plist"), "put back");
    EXPECT_EQ(contents(now + "/com.quorvel.brevanto.plist"), standard);
}

TEST(Paths, AcrossFileSystemsTheOldPreferencesAreCopiedWholeThenRemoved) {
    TestHome home;
    QTemporaryDir elsewhere("/dev/shm/brevanto-paths-XXXXXX");
    struct stat here {
    }, there{};
    if (!elsewhere.isValid() || ::stat(QFile::encodeName(home.path()).constData(), &here) != 0
        || ::stat(QFile::encodeName(elsewhere.path()).constData(), &there) != 0 || here.st_dev == there.st_dev)
        GTEST_SKIP() << "needs /dev/shm on a file system of its own";
    ASSERT_TRUE(QFile::link(elsewhere.path(), home.path() + "/.config"));
    QByteArray bytes(70000, 'x');
    bytes[0] = '\0';
    home.write("Library/Preferences/com.quorvel.brevanto.plist", bytes);

    EXPECT_EQ(contents(Paths::preferences() + "/com.quorvel.brevanto.plist"), bytes);
    EXPECT_FALSE(QFileInfo::exists(home.path() + "/Library/Preferences/com.quorvel.brevanto.plist"));
    EXPECT_EQ(QDir(elsewhere.path() + "/Brevanto").entryList(QDir::Files | QDir::Hidden),
              QStringList{"com.quorvel.brevanto.plist"});
}

TEST(Paths, PlainComponents) {
    for (const char* name : {"Default", "Profile 1", "a..b", ".hidden"})
        EXPECT_TRUE(isPlainComponent(QString(name))) << name;
    for (const char* name : {"", ".", "..", "a/b", "/etc", "../x"})
        EXPECT_FALSE(isPlainComponent(QString(name))) << name;
}
