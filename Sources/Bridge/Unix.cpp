#include "Bridge/Unix.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace Unix {

std::optional<sockaddr_un> address(const QString& path) {
    const QByteArray bytes = path.toUtf8();
    sockaddr_un result{};
    // An empty path or a leading zero byte would name a socket in Linux's abstract namespace,
    // which anyone can take; a zero byte inside would cut the path short.
    static_assert(sizeof result.sun_path > std::size_t(maxPath));
    if (bytes.isEmpty() || bytes.contains('\0') || bytes.size() > maxPath)
        return std::nullopt;
    result.sun_family = AF_UNIX;
    std::memcpy(result.sun_path, bytes.constData(), std::size_t(bytes.size()));
    return result;
}

SocketAddress::SocketAddress(const QString& path) {
    // A zero byte would cut the folder's path short, and open another folder.
    if (path.toUtf8().size() <= maxPath || path.contains(QChar(0))) {
        address_ = address(path);
        return;
    }
    const qsizetype slash = path.lastIndexOf(u'/');
    const QString name = path.mid(slash + 1);
    if (name.isEmpty() || name == u"." || name == u"..")
        return;
    const QByteArray folder = slash < 0 ? QByteArray(".")
        : slash == 0                    ? QByteArray("/")
                                        : QFile::encodeName(path.left(slash));
    // Only walked through, never listed: permission to search the folder is enough, as for a path.
    folder_ = ::open(folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder_ < 0)
        return;
    address_ = address(QStringLiteral("/proc/self/fd/%1/").arg(folder_) + name);
}

SocketAddress::~SocketAddress() {
    if (folder_ >= 0)
        ::close(folder_);
}

void LineSplitter::add(QByteArrayView bytes) {
    // Drop what was taken before growing, so a long stream of short lines costs no more than
    // one read beyond the pending line.
    if (start_ > 0) {
        pending_.remove(0, start_);
        searched_ -= start_;
        start_ = 0;
    }
    pending_.append(bytes);
}

std::optional<QByteArray> LineSplitter::takeLine() {
    while (true) {
        const qsizetype end = pending_.indexOf('\n', searched_);
        if (end < 0) {
            searched_ = pending_.size();
            return std::nullopt;
        }
        const qsizetype begin = start_;
        start_ = end + 1;
        searched_ = start_;
        if (end > begin)
            return pending_.mid(begin, end - begin);
    }
}

bool LineSplitter::overflowing() const {
    return pending_.size() - start_ > maxPending;
}

void readLines(int fd, const std::function<void(const QByteArray& line)>& onLine) {
    QByteArray buffer(readSize, Qt::Uninitialized);
    LineSplitter lines;
    while (true) {
        const ssize_t count = ::read(fd, buffer.data(), std::size_t(buffer.size()));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return;
        lines.add(QByteArrayView(buffer.constData(), qsizetype(count)));
        while (const auto line = lines.takeLine())
            onLine(*line);
        if (lines.overflowing())
            return;
    }
}

bool sendAll(int fd, QByteArrayView bytes) {
    const char* next = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t sent = ::send(fd, next, std::size_t(left), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        next += sent;
        left -= qsizetype(sent);
    }
    return true;
}

int connectToServer(const QString& path) {
    const SocketAddress to(path);
    if (!to)
        return -1;
    // Whoever owns the socket file or runs the server would read every link the extension sends
    // and could answer for the application.
    struct stat file {};
    if (::lstat(to->sun_path, &file) != 0 || !S_ISSOCK(file.st_mode) || file.st_uid != ::geteuid())
        return -1;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    // A server whose backlog is full would hold connect for ever: it may wait two seconds, then
    // counts as absent. The limit is lifted again for the connection's own writes.
    timeval limit{2, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    // An interrupted connect goes on in the background; it counts as failed rather than being
    // asked again, which the system would refuse.
    const int connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&*to), sizeof *to);
    limit = {0, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    struct ucred peer {};
    socklen_t size = sizeof peer;
    if (connected != 0 || ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || size != sizeof peer
        || peer.uid != ::geteuid()) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}
