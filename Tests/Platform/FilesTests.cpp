#include "Platform/Clock.h"
#include "Platform/Files.h"
#include "Platform/PrivateFiles.h"
#include "Platform/UserDatabase.h"
#include "Support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int modeOf(const QString& path) {
    struct stat info {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    return int(info.st_mode & 0777);
}

}

TEST(Files, PrivateFoldersAndCopiesAreTheOwnersAlone) {
    TestHome home;
    const auto folder = Files::makePrivateFolder();
    ASSERT_TRUE(folder);
    EXPECT_TRUE(folder->startsWith(home.privateCopies() + "/"));
    EXPECT_EQ(modeOf(*folder), 0700);
    EXPECT_NE(Files::makePrivateFolder(), folder);

    const QString source = home.write("Cookies", QByteArray(3 << 20, 'c'));
    QFile::setPermissions(source, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    const QString copy = *folder + "/Cookies";
    ASSERT_TRUE(Files::copyPrivately(source, copy));
    EXPECT_EQ(modeOf(copy), 0600);
    QFile copied(copy);
    ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
    EXPECT_EQ(copied.readAll(), QByteArray(3 << 20, 'c'));

    // An existing target, a link included, is never written through.
    EXPECT_FALSE(Files::copyPrivately(source, copy));
    ASSERT_TRUE(QFile::link(home.path() + "/elsewhere", *folder + "/link"));
    EXPECT_FALSE(Files::copyPrivately(source, *folder + "/link"));
    EXPECT_FALSE(QFile::exists(home.path() + "/elsewhere"));
    EXPECT_FALSE(Files::copyPrivately(home.path() + "/missing", *folder + "/x"));

    Files::removeFolder(*folder);
    EXPECT_FALSE(QDir(*folder).exists());
}

TEST(Files, RefusalSeamStopsTheNamedSourcesOnly) {
    TestHome home;
    const QString a = home.write("a", "1");
    const QString b = home.write("b", "2");
    Files::setCopyRefusalForTesting([&](const QString& source) { return source == a; });
    const auto folder = Files::makePrivateFolder();
    EXPECT_FALSE(Files::copyPrivately(a, *folder + "/a"));
    EXPECT_TRUE(Files::copyPrivately(b, *folder + "/b"));
}

TEST(Files, WithoutATestBaseCopiesGoIntoTheRuntimeFolderOrNowhere) {
    TestHome home;
    QTemporaryDir runtime;
    Files::setPrivateBaseForTesting(std::nullopt);
    PrivateFiles::setRuntimeFolderForTesting(runtime.path());
    struct Restore {
        ~Restore() { PrivateFiles::setRuntimeFolderForTesting(std::nullopt); }
    } restore;

    const auto folder = Files::makePrivateFolder();
    ASSERT_TRUE(folder);
    EXPECT_EQ(QFileInfo(*folder).path(), runtime.path());
    EXPECT_EQ(modeOf(*folder), 0700);

    // A runtime folder others may enter is no place for copies, and no shared place stands in.
    ::chmod(QFile::encodeName(runtime.path()).constData(), 0755);
    EXPECT_EQ(Files::privateBase(), std::nullopt);
    EXPECT_EQ(Files::makePrivateFolder(), std::nullopt);
    EXPECT_EQ(QDir(runtime.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{QFileInfo(*folder).fileName()});
}

TEST(UserDatabase, HomeComesFromTheUserDatabaseNotTheEnvironment) {
    const QByteArray saved = qgetenv("HOME");
    qputenv("HOME", "/somewhere/else");
    const QString home = UserDatabase::homeOfRealUser();
    qputenv("HOME", saved);
    const struct passwd* entry = ::getpwuid(::getuid());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(home, QFile::decodeName(entry->pw_dir));
}

TEST(Clock, SeamFixesNowAndZone) {
    Clock::setForTesting([] { return 1.7e9; }, [](double) { return 3600.0; });
    EXPECT_EQ(Clock::now(), 1.7e9);
    EXPECT_EQ(Clock::zoneOffset(0), 3600.0);
    Clock::setForTesting();
    EXPECT_GT(Clock::now(), 1.7e9);
}
