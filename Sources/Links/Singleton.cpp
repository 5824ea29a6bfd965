#include "Links/Singleton.h"

#include <QFile>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace Singleton {
namespace {

constexpr qsizetype readSize = 64;
constexpr double sendWait = 2.0;

// The text of a symbolic link as written; nothing when path is no link.
std::optional<QByteArray> linkText(const QByteArray& path) {
    QByteArray buffer(4096, Qt::Uninitialized);
    const ssize_t length = ::readlink(path.constData(), buffer.data(), std::size_t(buffer.size()));
    if (length < 0 || length >= buffer.size())
        return std::nullopt;
    buffer.truncate(qsizetype(length));
    return buffer;
}

QByteArray withoutLastComponent(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    return slash <= 0 ? QByteArray("/") : path.left(slash);
}

// Whoever may write into the socket's folder may swap the socket for one of their own, and a
// peer of another user could read the command line (it carries the link): both are refused.
bool isOursToTalkTo(int fd, const QByteArray& socketFolder) {
    struct ucred peer {};
    socklen_t size = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || size != sizeof peer)
        return false;
    if (peer.uid != ::geteuid())
        return false;
    struct stat folder {};
    if (::stat(socketFolder.constData(), &folder) != 0)
        return false;
    return S_ISDIR(folder.st_mode) && folder.st_uid == ::geteuid() && (folder.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

class Socket {
public:
    Socket() : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {}
    ~Socket() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

struct Found {
    QByteArray connectTo;   // the shorter of the link and its target
    QByteArray folder;      // the folder that holds the socket itself
};

std::optional<Found> findSocket(const QString& data) {
    const QByteArray folder = QFile::encodeName(data);
    const QByteArray link = folder + "/SingletonSocket";
    const auto target = linkText(link);
    if (!target || !target->startsWith('/'))
        return std::nullopt;
    const QByteArray socketFolder = withoutLastComponent(*target);
    const auto cookie = linkText(folder + "/SingletonCookie");
    const auto socketCookie = linkText(socketFolder + "/SingletonCookie");
    if (!cookie || !socketCookie || cookie->isEmpty() || *cookie != *socketCookie)
        return std::nullopt;
    return Found{link.size() < target->size() ? link : *target, socketFolder};
}

QString withErrno(const char* what, int number) {
    return QString::fromLatin1(what) + QString::number(number);
}

}

std::optional<QByteArray> message(const QString& cwd, const QString& argv0, const QStringList& arguments) {
    QStringList parts{QStringLiteral("START"), cwd, argv0};
    parts += arguments;
    QByteArray bytes;
    for (const QString& part : parts) {
        if (part.contains(QChar(0)))
            return std::nullopt;
        if (!bytes.isEmpty())
            bytes += '\0';
        bytes += part.toUtf8();
        if (bytes.size() > maxMessage)
            return std::nullopt;
    }
    return bytes;
}

std::optional<QString> socketPath(const QString& data) {
    const auto found = findSocket(data);
    if (!found)
        return std::nullopt;
    return QFile::decodeName(found->connectTo);
}

void setTimeout(int fd, int option, double seconds) {
    if (!std::isfinite(seconds) || seconds <= 0)
        seconds = 0.001;
    seconds = std::min(seconds, 86400.0);   // a day: far past any caller's wait, and fits time_t
    struct timeval value {};
    value.tv_sec = time_t(seconds);
    value.tv_usec = suseconds_t((seconds - std::trunc(seconds)) * 1'000'000);
    if (value.tv_sec == 0 && value.tv_usec == 0)
        value.tv_usec = 1;   // zero would mean no time-out at all
    ::setsockopt(fd, SOL_SOCKET, option, &value, sizeof value);
}

Result send(const QString& data, const QString& argv0, const QStringList& arguments, const QString& cwd, double wait) {
    if (std::getenv("APP_SANDBOX_CONTAINER_ID"))
        return NotSent{QStringLiteral("sandboxed")};
    const auto bytes = message(cwd, argv0, arguments);
    if (!bytes)
        return NotSent{QStringLiteral("too long")};
    const auto found = findSocket(data);
    if (!found)
        return NotSent{QStringLiteral("no socket")};
    const QByteArray& native = found->connectTo;
    if (native.size() > maxSocketPath)
        return NotSent{QStringLiteral("socket path too long")};

    const Socket socket;
    if (socket.fd() < 0)
        return NotSent{withErrno("no socket: errno ", errno)};
    setTimeout(socket.fd(), SO_SNDTIMEO, sendWait);

    struct sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, native.constData(), std::size_t(native.size()));
    int connected;
    do {
        connected = ::connect(socket.fd(), reinterpret_cast<const struct sockaddr*>(&address), sizeof address);
    } while (connected != 0 && errno == EINTR);
    if (connected != 0)
        return NotSent{withErrno("connect: errno ", errno)};
    if (!isOursToTalkTo(socket.fd(), found->folder))
        return NotSent{QStringLiteral("no socket")};

    // The whole message or nothing: a browser given part of a command line would act on the part.
    qsizetype sent = 0;
    while (sent < bytes->size()) {
        const ssize_t count =
            ::send(socket.fd(), bytes->constData() + sent, std::size_t(bytes->size() - sent), MSG_NOSIGNAL);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return NotSent{withErrno("send: errno ", count < 0 ? errno : 0)};
        sent += qsizetype(count);
    }
    ::shutdown(socket.fd(), SHUT_WR);

    // One deadline for the whole answer: a browser that hangs after taking the command line, or
    // dribbles its answer, must not hold the opening for longer than the wait.
    using Steady = std::chrono::steady_clock;
    const auto deadline = Steady::now()
        + std::chrono::duration<double>(std::isfinite(wait) && wait > 0 ? std::min(wait, 86400.0) : 0.001);
    QByteArray answer;
    while (answer.size() < readSize) {
        const double left = std::chrono::duration<double>(deadline - Steady::now()).count();
        if (left <= 0)
            return TimedOut{};
        setTimeout(socket.fd(), SO_RCVTIMEO, left);
        char chunk[readSize];
        const ssize_t count = ::recv(socket.fd(), chunk, sizeof chunk, 0);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return TimedOut{};
        if (count <= 0)
            return NoReply{};
        answer.append(chunk, qsizetype(count));
        if (answer.startsWith("ACK"))
            return Ack{};
        if (answer.startsWith("SHUTDOWN"))
            return Refused{};
    }
    return NoReply{};
}

}
