/*
 * Runs the program with --simulate --browsers in separate processes and checks the simulated world
 * they make on disk. One test starts runs in pairs in the same home, so that they compete for one
 * world. The other runs the program as two different users who share a temporary folder, and
 * checks where each world lies and who owns it. Both install the seed lists first, then build an
 * environment with inside(), start with started() and collect the result with finished().
 */
#include "Base/Paths.h"
#include "Simulation/PopularSites.h"
#include "Support/TestHome.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <grp.h>
#include <memory>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int generousWait = 180000;   // ms: a world is made in seconds, even under the sanitizers

// What another run says when it gave up waiting for the world.
const QString beingMade = "Another run is making the simulated world in ";

// The status stays -1 for a run that crashed, which keeps it apart from the exit codes 0 and 1
// that the tests accept.
struct Finished {
    int status = -1;
    QString out;
    QString err;
};

// Starts the program with --simulate --browsers, as a user would from a shell.
std::unique_ptr<QProcess> started(const QProcessEnvironment& environment,
                                  const std::function<void()>& asUser = nullptr) {
    // The process is returned while still running, so two can overlap. The modifier has to be set
    // before start(), as it runs in the child between fork and exec.
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(environment);
    if (asUser)
        process->setChildProcessModifier(asUser);
    process->start(BREVANTO_EXECUTABLE, {"--simulate", "--browsers"});
    return process;
}

Finished finished(QProcess& process) {
    EXPECT_TRUE(process.waitForFinished(generousWait));
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

// The runtime folder of the surrounding session is inherited as it is; a caller that must not use
// it has to remove XDG_RUNTIME_DIR itself.
QProcessEnvironment inside(const QString& home, const QString& temporary) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", home);
    environment.insert("XDG_CACHE_HOME", home + "/.cache");
    environment.insert("TMPDIR", temporary);
    return environment;
}

// Ids no one in the user database has, for running the program as other users.
std::array<uid_t, 2> unknownUsers() {
    std::array<uid_t, 2> ids{};
    uid_t id = 47100;
    for (uid_t& each : ids) {
        // Group ids are checked too, because the same number serves as user and group. The step
        // after each find keeps the two apart: with 47100 taken and the next two free, the result
        // is 47101 and 47102.
        while (::getpwuid(id) || ::getgrgid(id))
            ++id;
        each = id++;
    }
    return ids;
}

void giveTo(const QString& folder, uid_t user) {
    ::chown(QFile::encodeName(folder).constData(), user, user);
    // The iterator doesn't return the folder itself, hence the separate chown before it. Hidden
    // entries are included so that .cache changes hands, and lchown changes a link rather than
    // what it points to.
    QDirIterator entries(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (entries.hasNext())
        ::lchown(QFile::encodeName(entries.next()).constData(), user, user);
}

}

TEST(SimulatedWorld, RunsStartedTogetherShareOneWorld) {
    TestHome home;
    Simulation::installSeedLists(QStringLiteral(BREVANTO_SEEDS));
    const QProcessEnvironment environment = inside(home.path(), home.path());
    for (int pair = 0; pair < 8; ++pair) {
        // Both are started before either is waited for, or they would never overlap. The first
        // pair finds no world yet, while later pairs meet what earlier ones left.
        const auto first = started(environment);
        const auto second = started(environment);
        for (QProcess* process : {first.get(), second.get()}) {
            const Finished result = finished(*process);
            if (result.status == 0) {
                // The leading line break ties the match to a whole line, so "13 browsers, 7
                // profiles" would not pass.
                EXPECT_TRUE(result.out.endsWith("\n3 browsers, 7 profiles\n")) << pair << result.out.toStdString();
            } else {
                EXPECT_EQ(result.status, 1) << pair;
                EXPECT_TRUE(result.err.startsWith(beingMade)) << pair << result.err.toStdString();
            }
        }
    }
    // Nothing was left that a later run refuses.
    QProcess after;
    after.setProcessEnvironment(environment);
    after.start(BREVANTO_EXECUTABLE, {"--simulate", "--browsers"});
    // No other run is active now, so giving up with status 1 is no longer accepted.
    const Finished result = finished(after);
    EXPECT_EQ(result.status, 0) << result.err.toStdString();
    EXPECT_TRUE(result.out.endsWith("\n3 browsers, 7 profiles\n")) << result.out.toStdString();
}

TEST(SimulatedWorld, EachUserHasAWorldOfTheirOwn) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "runs the program as two other users, which needs root";
    TestHome home;
    Simulation::installSeedLists(QStringLiteral(BREVANTO_SEEDS));
    // One temporary folder for both, as /tmp is; each user's own home holds the cached lists.
    ASSERT_EQ(::chmod(QFile::encodeName(home.path()).constData(), 0755), 0);
    const QString temporary = home.makeFolder("tmp");
    // The sticky bit lets everyone create entries here but keeps users from removing or renaming
    // those of others. The mode is set by chmod because the umask doesn't limit it.
    ASSERT_EQ(::chmod(QFile::encodeName(temporary).constData(), 01777), 0);
    const std::array<uid_t, 2> users = unknownUsers();
    // Each user's name in the shared folder was taken first by the other user.
    for (int at = 0; at < 2; ++at) {
        const QString taken = home.makeFolder("tmp/Brevanto-simulation-" + QString::number(users[at]));
        // With users 47100 and 47101, the folder ending in 47100 belongs to 47101 and the other
        // way round, so neither can use the name meant for them.
        giveTo(taken, users[1 - at]);
    }
    for (const uid_t user : users) {
        const QString own = home.makeFolder("user" + QString::number(user));
        const QString cache = own + "/.cache/Brevanto";
        QDir().mkpath(cache);
        for (const QString& name : QDir(Paths::cache()).entryList(QDir::Files))
            ASSERT_TRUE(QFile::copy(Paths::cache() + u'/' + name, cache + u'/' + name));
        // Root made the home and the copied lists, so ownership is handed over after the last
        // copy; otherwise the user couldn't write there.
        giveTo(own, user);
        QProcessEnvironment environment = inside(own, temporary);
        // Without a session's runtime folder, each user's stand-in in their own state folder.
        environment.remove("XDG_RUNTIME_DIR");
        environment.insert("XDG_STATE_HOME", own + "/.local/state");
        // The user id is dropped last, since changing groups needs the root rights it gives up. A
        // failure ends the child with 120, so the program never runs as root by mistake.
        const auto process = started(environment, [user] {
            if (::setgroups(0, nullptr) != 0 || ::setgid(user) != 0 || ::setuid(user) != 0)
                ::_exit(120);
        });
        const Finished result = finished(*process);
        EXPECT_EQ(result.status, 0) << user << result.err.toStdString();
        const QString world = own + "/.local/state/Brevanto/runtime/Brevanto-simulation-" + QString::number(user);
        EXPECT_TRUE(result.err.startsWith("Simulated browser data in " + world + "\n")) << result.err.toStdString();
        struct stat info {};
        // lstat looks at the entry itself, so a link to a suitable folder would not pass for the
        // world. The mask below drops the file type but keeps the setuid, setgid and sticky bits,
        // which must be clear.
        ASSERT_EQ(::lstat(QFile::encodeName(world).constData(), &info), 0);
        EXPECT_EQ(info.st_uid, user);
        EXPECT_EQ(info.st_mode & 07777, 0700u);
    }
}
