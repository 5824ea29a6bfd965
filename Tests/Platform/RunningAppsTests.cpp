/*
 * Checks RunningApps against real Linux processes, in two ways. The first tests start programs
 * from bundles and expect a bundle's identifier to be listed while its process lives and to go
 * afterwards. The later ones use the registry, a private folder with a file per application, named
 * by its pid and holding the identifier and the process's start time; a registered pid counts only
 * while that start time matches. The registry and runtime folder settings are shared by the whole
 * process and copied by fork, so they are set before a child is made and put back before a test
 * ends.
 */
#include "Platform/PrivateFiles.h"
#include "Platform/PropertyList.h"
#include "Platform/RunningApps.h"
#include "Support/TestHome.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program. posix_spawn below passes it on, so that a child
// gets the test's environment.
extern char** environ;

namespace {

// Polls with a generous deadline: a process takes a moment to start and to go.
bool becomes(const std::function<bool()>& condition) {
    QElapsedTimer timer;
    timer.start();
    // The condition is tried before the clock is looked at, so it runs at least once. With 20 ms
    // between tries, 10 seconds allow about 500 of them at most.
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
        // For /bin/sleep the argument is a number of seconds, longer than one wait in becomes(),
        // and it ends the child even if nobody stops it. The shell script ignores it.
        char* argv[] = {const_cast<char*>(argv0.constData()), const_cast<char*>("30"), nullptr};
        // After a failed spawn the pid is unspecified, so it goes back to 0, which stop() takes as
        // no child.
        if (::posix_spawn(&pid_, path.constData(), nullptr, nullptr, argv, environ) != 0)
            pid_ = 0;
    }
    ~Child() { stop(); }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return pid_; }

    // Waits for the child's end, so its pid no longer exists on return. Zeroing pid_ makes the
    // destructor's later call do nothing; kill with 0 would hit the test's own process group.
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
    // Run is the file name each case later gives its program in Contents/MacOS.
    const QVariantMap info{{"CFBundleIdentifier", identifier}, {"CFBundleExecutable", "Run"}};
    home.write(bundle + "/Contents/Info.plist", *PropertyList::serialize(info, PropertyList::Format::binary));
}

}

TEST(RunningApps, ProcessesRunFromABundleAreListedUntilTheyEnd) {
    // Named after this test process, so that a run elsewhere on the machine never interferes.
    const QString suffix = QString::number(::getpid());
    // nameByPath: argv[0] is the executable's full path, otherwise only its file name.
    const struct {
        const char* launcher;
        const char* bundle;
        bool nameByPath;
        std::function<void(const QString&)> make;
    } cases[] = {
        // The kernel runs the interpreter with the script as argv[1]; the script stays alive.
        {"script", "Tool.app", true,
         [](const QString& executable) {
             // The file is flushed and closed when this lambda returns, which has to come before
             // the spawn: Linux refuses to run a file that is open for writing.
             QFile file(executable);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.write("#!/bin/sh\nwhile :; do sleep 1; done\n");
             file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
         }},
        // The executable itself lies in the bundle; argv[0] says nothing.
        {"binary", "Sleeper.app", false,
         [](const QString& executable) { ASSERT_TRUE(QFile::copy("/bin/sleep", executable)); }},
        // The executable lies elsewhere; only argv[0] names the bundle.
        {"link", "Linked.app", true,
         [](const QString& executable) { ASSERT_TRUE(QFile::link("/bin/sleep", executable)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.launcher);
        TestHome home;
        // The folder is made first because canonicalFilePath is empty for a path that does not
        // exist. The resolved form is what bundleOfProcess is expected to return.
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

        // stop() zeroes the child's pid, so it is kept for the last check. That one needs no
        // polling, as the child has been reaped by then.
        const pid_t pid = child.pid();
        child.stop();
        EXPECT_TRUE(becomes([&] { return !RunningApps::bundleIdentifiers().contains(identifier); }));
        EXPECT_EQ(RunningApps::bundleOfProcess(pid), std::nullopt);
    }
}

TEST(RunningApps, ProcessesOutsideBundlesHaveNone) {
    // The test program itself runs outside a bundle. 1 << 40 does not fit a 32-bit pid_t; its low
    // 32 bits are 0.
    const qint64 cases[] = {::getpid(), 0, -1, qint64(1) << 40};
    for (const qint64 pid : cases)
        EXPECT_EQ(RunningApps::bundleOfProcess(pid), std::nullopt) << pid;
}

namespace {

// Points the registry at a private temporary folder for one test.
class TestRegistry {
public:
    // dir_ is built before this body runs, and QTemporaryDir opens it to its owner only, as a
    // registry has to be.
    TestRegistry() { RunningApps::setRegistryForTesting(dir_.path()); }
    ~TestRegistry() {
        // Unregisters while the registry still points at this folder; the other way round, the
        // call would apply to the default registry. dir_ is deleted after both.
        RunningApps::unregisterApplication();
        RunningApps::setRegistryForTesting(std::nullopt);
    }
    QString path() const { return dir_.path(); }
    QString entry(const QString& name) const { return dir_.path() + "/" + name; }
    // Plants an entry without registering, replacing one of that name. A failed ASSERT leaves only
    // this helper, not the calling test.
    void write(const QString& name, const QByteArray& bytes) const {
        QFile file(entry(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

private:
    QTemporaryDir dir_;
};

// A forked copy of the test that registers as an application, reports, and waits to be ended.
class RegisteredChild {
public:
    // Returns in the test only; the child stays inside. The child keeps the registry folder set
    // before the fork, and later changes in the test do not reach it. A failed pipe or fork leaves
    // pid_ at -1 and registered_ false.
    RegisteredChild(const QString& bundleID, const char* name) {
        int ready[2];
        if (::pipe2(ready, O_CLOEXEC) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::signal(SIGTERM, SIG_DFL);
            ::prctl(PR_SET_NAME, name);
            // The report is the character '1' or '0', so that it differs from the parent's initial
            // 0, which remains if the child dies without reporting.
            const char ok = RunningApps::registerApplication(bundleID) ? '1' : '0';
            (void)!::write(ready[1], &ok, 1);
            // pause returns after a handled signal, hence the loop. Leaving it would run the rest
            // of the test a second time, in the child.
            for (;;)
                ::pause();
        }
        ::close(ready[1]);
        char ok = 0;
        // The parent has closed its own write end, so a child that dies gives end of file here
        // rather than an endless wait. Only an interrupted read is repeated.
        while (pid_ > 0 && ::read(ready[0], &ok, 1) < 0 && errno == EINTR) {
        }
        ::close(ready[0]);
        registered_ = ok == '1';
    }
    ~RegisteredChild() {
        // A failed fork left -1 here, and kill with -1 would signal every process the user may
        // signal.
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    RegisteredChild(const RegisteredChild&) = delete;
    RegisteredChild& operator=(const RegisteredChild&) = delete;

    pid_t pid() const { return pid_; }
    bool registered() const { return registered_; }
    // With WNOHANG, 0 means that the child exists and has not ended.
    bool running() const { return ::waitpid(pid_, nullptr, WNOHANG) == 0; }
    // The wait status once it has ended.
    int reap() {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = 0;
        return status;
    }

private:
    pid_t pid_ = -1;
    bool registered_ = false;
};

// Field 22 of a stat line of this test or a plain copy of it, whose command name holds no space
// or parenthesis.
quint64 startTimeOf(const QString& pid) {
    QFile file("/proc/" + pid + "/stat");
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    // The split counts from 0, so field 22 is index 21. A missing field gives 0.
    return file.readAll().split(' ').value(21).toULongLong();
}

quint64 ownStartTime() {
    return startTimeOf("self");
}

// The start time of a process begun now: read while it is a zombie, then reaped.
quint64 startTimeOfANewProcess() {
    // The child leaves by _exit, which skips the exit handlers and buffered output it copied from
    // the test.
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(0);
    ::waitid(P_PID, id_t(pid), nullptr, WEXITED | WNOWAIT);
    const quint64 start = startTimeOf(QString::number(pid));
    ::waitpid(pid, nullptr, 0);
    return start;
}

// Builds the content of an entry: com.example.entry and 500 become two lines, the identifier and
// then 500, each ended by a line break.
QByteArray record(const char* bundleID, quint64 startTime) {
    return QByteArray(bundleID) + "\n" + QByteArray::number(startTime) + "\n";
}

}

TEST(RunningApps, OnlyRegisteredApplicationsOfExactlyTheIdentifierAreListed) {
    TestRegistry registry;
    const QString id = "com.example.listed";
    const QString self = QString::number(::getpid());
    EXPECT_TRUE(RunningApps::applications(id).isEmpty());

    // The command name holds spaces and ")": the start time still comes from field 22.
    RegisteredChild child(id, "a) b (c) d");
    ASSERT_TRUE(child.registered());
    EXPECT_EQ(RunningApps::applications(id), QList<qint64>{child.pid()});
    QFile file(registry.entry(QString::number(child.pid())));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The entry's second line is the start time. startTimeOf cannot confirm it, as it splits at
    // spaces and this child's name has some, so the value is bracketed: not before this process,
    // not after one begun now. Equal times pass, because clock ticks are coarse.
    const quint64 started = file.readAll().split('\n').value(1).toULongLong();
    EXPECT_GE(started, ownStartTime());
    EXPECT_LE(started, startTimeOfANewProcess());

    // A shorter, a longer and a differently cased identifier are among these: the match is exact,
    // not by prefix.
    for (const char* other :
         {"com.example.other", "com.example.liste", "com.example.listed.more", "COM.EXAMPLE.LISTED"})
        EXPECT_TRUE(RunningApps::applications(other).isEmpty()) << other;
    // Nothing about this process's executable or bundle counts: only its registration.
    EXPECT_FALSE(RunningApps::applications(id).contains(::getpid()));

    ASSERT_TRUE(RunningApps::registerApplication(id));
    struct stat info {};
    // lstat does not follow links, so this is the mode of the entry itself.
    ASSERT_EQ(::lstat(QFile::encodeName(registry.entry(self)).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    const QList<qint64> both = RunningApps::applications(id);
    // Compared as sets, so the order of the list does not matter.
    EXPECT_EQ(QSet<qint64>(both.begin(), both.end()), (QSet<qint64>{child.pid(), ::getpid()}));
    RunningApps::unregisterApplication();
    EXPECT_EQ(RunningApps::applications(id), QList<qint64>{child.pid()});

    // The identifier is one line of the record; one with a line break would put its second half
    // where the start time belongs.
    for (const QString& bad : {QString(), QString("two\nlines"), QString(2000, u'x')})
        EXPECT_FALSE(RunningApps::registerApplication(bad));
    // A refused registration leaves no file behind either.
    EXPECT_FALSE(QFile::exists(registry.entry(self)));
}

TEST(RunningApps, TerminateEndsTheApplicationAndItIsSeenGone) {
    TestRegistry registry;
    const QString id = "com.example.quits";
    RegisteredChild child(id, "quits");
    ASSERT_TRUE(child.registered());
    ASSERT_EQ(RunningApps::applications(id), QList<qint64>{child.pid()});
    EXPECT_FALSE(RunningApps::isTerminated(child.pid()));

    ASSERT_TRUE(RunningApps::terminate(child.pid()));
    // Not reaped yet, the child stays a zombie; that counts as gone.
    EXPECT_TRUE(becomes([&] { return RunningApps::isTerminated(child.pid()); }));
    EXPECT_TRUE(RunningApps::applications(id).isEmpty());
    // SIGTERM's default action gave the child no chance to remove its entry, so it was removed
    // from this side.
    EXPECT_FALSE(QFile::exists(registry.entry(QString::number(child.pid()))));
    EXPECT_FALSE(RunningApps::terminate(child.pid()));

    // reap() zeroes the child's pid, which the last check still needs.
    const pid_t pid = child.pid();
    const int status = child.reap();
    // The status tells which signal ended the child: SIGTERM, which an application can handle, not
    // SIGKILL.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    EXPECT_TRUE(RunningApps::isTerminated(pid));
}

TEST(RunningApps, OnlyRunningRegisteredApplicationsAreAskedToQuit) {
    TestRegistry registry;
    // Registered under the registry of another test, so not here: never asked.
    RunningApps::setRegistryForTesting(registry.path() + "/elsewhere");
    RegisteredChild unregistered("com.example.elsewhere", "elsewhere");
    RunningApps::setRegistryForTesting(registry.path());
    ASSERT_TRUE(unregistered.registered());

    // A file naming a live process with another start time: the number was reused.
    RegisteredChild reused("com.example.reused", "reused");
    ASSERT_TRUE(reused.registered());
    QFile entry(registry.entry(QString::number(reused.pid())));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const quint64 reusedStart = entry.readAll().split('\n').value(1).toULongLong();
    // One tick off is enough: for a process started at 500 the entry now says 501, and the pid no
    // longer stands for the registered application.
    registry.write(QString::number(reused.pid()), record("com.example.reused", reusedStart + 1));

    // kill would read 0 as the caller's process group, -1 as every process it may signal and other
    // negative numbers as a group. INT_MAX + 1 does not fit pid_t. This process is alive but not
    // registered.
    const qint64 pids[] = {unregistered.pid(),          reused.pid(),       ::getpid(), 0, -1,
                           -qint64(unregistered.pid()), qint64(INT_MAX) + 1};
    for (const qint64 pid : pids)
        EXPECT_FALSE(RunningApps::terminate(pid)) << pid;
    // Gives a signal sent by mistake time to take effect before the children are looked at.
    QThread::msleep(100);
    EXPECT_TRUE(unregistered.running());
    EXPECT_TRUE(reused.running());

    // Whether a process is gone: without a registered start time only its life counts.
    EXPECT_FALSE(RunningApps::isTerminated(unregistered.pid()));
    // The process lives, but the recorded start time is not its own, so the registered application
    // counts as gone.
    EXPECT_TRUE(RunningApps::isTerminated(reused.pid()));
    for (const qint64 pid : {qint64(0), qint64(-1), qint64(INT_MAX) + 1})
        EXPECT_TRUE(RunningApps::isTerminated(pid)) << pid;
}

TEST(RunningApps, StaleAndForeignEntriesAreNeitherListedNorTrusted) {
    // A process that has ended and been reaped.
    const pid_t dead = ::fork();
    if (dead == 0)
        ::_exit(0);
    ASSERT_GT(dead, 0);
    ::waitpid(dead, nullptr, 0);

    const QString self = QString::number(::getpid());
    const quint64 start = ownStartTime();
    const QByteArray valid = record("com.example.entry", start);
    const struct {
        const char* what;
        QString name;
        QByteArray bytes;
        // Whether this process is listed for com.example.entry.
        bool listed;
        // Whether the file is still there after the listing, which removes entries that are
        // outdated or malformed. It leaves a live process's entry for another identifier, and
        // files whose names are not plain pids.
        bool kept;
    } cases[] = {
        {"this process", self, valid, true, true},
        {"another identifier", self, record("com.example.other", start), false, true},
        {"a later start", self, record("com.example.entry", start + 1), false, false},
        {"an ended process", QString::number(dead), record("com.example.entry", start), false, false},
        {"no start time", self, "com.example.entry\n", false, false},
        {"a start time that is no number", self, "com.example.entry\n12x\n", false, false},
        {"larger than a record can be", self, valid + QByteArray(5000, '#'), false, false},
        {"a leading zero", "0" + self, valid, false, true},
        {"a sign", "+" + self, valid, false, true},
        {"a suffix", self + ".tmp", valid, false, true},
        {"a word", "notes", valid, false, true},
        {"a negative number", "-1", valid, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestRegistry registry;
        registry.write(c.name, c.bytes);
        EXPECT_EQ(RunningApps::applications("com.example.entry").contains(::getpid()), c.listed);
        EXPECT_EQ(QFile::exists(registry.entry(c.name)), c.kept);
    }
}

TEST(RunningApps, ARegistryThatIsNotPrivateIsNotUsed) {
    const QString self = QString::number(::getpid());
    // Would be accepted in a private folder, so in the two folder cases an empty list comes from
    // refusing the folder.
    const QByteArray valid = record("com.example.private", ownStartTime());
    const struct {
        const char* what;
        std::function<QString(const QString& base)> make;
    } cases[] = {
        {"a link to a private folder",
         [&](const QString& base) {
             // The mode mkdir gives depends on the umask, so chmod sets it exactly. The target is
             // private here; only the link stands against it.
             const QString target = base + "/target";
             EXPECT_TRUE(QDir().mkdir(target));
             ::chmod(QFile::encodeName(target).constData(), 0700);
             QFile file(target + "/" + self);
             EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(valid) == valid.size());
             EXPECT_TRUE(QFile::link(target, base + "/registry"));
             return base + "/registry";
         }},
        {"a folder others may read",
         [&](const QString& base) {
             const QString folder = base + "/registry";
             EXPECT_TRUE(QDir().mkdir(folder));
             ::chmod(QFile::encodeName(folder).constData(), 0755);
             QFile file(folder + "/" + self);
             EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(valid) == valid.size());
             return folder;
         }},
        {"a file",
         [&](const QString& base) {
             QFile file(base + "/registry");
             EXPECT_TRUE(file.open(QIODevice::WriteOnly));
             return base + "/registry";
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir base;
        RunningApps::setRegistryForTesting(c.make(base.path()));
        EXPECT_FALSE(RunningApps::registerApplication("com.example.private"));
        EXPECT_TRUE(RunningApps::applications("com.example.private").isEmpty());
        // If the planted entry were believed, this would end the test itself.
        EXPECT_FALSE(RunningApps::terminate(::getpid()));
        // base is deleted at the end of this round, so the registry must not go on pointing into
        // it.
        RunningApps::setRegistryForTesting(std::nullopt);
    }
}

TEST(RunningApps, TheRegistryIsMadeOfPrivateLevelsOfTheRuntimeFolder) {
    const QString id = "com.example.runtime";
    const QString self = QString::number(::getpid());
    const struct {
        const char* what;
        std::function<void(const QString& runtime)> plant;
        bool registers;
    } cases[] = {
        {"nothing there yet", [](const QString&) {}, true},
        {"the levels already there",
         [](const QString& r) {
             // mkpath's modes depend on the umask too, so both levels are made private afterwards.
             QDir().mkpath(r + "/Brevanto/applications");
             ::chmod(QFile::encodeName(r + "/Brevanto").constData(), 0700);
             ::chmod(QFile::encodeName(r + "/Brevanto/applications").constData(), 0700);
         },
         true},
        {"a level others may enter",
         [](const QString& r) {
             QDir().mkdir(r + "/Brevanto");
             ::chmod(QFile::encodeName(r + "/Brevanto").constData(), 0711);
         },
         false},
        {"a link to a private folder",
         [](const QString& r) {
             QDir().mkdir(r + "/elsewhere");
             QFile::link(r + "/elsewhere", r + "/Brevanto");
         },
         false},
        {"a file",
         [](const QString& r) {
             QDir().mkdir(r + "/Brevanto");
             QFile(r + "/Brevanto/applications").open(QIODevice::WriteOnly);
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir runtime;
        c.plant(runtime.path());
        PrivateFiles::setRuntimeFolderForTesting(runtime.path());
        // With no registry set, it is derived from the runtime folder set just before.
        RunningApps::setRegistryForTesting(std::nullopt);

        const QString registry = runtime.path() + "/Brevanto/applications";
        EXPECT_EQ(RunningApps::registerApplication(id), c.registers);
        EXPECT_EQ(RunningApps::applications(id).contains(::getpid()), c.registers);
        if (c.registers) {
            struct stat info {};
            for (const QString& level : {runtime.path() + "/Brevanto", registry}) {
                ASSERT_EQ(::lstat(QFile::encodeName(level).constData(), &info), 0);
                EXPECT_TRUE(S_ISDIR(info.st_mode) && (info.st_mode & 0777) == 0700) << qPrintable(level);
            }
            ASSERT_EQ(::lstat(QFile::encodeName(registry + "/" + self).constData(), &info), 0);
            EXPECT_EQ(info.st_mode & 0777, 0600u);
            RunningApps::unregisterApplication();
            // Hidden and system files are included, so that a leftover temporary file would show.
            EXPECT_EQ(QDir(registry).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                      QStringList());
        } else {
            // Only the link case has this folder; following the link would have made applications
            // inside its target.
            EXPECT_FALSE(QFileInfo::exists(runtime.path() + "/elsewhere/applications"));
        }
        PrivateFiles::setRuntimeFolderForTesting(std::nullopt);
    }
}
