/*
 * Checks the file helpers that make private folders and copies and read regular files, then where
 * the home folder comes from and how the clock can be fixed. Most file tests make a private
 * folder, copy into it and look at modes and contents on disk. Environment variables and the
 * testing hooks are shared by the whole process, so the order of setting, reading and restoring
 * them matters.
 */
#include "Platform/Clock.h"
#include "Platform/Files.h"
#include "Platform/PrivateFiles.h"
#include "Platform/UserDatabase.h"
#include "Platform/UserHome.h"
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

// stat follows links, so this is the mode of the target. Only the nine permission bits are kept.
// On failure the check reports it and the zeroed struct gives 0.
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
    // A second call must make a folder of its own and not hand out the first again.
    EXPECT_NE(Files::makePrivateFolder(), folder);

    const QString source = home.write("Cookies", QByteArray(3 << 20, 'c'));
    // The source is readable by others, so 0600 on the copy shows that its mode is not taken over.
    QFile::setPermissions(source, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    const QString copy = *folder + "/Cookies";
    ASSERT_TRUE(Files::copyPrivately(source, copy));
    EXPECT_EQ(modeOf(copy), 0600);
    QFile copied(copy);
    ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
    EXPECT_EQ(copied.readAll(), QByteArray(3 << 20, 'c'));

    // An existing target, a link included, is never written through.
    EXPECT_FALSE(Files::copyPrivately(source, copy));
    // The link dangles. Creating a file through it would make "elsewhere" appear, which is checked
    // below.
    ASSERT_TRUE(QFile::link(home.path() + "/elsewhere", *folder + "/link"));
    EXPECT_FALSE(Files::copyPrivately(source, *folder + "/link"));
    EXPECT_FALSE(QFile::exists(home.path() + "/elsewhere"));
    EXPECT_FALSE(Files::copyPrivately(home.path() + "/missing", *folder + "/x"));

    Files::removeFolder(*folder);
    EXPECT_FALSE(QDir(*folder).exists());
}

TEST(Files, OnlyRegularFilesAreReadOrCopiedAndNeverWaitedFor) {
    TestHome home;
    const QString plain = home.write("plain", "bytes");
    const QString pipe = home.path() + "/pipe";
    // Opening a pipe for reading normally waits for a writer, and none ever comes here, so a plain
    // open would hang the test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString zero = home.path() + "/zero";
    // /dev/zero never ends. Following the link is allowed in one of the reads, but the target is a
    // device and has to be refused there too.
    ASSERT_TRUE(QFile::link("/dev/zero", zero));
    const QString linked = home.path() + "/linked";
    ASSERT_TRUE(QFile::link(plain, linked));
    const auto folder = Files::makePrivateFolder();
    ASSERT_TRUE(folder);

    const struct {
        QString path;
        bool followed;     // read when links are followed
        bool unfollowed;   // read (and copied) when they are not
    } cases[] = {
        {plain, true, true},   {pipe, false, false},        {zero, false, false},
        {linked, true, false}, {home.path(), false, false}, {home.path() + "/missing", false, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        EXPECT_EQ(Files::readRegular(c.path, 1 << 20, true).has_value(), c.followed) << c.path.toStdString();
        EXPECT_EQ(Files::readRegular(c.path, 1 << 20, false).has_value(), c.unfollowed) << c.path.toStdString();
        // Each case gets its own target, because an existing one would be refused whatever the
        // source is.
        const QString copy = *folder + "/copy" + QString::number(n++);
        EXPECT_EQ(Files::copyPrivately(c.path, copy), c.unfollowed) << c.path.toStdString();
        EXPECT_EQ(QFile::exists(copy), c.unfollowed) << c.path.toStdString();
    }

    // The cap counts the file's own size; a small file read under a vast cap takes only its bytes.
    EXPECT_EQ(Files::readRegular(plain, 5, true), QByteArray("bytes"));
    // "bytes" is five bytes long: a cap of 5 still reads it, a cap of 4 gives nothing instead of
    // the first four.
    EXPECT_FALSE(Files::readRegular(plain, 4, true));
    // Setting aside 2^50 bytes up front would fail, so the buffer has to follow the file and not
    // the cap.
    EXPECT_EQ(Files::readRegular(plain, qint64(1) << 50, true), QByteArray("bytes"));
    EXPECT_FALSE(Files::copyPrivately(plain, *folder + "/capped", 4));
    EXPECT_FALSE(QFile::exists(*folder + "/capped"));
    Files::removeFolder(*folder);
}

TEST(Files, RefusalSeamStopsTheNamedSourcesOnly) {
    TestHome home;
    const QString a = home.write("a", "1");
    const QString b = home.write("b", "2");
    // Returning true refuses the copy. The hook is given the source path, so b still goes through.
    Files::setCopyRefusalForTesting([&](const QString& source) { return source == a; });
    const auto folder = Files::makePrivateFolder();
    EXPECT_FALSE(Files::copyPrivately(a, *folder + "/a"));
    EXPECT_TRUE(Files::copyPrivately(b, *folder + "/b"));
}

TEST(Files, WithoutATestBaseCopiesGoIntoTheRuntimeFolderOrNowhere) {
    TestHome home;
    QTemporaryDir runtime;
    // With no test base, privateBase has to turn to the runtime folder set on the next line.
    Files::setPrivateBaseForTesting(std::nullopt);
    PrivateFiles::setRuntimeFolderForTesting(runtime.path());
    // The destructor also runs when an ASSERT returns early. It is declared after runtime, so the
    // override ends before that folder is deleted.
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
    // Only the folder made before the chmod is there, so the refused call left nothing behind.
    EXPECT_EQ(QDir(runtime.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{QFileInfo(*folder).fileName()});
}

TEST(UserDatabase, HomeComesFromTheUserDatabaseNotTheEnvironment) {
    const QByteArray saved = qgetenv("HOME");
    qputenv("HOME", "/somewhere/else");
    const QString home = UserDatabase::homeOfRealUser();
    // HOME is put back before the first ASSERT, which could otherwise leave the test with the
    // false value still set.
    qputenv("HOME", saved);
    // getpwuid returns storage that a later lookup may overwrite, so it is called after
    // homeOfRealUser and its entry is used at once.
    const struct passwd* entry = ::getpwuid(::getuid());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(home, QFile::decodeName(entry->pw_dir));
}

TEST(UserHome, HomeWhenItIsAbsoluteElseTheUserDatabase) {
    const QByteArray saved = qgetenv("HOME");
    const QString database = UserDatabase::homeOfRealUser();
    ASSERT_FALSE(database.isEmpty());
    const struct {
        const char* home;   // nothing: not set
        QString folder;
    } cases[] = {
        {"/some/where/", "/some/where"},
        {"relative/home", database},
        {"", database},
        {nullptr, database},
    };
    for (const auto& c : cases) {
        // An empty HOME and an unset one are separate cases, though both fall back to the
        // database.
        if (c.home)
            qputenv("HOME", c.home);
        else
            qunsetenv("HOME");
        EXPECT_EQ(UserHome::folder(), c.folder) << (c.home ? c.home : "(not set)");
    }
    qputenv("HOME", saved);
}

TEST(Clock, SeamFixesNowAndZone) {
    Clock::setForTesting([] { return 1.7e9; }, [](double) { return 3600.0; });
    EXPECT_EQ(Clock::now(), 1.7e9);
    EXPECT_EQ(Clock::zoneOffset(0), 3600.0);
    // Called without arguments, it brings back the real clock. That is already past 1.7e9, so the
    // strict comparison fails if the fixed time is still in use.
    Clock::setForTesting();
    EXPECT_GT(Clock::now(), 1.7e9);
}
