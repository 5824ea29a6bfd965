/*
 * Starts the real program in its crash-test mode, several times over one home, and checks that a
 * crash is logged and then reported once. Each run is a process of its own under a user without an
 * account, so what one run knows of the last can only come from files in that home. The home must
 * therefore be handed to that user before the first run, which takes root.
 */
#include "Brevanto/Entry.h"
#include "Support/TestHome.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <csignal>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace {

struct Ended {
    bool crashed = false;
    int code = 0;   // the exit status, or the signal that ended it
    QString out;
};

// A user the user database does not know, so that the crash test runs as someone else; the
// program finds the preferences through HOME, which names the test's home.
uid_t unknownUser() {
    uid_t id = 47000;
    // The same number serves as user and as group, so it must be free in both databases; it climbs
    // from 47000 until it is.
    while (::getpwuid(id) || ::getgrgid(id))
        ++id;
    return id;
}

void giveTo(const QString& folder, uid_t user) {
    ::chown(QFile::encodeName(folder).constData(), user, user);
    // The iterator lists what is inside the folder, not the folder itself, which is why that is
    // changed separately. lchown changes a link and not what it points to.
    QDirIterator entries(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (entries.hasNext())
        ::lchown(QFile::encodeName(entries.next()).constData(), user, user);
}

Ended runAs(uid_t user, const TestHome& home, const QStringList& arguments) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", home.path());
    environment.insert("XDG_CACHE_HOME", home.path() + "/.cache");
    environment.insert("TMPDIR", home.path());
    environment.insert("BV_LOGS", home.path() + "/logs");
    QProcess process;
    process.setProcessEnvironment(environment);
    // Runs in the child before the program starts. The groups go first and the user last, because
    // after setuid the process may no longer change its groups. If a step fails the child leaves
    // with 120 and the program is never run as root.
    process.setChildProcessModifier([user] {
        if (::setgroups(0, nullptr) != 0 || ::setgid(user) != 0 || ::setuid(user) != 0)
            ::_exit(120);
    });
    process.start(BREVANTO_EXECUTABLE, arguments);
    EXPECT_TRUE(process.waitForFinished(60000));
    return {process.exitStatus() == QProcess::CrashExit, process.exitCode(),
            QString::fromUtf8(process.readAllStandardOutput())};
}

}

TEST(CrashTestMode, ACrashIsReportedByTheNextRunOnly) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "runs the program as a user unknown to the user database, which needs root";
    TestHome home;
    const uid_t user = unknownUser();
    giveTo(home.path(), user);
    const QStringList noCrash{"--crash-test", QString::fromLatin1(Entry::noCrashFlag)};

    const Ended first = runAs(user, home, noCrash);
    EXPECT_FALSE(first.crashed);
    EXPECT_EQ(first.code, 0);
    EXPECT_EQ(first.out, "last run didn't crash\n");

    const Ended crash = runAs(user, home, {"--crash-test"});
    EXPECT_TRUE(crash.crashed);
    EXPECT_EQ(crash.code, SIGILL);
    EXPECT_EQ(crash.out, "last run didn't crash\n");
    QFile log(home.path() + "/logs/crash.log");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    static const QRegularExpression record("^Brevanto \\S+ \\(com\\.quorvel\\.brevanto\\.crash-test\\), pid \\d+, "
                                           "started [^,]+Z, stopped by signal 4 at \\d+:\\n(.+\\n)+\\n$");
    EXPECT_TRUE(record.match(text).hasMatch()) << text.toStdString();

    // The order of the runs is the test: this one reports the crash, and the next must not repeat
    // it.
    EXPECT_EQ(runAs(user, home, noCrash).out, "last run crashed\n");
    EXPECT_EQ(runAs(user, home, noCrash).out, "last run didn't crash\n");
    // Its own record of its last start, in the home it was given.
    EXPECT_TRUE(QFileInfo::exists(home.path() + "/.config/Brevanto/com.quorvel.brevanto.crash-test.plist"));
}
