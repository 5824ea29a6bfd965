/*
 * Runs a program in a process group of its own, ends that group, finds its members through /proc,
 * and reads from a descriptor with a deadline. A child that cannot set itself up or run the
 * program exits with 127; started() is true even then, since it tells only that the fork worked.
 */
#include "RealBrowser/BrowserProcess.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

std::vector<QByteArray> encoded(const QStringList& texts) {
    std::vector<QByteArray> bytes;
    for (const QString& text : texts)
        bytes.push_back(text.toLocal8Bit());
    return bytes;
}

// The list points into bytes and ends with the null that execve needs, so bytes must stay alive
// and unchanged while it is used.
std::vector<char*> pointers(std::vector<QByteArray>& bytes) {
    std::vector<char*> list;
    for (QByteArray& each : bytes)
        list.push_back(each.data());
    list.push_back(nullptr);
    return list;
}

bool exited(pid_t pid, std::chrono::milliseconds within) {
    const auto deadline = Clock::now() + within;
    while (Clock::now() < deadline) {
        const pid_t done = ::waitpid(pid, nullptr, WNOHANG);
        // waitpid also reaps the child; ECHILD means there is no such child left to wait for,
        // which counts as exited.
        if (done == pid || (done < 0 && errno == ECHILD))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// The process group in /proc/<pid>/stat: the fifth field, counted after the name, which is in
// parentheses and may hold anything.
pid_t groupOf(const QString& pid) {
    QFile stat("/proc/" + pid + "/stat");
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    // What follows the name starts at the third field, so the group has index 2: "42 (a) b) S 1
    // 40" leaves S, 1, 40 and gives 40.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 2 ? pid_t(fields[2].toInt()) : -1;
}

}

BrowserProcess::BrowserProcess(const QStringList& arguments, const QProcessEnvironment& environment,
                               const QString& logFile, const std::vector<int>& descriptors) {
    // Everything is made before the fork: the child only moves descriptors and runs the program.
    std::vector<QByteArray> argumentBytes = encoded(arguments);
    std::vector<QByteArray> environmentBytes = encoded(environment.toStringList());
    std::vector<char*> argv = pointers(argumentBytes);
    std::vector<char*> envp = pointers(environmentBytes);
    const QByteArray log = QFile::encodeName(logFile);
    // Sized here because allocating in the child could hang on a lock that another thread held at
    // the fork.
    std::vector<int> moved(descriptors.size(), -1);

    const pid_t pid = ::fork();
    // The death signal is tied to the thread that forks, so that thread must outlive the browser.
    if (pid == 0) {
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        const int logFd = ::open(log.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const int nullFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (logFd < 0 || nullFd < 0 || ::dup2(nullFd, 0) < 0 || ::dup2(logFd, 1) < 0 || ::dup2(logFd, 2) < 0)
            ::_exit(127);
        // Above the targets first, so that moving one into place never overwrites another.
        for (std::size_t i = 0; i < descriptors.size(); ++i) {
            // With descriptors {4, 3}, putting 4 straight into place 3 would close the second one
            // before it was copied.
            moved[i] = ::fcntl(descriptors[i], F_DUPFD_CLOEXEC, 10);
            if (moved[i] < 0)
                ::_exit(127);
        }
        for (std::size_t i = 0; i < moved.size(); ++i) {
            // dup2 leaves close-on-exec off on the new descriptor, so 3 + i stays open in the
            // program while the copies from 10 up are closed.
            if (::dup2(moved[i], 3 + int(i)) < 0)
                ::_exit(127);
        }
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    if (pid < 0)
        return;
    // Set from this side too, so that the group exists before the first kill.
    ::setpgid(pid, pid);
    pid_ = pid;
}

BrowserProcess::~BrowserProcess() {
    // With pid_ at -1, kill(-pid_) would signal process 1.
    if (pid_ <= 0)
        return;
    ::kill(-pid_, SIGTERM);
    if (!exited(pid_, std::chrono::seconds(10))) {
        ::kill(-pid_, SIGKILL);
        // Waits again so that the killed browser is reaped.
        exited(pid_, std::chrono::seconds(10));
    }
    // What the browser started and left behind goes with the group.
    ::kill(-pid_, SIGKILL);
}

std::vector<pid_t> BrowserProcess::members(const QString& executable) const {
    std::vector<pid_t> found;
    // Links are resolved on both sides, as /proc names the real file.
    const QString program = QFileInfo(executable).canonicalFilePath();
    for (const QString& pid : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (pid.toInt() > 0 && groupOf(pid) == pid_
            && QFileInfo("/proc/" + pid + "/exe").canonicalFilePath() == program)
            found.push_back(pid_t(pid.toInt()));
    }
    return found;
}

bool readMore(int descriptor, QByteArray& pending, Clock::time_point deadline) {
    while (true) {
        // Worked out anew each time round, so that interrupted polls do not extend the wait.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        pollfd ready{descriptor, POLLIN, 0};
        const int polled = ::poll(&ready, 1, int(left));
        if (polled < 0 && errno == EINTR)
            continue;
        if (polled <= 0)
            return false;
        char buffer[65536];
        // Takes one piece of up to 65536 bytes, which may end inside a message; callers repeat
        // until they have a whole one.
        const ssize_t got = ::read(descriptor, buffer, sizeof buffer);
        if (got <= 0)
            return false;
        pending.append(buffer, got);
        return true;
    }
}
