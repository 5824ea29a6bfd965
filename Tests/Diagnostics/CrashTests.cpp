#include "Diagnostics/Crash.h"
#include "Diagnostics/Timing.h"
#include "Platform/UserDefaults.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>

namespace {

const QString application = "com.quorvel.brevanto";

int modeOf(const QString& path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return int(info.st_mode & 07777);
}
const QString crashTest = "com.quorvel.brevanto.crash-test";

// Every start runs in a child process of its own, as each run of the program does: the handlers
// then belong to that child, and the test process keeps its own.
class CrashLog : public ::testing::Test {
protected:
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "fast");
        ASSERT_TRUE(dir.isValid());
        Crash::setFolderForTesting(dir.path() + "/Logs");
    }

    QString preferences() const { return dir.path() + "/Preferences"; }

    // A start that ends normally; its exit status carries what install said.
    void expectStart(const QString& role, bool crashed) {
        EXPECT_EXIT(
            {
                UserDefaults defaults(role, preferences());
                std::_Exit(Crash::install(defaults) ? 10 : 11);
            },
            ::testing::ExitedWithCode(crashed ? 10 : 11), "")
            << role.toStdString();
    }

    // A start that ends through an illegal instruction.
    void crashOnce(const QString& role) {
        EXPECT_EXIT(
            {
                UserDefaults defaults(role, preferences());
                Crash::install(defaults);
                std::raise(SIGILL);
            },
            ::testing::KilledBySignal(SIGILL), "");
    }

    QByteArray logText() const {
        QFile file(Crash::log());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir dir;
};

}

TEST_F(CrashLog, FirstStartCreatesAnEmptyLogAndReportsNoCrash) {
    expectStart(application, false);
    EXPECT_TRUE(QFileInfo::exists(Crash::log()));
    EXPECT_EQ(QFileInfo(Crash::log()).size(), 0);
    // A start after a run that ended normally finds nothing either.
    expectStart(application, false);
    EXPECT_EQ(QFileInfo(Crash::log()).size(), 0);
}

TEST_F(CrashLog, ASignalLeavesARecordThatTheNextStartReportsOnce) {
    expectStart(application, false);
    crashOnce(application);

    const QString text = QString::fromUtf8(logText());
    static const QRegularExpression record(
        "^Brevanto \\S+ \\(com\\.quorvel\\.brevanto\\), pid \\d+, started "
        "\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ, stopped by signal 4 at \\d{10}:\\n(.+\\n)+\\n$");
    EXPECT_TRUE(record.match(text).hasMatch()) << text.toStdString();

    expectStart(application, true);
    expectStart(application, false);
}

TEST_F(CrashLog, OnlyARecordOfTheSameRoleCounts) {
    expectStart(application, false);
    expectStart(crashTest, false);
    crashOnce(crashTest);
    // The application's last run ended normally, whatever the crash test did since.
    expectStart(application, false);
    expectStart(crashTest, true);

    crashOnce(application);
    expectStart(crashTest, false);
    expectStart(application, true);
}

TEST_F(CrashLog, ALogLargerThanTheLimitIsDeletedAtStart) {
    const struct {
        qint64 size;
        bool kept;
    } cases[] = {{Crash::maximumLogSize, true}, {Crash::maximumLogSize + 1, false}};
    for (const auto& c : cases) {
        QFile::remove(Crash::log());
        crashOnce(application);
        QFile file(Crash::log());
        ASSERT_TRUE(file.open(QIODevice::Append));
        ASSERT_LT(file.size(), c.size);
        file.write(QByteArray(c.size - file.size(), 'x'));
        file.close();
        ASSERT_EQ(QFileInfo(Crash::log()).size(), c.size);

        // A deleted log takes the record with it: the crash is no longer reported.
        expectStart(application, c.kept);
        EXPECT_EQ(QFileInfo(Crash::log()).size(), c.kept ? c.size : 0) << c.size;
    }
}

TEST_F(CrashLog, AnUncaughtExceptionLeavesItsTypeAndTextThenTheAbort) {
    EXPECT_EXIT(
        {
            UserDefaults defaults(application, preferences());
            Crash::install(defaults);
            // Nothing catches an exception that leaves a thread's function.
            std::thread([] { throw std::runtime_error("the disk is full"); }).join();
        },
        ::testing::KilledBySignal(SIGABRT), "");

    const QString text = QString::fromUtf8(logText());
    static const QRegularExpression records(
        "^Brevanto \\S+ \\(com\\.quorvel\\.brevanto\\), pid (\\d+), [^\\n]*, stopped by an exception: "
        "std::runtime_error: the disk is full\\n(.+\\n)+\\n"
        "Brevanto \\S+ \\(com\\.quorvel\\.brevanto\\), pid \\1, [^\\n]*, stopped by signal 6 at \\d+:\\n(.+\\n)+\\n$");
    EXPECT_TRUE(records.match(text).hasMatch()) << text.toStdString();
    expectStart(application, true);
}

TEST_F(CrashLog, AStackOverflowIsRecorded) {
    EXPECT_EXIT(
        {
            UserDefaults defaults(application, preferences());
            Crash::install(defaults);
            // The handler cannot run on the exhausted stack; it has one of its own.
            volatile int depth = 0;
            std::function<void()> deeper = [&] {
                volatile char frame[4096];
                depth = depth + 1;
                frame[0] = char(depth);
                deeper();
                frame[1] = frame[0];
            };
            deeper();
        },
        ::testing::KilledBySignal(SIGSEGV), "");
    EXPECT_TRUE(logText().contains("stopped by signal 11 at ")) << logText().toStdString();
}

TEST_F(CrashLog, TheLogsAreTheUsersAloneAndNoLinkIsFollowed) {
    Timing::setForTesting(true, 0);
    const QString folder = Crash::folder();
    const QString timing = Timing::log();

    // Made afresh: the folder 0700, both logs 0600.
    expectStart(application, false);
    Timing::line("order: Settings shown");
    EXPECT_EQ(modeOf(folder), 0700);
    EXPECT_EQ(modeOf(Crash::log()), 0600);
    EXPECT_EQ(modeOf(timing), 0600);

    // Logs an earlier version left open to all are closed, and so is their folder.
    for (const QString& path : {folder, Crash::log(), timing})
        ::chmod(QFile::encodeName(path).constData(), path == folder ? 0755 : 0644);
    expectStart(application, false);
    Timing::line("order: Settings shown");
    EXPECT_EQ(modeOf(folder), 0700);
    EXPECT_EQ(modeOf(Crash::log()), 0600);
    EXPECT_EQ(modeOf(timing), 0600);

    // A link planted at a log's path stays as it is, and nothing is written where it points: not
    // at start, not by a crash, not by the timing log; a target past the size limit is not removed.
    const QString elsewhere = dir.path() + "/elsewhere";
    const QByteArray untouched(Crash::maximumLogSize + 1, 'u');
    {
        QFile target(elsewhere);
        ASSERT_TRUE(target.open(QIODevice::WriteOnly));
        target.write(untouched);
    }
    ::chmod(QFile::encodeName(elsewhere).constData(), 0640);
    for (const QString& path : {Crash::log(), timing}) {
        QFile::remove(path);
        ASSERT_TRUE(QFile::link(elsewhere, path));
    }
    expectStart(application, false);
    crashOnce(application);
    Timing::line("order: Settings shown");
    for (const QString& path : {Crash::log(), timing})
        EXPECT_EQ(QFileInfo(path).symLinkTarget(), elsewhere) << path.toStdString();
    QFile target(elsewhere);
    ASSERT_TRUE(target.open(QIODevice::ReadOnly));
    EXPECT_TRUE(target.readAll() == untouched);
    EXPECT_EQ(modeOf(elsewhere), 0640);
    Timing::setForTesting();
}
