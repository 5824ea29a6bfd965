#include "Platform/Workspace.h"

#include "Platform/Bundle.h"
#include "Platform/DesktopEntries.h"
#include "Platform/Replacement.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace Workspace {
namespace {

Replacement<System> replacement;

// Waits for the program on a thread of its own, so that it never lingers as a zombie and its end
// can be told from its running on.
void reap(pid_t pid, std::shared_ptr<Child> child) {
    std::thread([pid, child = std::move(child)] {
        int status = 0;
        pid_t ended;
        do {
            ended = ::waitpid(pid, &status, 0);
        } while (ended < 0 && errno == EINTR);
        const bool succeeded = ended == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        child->setState(succeeded ? Child::State::succeeded : Child::State::failed);
    }).detach();
}

Result spawn(const QStringList& argv) {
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
    posix_spawnattr_setflags(&attributes, short(POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF));

    pid_t pid = 0;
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
        if (!file.isFile() || !file.isExecutable())
            return std::nullopt;
        return QStringList{file.absoluteFilePath()};
    }
    if (!info.isFile())
        return std::nullopt;
    const auto entry = DesktopEntries::read(application);
    if (!entry || entry->command.isEmpty())
        return std::nullopt;
    return entry->command;
}

Result System::launch(const QString& application, const QStringList& arguments) {
    return start(application, arguments);
}

Result System::openUrls(const QStringList& urls, const QString& application) {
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
