#include "PropertyList.h"
#include "RunningApps.h"
#include "TestHome.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// Polls with a generous deadline: a process takes a moment to start and to go.
bool becomes(const std::function<bool()>& condition) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.hasExpired(10000))
            return false;
        QThread::msleep(20);
    }
    return true;
}

// A child process that is killed and reaped however the test ends.
class Child {
public:
    Child(const QString& program, const QString& name) {
        const QByteArray path = QFile::encodeName(program);
        const QByteArray argv0 = QFile::encodeName(name);
        char* argv[] = {const_cast<char*>(argv0.constData()), const_cast<char*>("30"), nullptr};
        if (::posix_spawn(&pid_, path.constData(), nullptr, nullptr, argv, environ) != 0)
            pid_ = 0;
    }
    ~Child() { stop(); }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return pid_; }

    void stop() {
        if (pid_ <= 0)
            return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = 0;
    }

private:
    pid_t pid_ = 0;
};

void writeInfo(const TestHome& home, const QString& bundle, const QString& identifier) {
    const QVariantMap info{{"CFBundleIdentifier", identifier}, {"CFBundleExecutable", "Run"}};
    home.write(bundle + "/Contents/Info.plist", *PropertyList::serialize(info, PropertyList::Format::binary));
}

}

TEST(RunningApps, ProcessesRunFromABundleAreListedUntilTheyEnd) {
    // Named after this test process, so that a run elsewhere on the machine never interferes.
    const QString suffix = QString::number(::getpid());
    // nameByPath: argv[0] is the executable's full path, otherwise only its file name.
    const struct { const char* launcher; const char* bundle; bool nameByPath; std::function<void(const QString&)> make; } cases[] = {
        // The kernel runs the interpreter with the script as argv[1]; the script stays alive.
        {"script", "Tool.app", true, [](const QString& executable) {
             QFile file(executable);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.write("#!/bin/sh\nwhile :; do sleep 1; done\n");
             file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
         }},
        // The executable itself lies in the bundle; argv[0] says nothing.
        {"binary", "Sleeper.app", false, [](const QString& executable) { ASSERT_TRUE(QFile::copy("/bin/sleep", executable)); }},
        // The executable lies elsewhere; only argv[0] names the bundle.
        {"link", "Linked.app", true, [](const QString& executable) { ASSERT_TRUE(QFile::link("/bin/sleep", executable)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.launcher);
        TestHome home;
        const QString bundle = QFileInfo(home.makeFolder(c.bundle)).canonicalFilePath();
        const QString identifier = QString("com.example.%1.%2").arg(c.launcher, suffix);
        writeInfo(home, c.bundle, identifier);
        home.makeFolder(QString(c.bundle) + "/Contents/MacOS");
        const QString executable = bundle + "/Contents/MacOS/Run";
        c.make(executable);

        Child child(executable, c.nameByPath ? executable : QString("Run"));
        ASSERT_GT(child.pid(), 0);
        EXPECT_TRUE(becomes([&] { return RunningApps::bundleIdentifiers().contains(identifier); }));
        EXPECT_EQ(RunningApps::bundleOfProcess(child.pid()), bundle);

        const pid_t pid = child.pid();
        child.stop();
        EXPECT_TRUE(becomes([&] { return !RunningApps::bundleIdentifiers().contains(identifier); }));
        EXPECT_EQ(RunningApps::bundleOfProcess(pid), std::nullopt);
    }
}

TEST(RunningApps, ProcessesOutsideBundlesHaveNone) {
    const qint64 cases[] = {::getpid(), 0, -1, qint64(1) << 40};
    for (const qint64 pid : cases)
        EXPECT_EQ(RunningApps::bundleOfProcess(pid), std::nullopt) << pid;
}
