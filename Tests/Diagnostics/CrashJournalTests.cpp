#include "Diagnostics/Crash.h"
#include "Support/FixedClock.h"
#include "Support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

constexpr double now = 1800000000;

QByteArray journal() {
    QFile file(Crash::pendingFile());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void receive(const QString& link, double at) {
    FixedClock clock(at);
    Crash::linkReceived(link);
}

mode_t modeOf(const QString& path) {
    struct stat info {};
    ::lstat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 07777;
}

}

TEST(Journal, LeftoversAreTheLinksYoungerThanTwoMinutes) {
    TestHome home;
    receive("https://a.example/old", now - 120);
    receive("https://b.example/new?x=1", now - 119.9);
    receive("https://c.example/newer", now - 1);
    FixedClock clock(now);
    EXPECT_EQ(Crash::leftovers(), QStringList({"https://b.example/new?x=1", "https://c.example/newer"}));
    EXPECT_FALSE(QFileInfo::exists(Crash::pendingFile()));
    EXPECT_TRUE(Crash::leftovers().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(Crash::pendingFile()));
}

TEST(Journal, ARepeatedLinkIsHeldTwiceAndHandledEarliestFirst) {
    TestHome home;
    receive("https://a.example/x", now);
    receive("https://b.example/", now + 0.5);
    receive("https://a.example/x", now + 1.25);
    EXPECT_EQ(journal(),
              "1800000000 https://a.example/x\n1800000000.5 https://b.example/\n"
              "1800000001.25 https://a.example/x");

    FixedClock clock(now + 2);
    Crash::linkHandled("https://a.example/x");
    EXPECT_EQ(journal(), "1800000000.5 https://b.example/\n1800000001.25 https://a.example/x");
    // Exact text only.
    Crash::linkHandled("https://B.example/");
    Crash::linkHandled("https://a.example/x");
    EXPECT_EQ(journal(), "1800000000.5 https://b.example/");
    Crash::linkHandled("https://b.example/");
    EXPECT_FALSE(QFileInfo::exists(Crash::pendingFile()));
}

TEST(Journal, UnreadableLinesAreDroppedAtTheNextWrite) {
    TestHome home;
    home.write(".cache/Brevanto/pending-links",
               "no-space-here\n"
               "soon https://a.example/\n"
               "inf https://forever.example/\n"
               "1800000000.25 \n"
               "\n"
               "   1800000000 https://kept.example/a b\n");
    FixedClock clock(now + 10);
    Crash::linkHandled("https://nothing.example/");
    EXPECT_EQ(journal(), "1800000000 https://kept.example/a b");
}

TEST(Journal, NeverHoldsASignInLinkOrALineBreak) {
    TestHome home;
    receive("https://a.example/auth/verify?token=" + QString(24, 'k'), now);
    receive("https://a.example/x\n1800000000 https://evil.example/", now);
    EXPECT_FALSE(QFileInfo::exists(Crash::pendingFile()));
}

TEST(Journal, IsTheUsersAlone) {
    TestHome home;
    // The list downloads make the caches folder with the default mode.
    ASSERT_TRUE(QDir().mkpath(home.cache()));
    ASSERT_EQ(::chmod(QFile::encodeName(home.cache()).constData(), 0755), 0);
    receive("https://a.example/", now);
    EXPECT_EQ(journal(), "1800000000 https://a.example/");
    EXPECT_EQ(modeOf(Crash::pendingFile()), 0600u);
    EXPECT_EQ(modeOf(home.cache()), 0700u);
}

TEST(Journal, IsNeverWrittenThroughALink) {
    TestHome home;
    QTemporaryDir elsewhere;
    ASSERT_TRUE(QDir().mkpath(home.path() + "/.cache"));
    ASSERT_TRUE(QFile::link(elsewhere.path(), home.cache()));
    receive("https://a.example/", now);
    EXPECT_TRUE(QDir(elsewhere.path()).isEmpty());
}
