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
    EXPECT_EQ(Crash::leftovers().reopen, QStringList({"https://b.example/new?x=1", "https://c.example/newer"}));
    EXPECT_FALSE(QFileInfo::exists(Crash::pendingFile()));
    EXPECT_EQ(Crash::leftovers(), Crash::Leftovers());
    EXPECT_FALSE(QFileInfo::exists(Crash::pendingFile()));
}

TEST(Journal, AStartReopensAHandfulOffersTheRestAndDropsFutureDates) {
    const auto lines = [](int count, double from) {
        QByteArray text;
        for (int i = 0; i < count; ++i)
            text += QByteArray::number(from + i * 0.01, 'f', 2) + " https://a.example/" + QByteArray::number(i) + '\n';
        return text;
    };
    const auto links = [](int first, int count) {
        QStringList list;
        for (int i = first; i < first + count; ++i)
            list << "https://a.example/" + QString::number(i);
        return list;
    };
    const struct {
        const char* name;
        QByteArray journal;
        QStringList reopen;
        QStringList offer;
    } cases[] = {
        {"300 links dated in the future", lines(300, now + 3600), {}, {}},
        {"one link a second ahead", lines(1, now + 1), {}, {}},
        {"three recent links", lines(3, now - 10), links(0, 3), {}},
        {"300 recent links", lines(300, now - 10), links(0, Crash::leftoversReopened),
         links(Crash::leftoversReopened, 300 - Crash::leftoversReopened)},
    };
    for (const auto& c : cases) {
        TestHome home;
        home.write(".cache/Brevanto/pending-links", c.journal);
        FixedClock clock(now);
        const Crash::Leftovers found = Crash::leftovers();
        EXPECT_EQ(found.reopen, c.reopen) << c.name;
        EXPECT_EQ(found.offer, c.offer) << c.name;
        EXPECT_FALSE(QFileInfo::exists(Crash::pendingFile())) << c.name;
    }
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
