#include "Diagnostics/Crash.h"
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
#include <thread>

namespace {

const QString application = "com.quorvel.brevanto";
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
