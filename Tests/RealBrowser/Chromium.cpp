#include "RealBrowser/Chromium.h"

#include <QFile>
#include <QJsonDocument>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// A command's answer comes well within this, even on a loaded machine.
constexpr std::chrono::seconds commandGrace{30};

std::vector<QByteArray> encoded(const QStringList& texts) {
    std::vector<QByteArray> bytes;
    for (const QString& text : texts)
        bytes.push_back(text.toLocal8Bit());
    return bytes;
}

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
        if (done == pid || (done < 0 && errno == ECHILD))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

}

Chromium::Chromium(const QStringList& arguments, const QProcessEnvironment& environment, const QString& logFile) {
    const QStringList fixed{QString::fromLatin1(program),
                            "--headless=new",
                            "--no-sandbox",
                            "--no-first-run",
                            "--no-default-browser-check",
                            "--password-store=basic",
                            "--disable-background-networking",
                            "--disable-component-update",
                            "--disable-sync",
                            "--enable-logging=stderr",
                            "--v=0",
                            "--remote-debugging-pipe"};
    // Everything is made before the fork: the child only moves descriptors and runs the program.
    std::vector<QByteArray> argumentBytes = encoded(fixed + arguments);
    std::vector<QByteArray> environmentBytes = encoded(environment.toStringList());
    std::vector<char*> argv = pointers(argumentBytes);
    std::vector<char*> envp = pointers(environmentBytes);
    const QByteArray log = QFile::encodeName(logFile);

    int in[2];    // the browser reads commands
    int out[2];   // the browser writes answers and events
    if (::pipe2(in, O_CLOEXEC) != 0)
        return;
    if (::pipe2(out, O_CLOEXEC) != 0) {
        ::close(in[0]);
        ::close(in[1]);
        return;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setpgid(0, 0);
        // Should the test itself be killed, the browser still ends, and its hosts with it.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        const int logFd = ::open(log.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const int nullFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        // Above 4 first, so that moving one onto 3 or 4 never overwrites the other.
        const int commands = ::fcntl(in[0], F_DUPFD_CLOEXEC, 10);
        const int answers = ::fcntl(out[1], F_DUPFD_CLOEXEC, 10);
        if (logFd < 0 || nullFd < 0 || commands < 0 || answers < 0 || ::dup2(nullFd, 0) < 0 || ::dup2(logFd, 1) < 0
            || ::dup2(logFd, 2) < 0 || ::dup2(commands, 3) < 0 || ::dup2(answers, 4) < 0)
            ::_exit(127);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    if (pid < 0) {
        ::close(in[1]);
        ::close(out[0]);
        return;
    }
    // Set from this side too, so that the group exists before the first kill.
    ::setpgid(pid, pid);
    pid_ = pid;
    toBrowser_ = in[1];
    fromBrowser_ = out[0];
}

Chromium::~Chromium() {
    if (toBrowser_ >= 0)
        ::close(toBrowser_);
    if (fromBrowser_ >= 0)
        ::close(fromBrowser_);
    if (pid_ <= 0)
        return;
    ::kill(-pid_, SIGTERM);
    if (!exited(pid_, std::chrono::seconds(10))) {
        ::kill(-pid_, SIGKILL);
        exited(pid_, std::chrono::seconds(10));
    }
    // What the browser started (its helpers, the native hosts) goes with the group.
    ::kill(-pid_, SIGKILL);
}

std::optional<QJsonObject> Chromium::read(Clock::time_point deadline) {
    while (true) {
        if (const qsizetype end = pending_.indexOf('\0'); end >= 0) {
            const QByteArray message = pending_.left(end);
            pending_.remove(0, end + 1);
            return QJsonDocument::fromJson(message).object();
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return std::nullopt;
        pollfd ready{fromBrowser_, POLLIN, 0};
        const int polled = ::poll(&ready, 1, int(left));
        if (polled < 0 && errno == EINTR)
            continue;
        if (polled <= 0)
            return std::nullopt;
        char buffer[65536];
        const ssize_t got = ::read(fromBrowser_, buffer, sizeof buffer);
        if (got <= 0)
            return std::nullopt;
        pending_.append(buffer, got);
    }
}

std::optional<QJsonObject> Chromium::call(const QString& method, const QJsonObject& params, const QString& session) {
    if (toBrowser_ < 0)
        return std::nullopt;
    const int id = nextId_++;
    QJsonObject command{{"id", id}, {"method", method}, {"params", params}};
    if (!session.isEmpty())
        command.insert("sessionId", session);
    const QByteArray bytes = QJsonDocument(command).toJson(QJsonDocument::Compact) + '\0';
    if (::write(toBrowser_, bytes.constData(), size_t(bytes.size())) != bytes.size())
        return std::nullopt;
    const auto deadline = Clock::now() + commandGrace;
    while (const auto message = read(deadline)) {
        if (message->value("id").toInt() == id) {
            if (message->contains("error"))
                return std::nullopt;
            return message->value("result").toObject();
        }
        if (message->contains("method"))
            events_.push_back(*message);
    }
    return std::nullopt;
}

std::optional<QJsonObject> Chromium::event(const std::function<bool(const QJsonObject&)>& wanted,
                                           std::chrono::milliseconds within) {
    for (auto it = events_.begin(); it != events_.end(); ++it) {
        if (wanted(*it)) {
            const QJsonObject found = *it;
            events_.erase(it);
            return found;
        }
    }
    const auto deadline = Clock::now() + within;
    while (const auto message = read(deadline)) {
        if (!message->contains("method"))
            continue;
        if (wanted(*message))
            return message;
        events_.push_back(*message);
    }
    return std::nullopt;
}

std::optional<QJsonValue> Chromium::evaluate(const QString& session, const QString& expression) {
    const auto result = call("Runtime.evaluate",
                             {{"expression", expression}, {"awaitPromise", true}, {"returnByValue", true}}, session);
    if (!result || result->contains("exceptionDetails"))
        return std::nullopt;
    return result->value("result").toObject().value("value");
}

bool Chromium::click(const QString& session, double x, double y) {
    const auto mouse = [&](const char* type) {
        QJsonObject params{{"type", type}, {"x", x}, {"y", y}};
        if (QByteArray(type) != "mouseMoved") {
            params.insert("button", "left");
            params.insert("clickCount", 1);
        }
        return call("Input.dispatchMouseEvent", params, session).has_value();
    };
    return mouse("mouseMoved") && mouse("mousePressed") && mouse("mouseReleased");
}
