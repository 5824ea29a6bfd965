/*
 * Turns an application bundle or a desktop entry into a command line, starts it in a session of
 * its own and records how it ended. A launch goes through command(), spawn() and reap(), and
 * returns without waiting for the program. The caller and the waiting thread share one Child,
 * whose state is therefore kept behind a lock. An Error means that nothing was started; a program
 * that fails later shows only in its Child.
 */
#include "Platform/Workspace.h"

#include "Platform/Bundle.h"
#include "Platform/DesktopEntries.h"
#include "Platform/Replacement.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace Workspace {
namespace {

Replacement<System> replacement;

// Without a successful wait the status means nothing, so that counts as failed, as do a non-zero
// exit and death by a signal.
void setEnded(int status, bool waited, Child& child) {
    const bool succeeded = waited && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    child.setState(succeeded ? Child::State::succeeded : Child::State::failed);
}

// Waits for the program on a thread of its own: only when no pidfd can be had for it.
void reapAlone(pid_t pid, std::shared_ptr<Child> child) {
    std::thread([pid, child = std::move(child)] {
        int status = 0;
        pid_t ended;
        do {
            ended = ::waitpid(pid, &status, 0);
        } while (ended < 0 && errno == EINTR);
        setEnded(status, ended == pid, *child);
    }).detach();
}

// One thread waits for every program we start, each through its pidfd, so that none lingers as a
// zombie and its end can be told from its running on. A thread per program would cost more than
// the spawn itself; a pipe wakes the one thread when a program is added.
class Reaper {
public:
    Reaper() {
        // Both ends are non-blocking: emptying the pipe must stop when nothing is left, and add()
        // must not hang on a full one. Without a pipe no thread starts, and add() gives each
        // program a thread of its own.
        if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) == 0)
            std::thread([this] { run(); }).detach();
        else
            wake_[0] = wake_[1] = -1;
    }

    void add(pid_t pid, std::shared_ptr<Child> child) {
        const int fd = wake_[1] < 0 ? -1 : static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
        if (fd < 0) {
            reapAlone(pid, std::move(child));
            return;
        }
        {
            // The entry goes in before the byte is written. The other way round, the thread could
            // wake, build its list without the new program and sleep on, missing its end.
            std::lock_guard guard(lock_);
            waiting_.push_back({fd, pid, std::move(child)});
        }
        const char byte = 0;
        // A full pipe refuses the byte, but the unread ones in it wake the thread just as well.
        [[maybe_unused]] const auto written = ::write(wake_[1], &byte, 1);
    }

private:
    struct Waiting {
        int fd;
        pid_t pid;
        std::shared_ptr<Child> child;
    };

    [[noreturn]] void run() {
        for (;;) {
            // Built anew each round from what is waiting now. The lock is released before poll(),
            // which may sleep for long, so that add() is not held up.
            std::vector<pollfd> fds{{wake_[0], POLLIN, 0}};
            {
                std::lock_guard guard(lock_);
                for (const Waiting& one : waiting_)
                    fds.push_back({one.fd, POLLIN, 0});
            }
            if (::poll(fds.data(), fds.size(), -1) < 0)
                continue;
            char bytes[64];
            // Bytes left in the pipe would make the next poll() return at once.
            while (::read(wake_[0], bytes, sizeof bytes) > 0) {
            }
            std::lock_guard guard(lock_);
            // Each entry is tried, whatever poll() reported, and WNOHANG keeps a running program
            // from holding up the rest. A wait that fails for a reason other than an interruption
            // also drops the entry, as failed, or it would be tried for ever.
            std::erase_if(waiting_, [](const Waiting& one) {
                int status = 0;
                const pid_t ended = ::waitpid(one.pid, &status, WNOHANG);
                if (ended == 0 || (ended < 0 && errno == EINTR))
                    return false;   // still running
                setEnded(status, ended == one.pid, *one.child);
                ::close(one.fd);
                return true;
            });
        }
    }

    int wake_[2];
    std::mutex lock_;
    std::vector<Waiting> waiting_;
};

void reap(pid_t pid, std::shared_ptr<Child> child) {
    static Reaper* const reaper = new Reaper;   // lives as long as the process, as its thread does
    reaper->add(pid, std::move(child));
}

Result spawn(const QStringList& argv) {
    // Owns the bytes that the pointers below refer to, so it has to last until the spawn has
    // returned.
    std::vector<QByteArray> native;
    for (const QString& argument : argv)
        native.push_back(QFile::encodeName(argument));
    std::vector<char*> pointers;
    for (QByteArray& argument : native)
        pointers.push_back(argument.data());
    pointers.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // Comes after the three opens, so the program has only its standard streams and none of our
    // sockets or files.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // The browser outlives us and keeps to itself: a session of its own, default signal handling,
    // nothing blocked.
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (const int signal : {SIGPIPE, SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGCHLD, SIGUSR1, SIGUSR2})
        sigaddset(&defaults, signal);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    // The mask and the default signals set above take effect only with their flags.
    posix_spawnattr_setflags(&attributes, short(POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF));

    pid_t pid = 0;
    // The first argument is used as a path and not searched for in PATH. The error number is the
    // return value, not errno.
    const int failure = ::posix_spawn(&pid, pointers[0], &actions, &attributes, pointers.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (failure != 0)
        return Error{QStringLiteral("%1 couldn't be started (%2)")
                         .arg(QFileInfo(argv.first()).fileName(), qt_error_string(failure))};
    auto child = std::make_shared<Child>();
    reap(pid, child);
    return Launched{child};
}

Result start(const QString& application, const QStringList& arguments) {
    auto argv = command(application);
    if (!argv)
        return Error{QStringLiteral("%1 has no program to start").arg(QFileInfo(application).fileName())};
    *argv += arguments;
    return spawn(*argv);
}

}

Child::State Child::state() const {
    std::lock_guard guard(lock_);
    return state_;
}

void Child::setState(State state) {
    std::lock_guard guard(lock_);
    state_ = state;
}

std::optional<QStringList> command(const QString& application) {
    const QFileInfo info(application);
    // A folder is read as a bundle and a plain file as a desktop entry; anything else has no
    // command.
    if (info.isDir()) {
        const auto dictionary = Bundle::infoDictionary(application);
        if (!dictionary)
            return std::nullopt;
        const QString name = dictionary->value(QStringLiteral("CFBundleExecutable")).toString();
        // One plain name inside Contents/MacOS, never a path that leads elsewhere.
        if (name.isEmpty() || name == u"." || name == u".." || name.contains(u'/') || name.contains(QChar(0)))
            return std::nullopt;
        const QString program = application + QStringLiteral("/Contents/MacOS/") + name;
        const QFileInfo file(program);
        // Folders usually carry the executable bit too, so that test alone would let one through.
        if (!file.isFile() || !file.isExecutable())
            return std::nullopt;
        return QStringList{file.absoluteFilePath()};
    }
    if (!info.isFile())
        return std::nullopt;
    const auto entry = DesktopEntries::read(application);
    // spawn() takes the program from the first item, so an empty command must not get that far.
    if (!entry || entry->command.isEmpty())
        return std::nullopt;
    return entry->command;
}

Result System::launch(const QString& application, const QStringList& arguments) {
    return start(application, arguments);
}

Result System::openUrls(const QStringList& urls, const QString& application) {
    // All the addresses go to one new process, as its last arguments.
    return start(application, urls);
}

std::shared_ptr<System> current() {
    if (auto system = replacement.get())
        return system;
    static const auto standIn = std::make_shared<System>();
    return standIn;
}

void setForTesting(std::shared_ptr<System> system) {
    replacement.set(std::move(system));
}

}
