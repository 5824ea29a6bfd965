/*
 * Checks which folders count as private to the user, how the runtime folder is chosen and
 * rechecked, and how files are replaced inside private folders. The tests plant real folders,
 * files and links in temporary directories, call PrivateFiles, then compare the result with the
 * modes and names left on disk. The runtime folder's choice is remembered across calls, so tests
 * that depend on it create a RuntimeEnvironment, which swaps the environment variables and forgets
 * the choice at both ends. Cases with another user's folder change ownership, so they need to run
 * as root.
 */
#include "Platform/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A user and group no test process runs as.
constexpr uid_t stranger = 4242;

// Uses lstat, so a link reports its own mode (0777 on Linux) and not its target's. The mask drops
// the file type but keeps the setuid, setgid and sticky bits, so an unexpected one fails the
// comparison. Returns -1 when nothing is there.
int modeOf(const QString& path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return int(info.st_mode & 07777);
}

// A link to a folder does not pass, because lstat looks at the link itself.
bool isRealFolder(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The mode is set by a separate chmod because mkdir's own mode is cut by the umask. The checks are
// EXPECT, here and in the helpers below, since gtest's ASSERT macros cannot be used in a function
// that returns a value.
QString makeFolder(const QString& path, int mode) {
    EXPECT_TRUE(QDir().mkdir(path)) << qPrintable(path);
    EXPECT_EQ(::chmod(QFile::encodeName(path).constData(), mode_t(mode)), 0);
    return path;
}

// The file is closed when the function returns, so its bytes are on disk before the caller uses
// the path.
QString makeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << qPrintable(path);
    EXPECT_EQ(file.write(bytes), bytes.size());
    return path;
}

// The target need not exist, which is how the tests make dangling links.
QString makeLink(const QString& target, const QString& path) {
    EXPECT_TRUE(QFile::link(target, path)) << qPrintable(path);
    return path;
}

// Uses lchown so that a link itself changes hands, not what it points to. Changing the owner needs
// root.
QString giveAway(const QString& path) {
    EXPECT_EQ(::lchown(QFile::encodeName(path).constData(), stranger, stranger), 0) << "tests run as root";
    return path;
}

// The marker text keeps a file that cannot be opened apart from an empty one, which one test
// expects after writing no bytes.
QByteArray contentsOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Every name in a folder, hidden ones included: where a stray temporary file would show.
QStringList namesIn(const QString& folder) {
    // QDir::System is needed for dangling links, which Qt otherwise leaves out. Sorting by name
    // lets the result be compared with a literal list.
    return QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Sets the environment the runtime folder is chosen from, and puts it back with a fresh choice.
// The home, the state folder and the temporary folder are the test's own, never the machine's.
class RuntimeEnvironment {
public:
    // The initialisers save the old values before the body overwrites them, and temp_ is created
    // while TMPDIR still has its old value. The state folder is deliberately not made here, so
    // tests can see it being created.
    RuntimeEnvironment()
        : runtime_(save("XDG_RUNTIME_DIR")),
          state_(save("XDG_STATE_HOME")),
          home_(save("HOME")),
          temporary_(save("TMPDIR")) {
        QDir().mkpath(temp_.path() + "/home");
        QDir().mkpath(temp_.path() + "/tmp");
        qputenv("HOME", QFile::encodeName(temp_.path() + "/home"));
        qputenv("XDG_STATE_HOME", QFile::encodeName(temp_.path() + "/state"));
        qputenv("TMPDIR", QFile::encodeName(temp_.path() + "/tmp"));
        // Drops a choice remembered from an earlier test, which would otherwise win over the new
        // variables.
        PrivateFiles::setRuntimeFolderForTesting(std::nullopt);
    }
    // The variables are put back before temp_ is destroyed, so they no longer name its folders
    // when these are deleted.
    ~RuntimeEnvironment() {
        restore("XDG_RUNTIME_DIR", runtime_);
        restore("XDG_STATE_HOME", state_);
        restore("HOME", home_);
        restore("TMPDIR", temporary_);
        PrivateFiles::setRuntimeFolderForTesting(std::nullopt);
    }
    RuntimeEnvironment(const RuntimeEnvironment&) = delete;
    RuntimeEnvironment& operator=(const RuntimeEnvironment&) = delete;

    // Unset when nothing is given.
    void setRuntime(std::optional<QString> value) const {
        // This changes just the variable: a runtime folder already chosen stays chosen until
        // setRuntimeFolderForTesting is called.
        if (value)
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(*value));
        else
            qunsetenv("XDG_RUNTIME_DIR");
    }
    QString base() const { return temp_.path(); }
    QString standIn() const { return temp_.path() + "/state/Brevanto/runtime"; }
    // Where the stand-in once was, in the temporary folder every user may write.
    QString sharedPlace() const { return temp_.path() + "/tmp/runtime-" + QString::number(::geteuid()); }

private:
    // qgetenv returns an empty value for both an unset and an empty variable, so the difference is
    // recorded here; otherwise restore would turn an unset variable into an empty one.
    static std::optional<QByteArray> save(const char* name) {
        return qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt;
    }
    static void restore(const char* name, const std::optional<QByteArray>& value) {
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }

    std::optional<QByteArray> runtime_;
    std::optional<QByteArray> state_;
    std::optional<QByteArray> home_;
    std::optional<QByteArray> temporary_;
    QTemporaryDir temp_;
};

}

// Any right for the group or others disqualifies a folder, while the owner's own rights may be
// fewer, as with 0500. The slash cases matter because a path such as link/ makes the system follow
// the link, which would hide that it is one.
TEST(PrivateFiles, OnlyARealFolderOfTheUsersAloneIsPrivate) {
    QTemporaryDir base;
    const QString b = base.path();
    const QString target = makeFolder(b + "/target", 0700);
    const struct {
        const char* what;
        QString path;
        bool isPrivate;
    } cases[] = {
        {"a folder only its owner may use", target, true},
        {"the same with a trailing slash", target + "/", true},
        {"a folder only its owner may read", makeFolder(b + "/read-only", 0500), true},
        {"a folder its group may read", makeFolder(b + "/group-read", 0740), false},
        {"a folder its group may enter", makeFolder(b + "/group-enter", 0710), false},
        {"a folder others may read", makeFolder(b + "/other-read", 0704), false},
        {"a folder others may enter", makeFolder(b + "/other-enter", 0701), false},
        {"a link to a private folder", makeLink(target, b + "/link"), false},
        {"that link with a trailing slash", b + "/link/", false},
        {"someone else's folder", giveAway(makeFolder(b + "/theirs", 0700)), false},
        {"a file", makeFile(b + "/file", "x"), false},
        {"nothing", b + "/missing", false},
        {"an empty path", QString(), false},
    };
    ::chmod(QFile::encodeName(b + "/file").constData(), 0600);
    // By now the plain file has mode 0600, so it is refused for its type and not its permissions.
    for (const auto& c : cases)
        EXPECT_EQ(PrivateFiles::isPrivateFolder(c.path), c.isPrivate) << c.what;
}

TEST(PrivateFiles, RuntimeFolderIsTheUsersOnlyWhenItIsPrivate) {
    const struct {
        const char* what;
        // Builds the folder and returns the value for XDG_RUNTIME_DIR. A null function leaves the
        // variable unset, while one returning an empty string sets it to nothing.
        std::function<QString(const QString& base)> runtime;
        bool used;
    } cases[] = {
        {"a private folder", [](const QString& b) { return makeFolder(b + "/run", 0700); }, true},
        {"unset", nullptr, false},
        {"empty", [](const QString&) { return QString(); }, false},
        {"a relative path to a private folder",
         [](const QString& b) {
             // The folder is private and the working folder is moved next to it, so "run" does
             // lead there; being relative is the one reason to refuse it.
             makeFolder(b + "/run", 0700);
             QDir::setCurrent(b);
             return QString("run");
         },
         false},
        {"a link to a private folder",
         [](const QString& b) { return makeLink(makeFolder(b + "/run", 0700), b + "/link"); }, false},
        {"that link with a trailing slash",
         [](const QString& b) { return makeLink(makeFolder(b + "/run", 0700), b + "/link") + "/"; }, false},
        {"a folder others may read", [](const QString& b) { return makeFolder(b + "/run", 0755); }, false},
        {"someone else's folder", [](const QString& b) { return giveAway(makeFolder(b + "/run", 0700)); }, false},
        {"nothing", [](const QString& b) { return b + "/missing"; }, false},
    };
    const QString workingFolder = QDir::currentPath();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Made anew for each case, as the choice from the previous case would otherwise be kept.
        RuntimeEnvironment environment;
        QTemporaryDir base;
        const std::optional<QString> runtime = c.runtime ? std::optional(c.runtime(base.path())) : std::nullopt;
        environment.setRuntime(runtime);
        const auto folder = PrivateFiles::runtimeFolder();
        // Restored after the call, which needs the changed working folder for the relative case,
        // and before base deletes that folder.
        QDir::setCurrent(workingFolder);
        if (c.used) {
            EXPECT_EQ(folder, runtime);
            EXPECT_FALSE(QFileInfo::exists(environment.standIn()));
        } else {
            EXPECT_EQ(folder, environment.standIn());
            EXPECT_TRUE(isRealFolder(environment.standIn()));
            EXPECT_EQ(modeOf(environment.standIn()), 0700);
        }
    }
}

TEST(PrivateFiles, AStandInThatIsNotPrivateMeansNoRuntimeFolder) {
    const struct {
        const char* what;
        std::function<void(const QString& standIn)> plant;
    } cases[] = {
        {"a folder others may read", [](const QString& s) { makeFolder(s, 0755); }},
        {"someone else's folder", [](const QString& s) { giveAway(makeFolder(s, 0700)); }},
        {"a link to a private folder", [](const QString& s) { makeLink(makeFolder(s + "-real", 0700), s); }},
        {"a link to nothing", [](const QString& s) { makeLink(s + "-through", s); }},
        {"a file", [](const QString& s) { makeFile(s, ""); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RuntimeEnvironment environment;
        environment.setRuntime(std::nullopt);
        QDir().mkpath(QFileInfo(environment.standIn()).path());
        c.plant(environment.standIn());
        EXPECT_EQ(PrivateFiles::runtimeFolder(), std::nullopt);
        // Creating a folder through the dangling link would have made this target.
        EXPECT_FALSE(QFileInfo::exists(environment.standIn() + "-through"));
    }
}

TEST(PrivateFiles, TheStandInLiesInTheUsersOwnStateFolder) {
    // Another user made the temporary folder's name first, open to all or as a link: the stand-in
    // never was there, and the runtime folder is still this user's alone.
    const struct {
        const char* what;
        std::function<void(const QString& shared)> plant;
    } cases[] = {
        {"nothing there", [](const QString&) {}},
        {"a folder of another user's, open to all",
         [](const QString& s) {
             giveAway(makeFolder(s, 0700));
             ::chmod(QFile::encodeName(s).constData(), 0777);
         }},
        {"a link of another user's", [](const QString& s) { giveAway(makeLink(s + "-elsewhere", s)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RuntimeEnvironment environment;
        environment.setRuntime(std::nullopt);
        // The constructor already made the tmp folder that holds this name, so the case can plant
        // there directly.
        c.plant(environment.sharedPlace());
        EXPECT_EQ(PrivateFiles::runtimeFolder(), environment.standIn());
        EXPECT_EQ(modeOf(environment.standIn()), 0700);
        // The folders made on the way are private too.
        EXPECT_EQ(modeOf(environment.base() + "/state"), 0700);
        EXPECT_EQ(modeOf(environment.base() + "/state/Brevanto"), 0700);
    }

    // Without $XDG_STATE_HOME, or with a relative one, the state folder is in the home.
    for (const std::optional<QByteArray>& state : {std::optional<QByteArray>(), std::optional<QByteArray>("state")}) {
        RuntimeEnvironment environment;
        environment.setRuntime(std::nullopt);
        if (state)
            qputenv("XDG_STATE_HOME", *state);
        else
            qunsetenv("XDG_STATE_HOME");
        // The constructor made just the home folder, so .local and the levels below it have to be
        // created by the call to runtimeFolder.
        const QString inHome = environment.base() + "/home/.local/state/Brevanto/runtime";
        EXPECT_EQ(PrivateFiles::standInRuntimeFolder(), inHome);
        EXPECT_EQ(PrivateFiles::runtimeFolder(), inHome);
        EXPECT_EQ(modeOf(inHome), 0700);
    }
}

TEST(PrivateFiles, RuntimeFolderIsChosenOnceAndCheckedOnEveryCall) {
    RuntimeEnvironment environment;
    QTemporaryDir base;
    const QString first = makeFolder(base.path() + "/first", 0700);
    const QString second = makeFolder(base.path() + "/second", 0700);
    environment.setRuntime(first);
    EXPECT_EQ(PrivateFiles::runtimeFolder(), first);

    // Every part of the program, and every later call, agrees on the one place.
    environment.setRuntime(second);
    // The variable now names another private folder, but the first choice holds.
    EXPECT_EQ(PrivateFiles::runtimeFolder(), first);
    // Opened up later it is refused, and nothing else takes its place.
    ::chmod(QFile::encodeName(first).constData(), 0755);
    EXPECT_EQ(PrivateFiles::runtimeFolder(), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(environment.standIn()));
    ::chmod(QFile::encodeName(first).constData(), 0700);
    EXPECT_EQ(PrivateFiles::runtimeFolder(), first);

    // The stand-in is made again when it was removed.
    PrivateFiles::setRuntimeFolderForTesting(std::nullopt);
    environment.setRuntime(std::nullopt);
    EXPECT_EQ(PrivateFiles::runtimeFolder(), environment.standIn());
    // rmdir removes only empty folders, so this also shows that choosing the folder leaves nothing
    // in it.
    ASSERT_TRUE(QDir().rmdir(environment.standIn()));
    EXPECT_EQ(PrivateFiles::runtimeFolder(), environment.standIn());
    EXPECT_EQ(modeOf(environment.standIn()), 0700);
}

TEST(PrivateFiles, TheTestSeamIsCheckedLikeAnyFolder) {
    RuntimeEnvironment environment;
    QTemporaryDir base;
    const QString open = makeFolder(base.path() + "/open", 0755);
    // QTemporaryDir creates its folder with mode 0700, so it passes the check without a chmod.
    PrivateFiles::setRuntimeFolderForTesting(base.path());
    EXPECT_EQ(PrivateFiles::runtimeFolder(), base.path());
    PrivateFiles::setRuntimeFolderForTesting(open);
    EXPECT_EQ(PrivateFiles::runtimeFolder(), std::nullopt);
}

TEST(PrivateFiles, EnsuringAFolderAcceptsOnlyAPrivateOne) {
    QTemporaryDir base;
    const QString b = base.path();
    const QString target = makeFolder(b + "/target", 0700);
    const struct {
        const char* what;
        QString path;
        bool ok;
        // The mode expected at the path afterwards: -1 means nothing is there, and -2 skips the
        // check. The links expect 0777, their own mode on Linux, which shows that they are still
        // links.
        int modeAfter;
    } cases[] = {
        {"a new folder", b + "/new", true, 0700},
        {"a new folder with a trailing slash", b + "/new-slash/", true, 0700},
        {"a private folder", target, true, 0700},
        {"a folder others may read", makeFolder(b + "/open", 0755), false, 0755},
        {"someone else's folder", giveAway(makeFolder(b + "/theirs", 0700)), false, 0700},
        {"a link to a private folder", makeLink(target, b + "/link"), false, 0777},
        {"a link to nothing", makeLink(b + "/made-through-link", b + "/dangling"), false, 0777},
        {"a link to nothing, with a trailing slash", makeLink(b + "/made-through-slash", b + "/dangling-slash") + "/",
         false, 0777},
        {"a file", makeFile(b + "/file", ""), false, -2},
        {"a folder whose parent is missing", b + "/missing/new", false, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(PrivateFiles::ensurePrivateFolder(c.path), c.ok);
        // modeOf would follow a link whose path ends in a slash, so the slashes are removed to
        // look at the link itself.
        QString path = c.path;
        while (path.endsWith('/'))
            path.chop(1);
        if (c.modeAfter != -2) {
            EXPECT_EQ(modeOf(path), c.modeAfter);
        }
    }
    EXPECT_FALSE(QFileInfo::exists(b + "/made-through-link"));
    EXPECT_FALSE(QFileInfo::exists(b + "/made-through-slash"));
}

TEST(PrivateFiles, WriteReplacesTheFileWholeWithModeSixHundred) {
    QTemporaryDir folder;
    const QString path = folder.path() + "/entry";
    makeFile(path, QByteArray(10000, 'o'));
    ::chmod(QFile::encodeName(path).constData(), 0644);
    // Opened before the write and not read until after it, so the handle stays on the old file if
    // the name is given a new one.
    QFile before(path);
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));

    // A umask that takes the owner's write bit away must not decide the file's mode.
    const mode_t savedMask = ::umask(0277);
    // With this umask a file created as 0600 would end up as 0400, so the mode must be set
    // explicitly. The result is kept and asserted after the umask is restored, because a failed
    // ASSERT returns at once.
    const bool written = PrivateFiles::writeFile(path, "new\n");
    ::umask(savedMask);
    ASSERT_TRUE(written);
    EXPECT_EQ(contentsOf(path), "new\n");
    EXPECT_EQ(modeOf(path), 0600);
    // A reader of the old file keeps reading it whole: it was replaced, not overwritten.
    EXPECT_EQ(before.readAll(), QByteArray(10000, 'o'));
    EXPECT_EQ(namesIn(folder.path()), QStringList{"entry"});

    ASSERT_TRUE(PrivateFiles::writeFile(path, QByteArray()));
    EXPECT_EQ(contentsOf(path), QByteArray());
    ASSERT_TRUE(PrivateFiles::writeFile(folder.path() + "/new", "made"));
    EXPECT_EQ(contentsOf(folder.path() + "/new"), "made");
    EXPECT_EQ(modeOf(folder.path() + "/new"), 0600);
    EXPECT_EQ(namesIn(folder.path()), (QStringList{"entry", "new"}));
}

TEST(PrivateFiles, WriteRefusesLinksAndFoldersThatAreNotPrivate) {
    const struct {
        const char* what;
        // Prepares one case and returns the path to write. The second folder lies outside the
        // first and holds what the links lead to.
        std::function<QString(const QString& folder, const QString& outside)> make;
    } cases[] = {
        {"a link planted at the name",
         [](const QString& f, const QString& o) { return makeLink(makeFile(o + "/file", "outside"), f + "/entry"); }},
        {"a link to nothing planted at the name",
         [](const QString& f, const QString& o) { return makeLink(o + "/new", f + "/entry"); }},
        {"a folder at the name", [](const QString& f, const QString&) { return makeFolder(f + "/entry", 0700); }},
        {"a folder others may read",
         [](const QString& f, const QString&) { return makeFolder(f + "/open", 0755) + "/entry"; }},
        {"someone else's folder",
         [](const QString& f, const QString&) { return giveAway(makeFolder(f + "/theirs", 0700)) + "/entry"; }},
        {"a link to a private folder",
         [](const QString& f, const QString& o) { return makeLink(o, f + "/link") + "/entry"; }},
        {"a missing folder", [](const QString& f, const QString&) { return f + "/missing/entry"; }},
        {"no name", [](const QString& f, const QString&) { return f + "/"; }},
        {"a name of dots", [](const QString& f, const QString&) { return f + "/.."; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir folder;
        QTemporaryDir outside;
        const QString path = c.make(folder.path(), outside.path());
        // The listings are taken after the case has planted its files, so any difference later
        // comes from writeFile.
        const QStringList namesBefore = namesIn(folder.path());
        const QStringList outsideBefore = namesIn(outside.path());
        // The folder part of the path. For a linked folder this lists through the link, so a file
        // written there would show.
        const QString target = QFileInfo(path).path();
        const QStringList targetBefore = namesIn(target);
        const bool wasLink = QFileInfo(path).isSymLink();

        EXPECT_FALSE(PrivateFiles::writeFile(path, "written"));
        // A link at the name is neither written through nor replaced.
        EXPECT_EQ(QFileInfo(path).isSymLink(), wasLink);
        EXPECT_EQ(namesIn(folder.path()), namesBefore);
        EXPECT_EQ(namesIn(target), targetBefore);
        EXPECT_EQ(namesIn(outside.path()), outsideBefore);
        // Just the first case puts a file outside; its text shows that the link was not written
        // through.
        if (!outsideBefore.isEmpty()) {
            EXPECT_EQ(contentsOf(outside.path() + "/file"), "outside");
        }
    }
}

TEST(PrivateFiles, AWriteThatFailsLeavesTheOldFileAndNoTemporaryOne) {
    QTemporaryDir folder;
    const QString path = makeFile(folder.path() + "/entry", "old");
    // The system refuses to grow any file of this process past a few bytes.
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Growing a file past the limit raises SIGXFSZ, which ends the process by default. Ignored, it
    // lets the write fail with an error instead.
    const auto savedHandler = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Just the soft limit is lowered, so it can be raised again afterwards. The 4096 bytes written
    // below far exceed these 16.
    small.rlim_cur = 16;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // Kept for later, since gtest's own output may go to a file, which the limit would also stop.
    const bool written = PrivateFiles::writeFile(path, QByteArray(4096, 'n'));
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, savedHandler);

    EXPECT_FALSE(written);
    EXPECT_EQ(contentsOf(path), "old");
    EXPECT_EQ(namesIn(folder.path()), QStringList{"entry"});
}
