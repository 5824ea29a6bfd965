#include "Shell/HandOffServer.h"

#include "Bridge/Unix.h"
#include "Platform/Log.h"
#include "Platform/ProcessTable.h"
#include "Shell/RunningCopy.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

const QString category = QStringLiteral("application");

std::mutex peerLock;
HandOffServer::Peer peerForTesting;

std::optional<ucred> peerOf(int fd) {
    {
        std::lock_guard guard(peerLock);
        if (peerForTesting)
            return peerForTesting(fd);
    }
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || size != sizeof peer)
        return std::nullopt;
    return peer;
}

// The links of an open request, or nothing for anything else.
std::optional<QStringList> linksOf(const QJsonObject& message) {
    const QJsonValue open = message.value(QStringLiteral("open"));
    if (!open.isArray() || open.toArray().isEmpty())
        return std::nullopt;
    QStringList links;
    for (const QJsonValue& link : open.toArray()) {
        if (!link.isString())
            return std::nullopt;
        links << link.toString();
    }
    return links;
}

void answer(int fd) {
    Unix::sendAll(fd, QJsonDocument(RunningCopy::accepted()).toJson(QJsonDocument::Compact) + '\n');
}

int millisecondsUntil(Clock::time_point when, Clock::time_point now) {
    return int(
        std::clamp<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(when - now).count() + 1, 0, 60000));
}

}

struct HandOffServer::Connection {
    int fd = -1;
    Clock::time_point deadline;   // for its line, then for its links to be taken
    quint64 request = 0;          // its open request waiting to be taken; 0 while it is read
    Unix::LineSplitter lines;
};

HandOffServer::HandOffServer(int listener, QString path) : listener_(listener), path_(std::move(path)) {
    struct stat file {};
    if (::lstat(QFile::encodeName(path_).constData(), &file) == 0) {
        device_ = file.st_dev;
        inode_ = file.st_ino;
    }
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake_ < 0 || listener_ < 0) {
        Log::error(category, QStringLiteral("can't serve the hand-off socket: later starts can't reach this one"));
        return;
    }
    thread_ = std::thread([this] { run(); });
}

HandOffServer::HandOffServer(int listener, QString path, Open open, Show show)
    : HandOffServer(listener, std::move(path)) {
    serve(std::move(open), std::move(show));
}

HandOffServer::~HandOffServer() {
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
    }
    if (wake_ >= 0)
        ::eventfd_write(wake_, 1);
    if (thread_.joinable())
        thread_.join();
    if (wake_ >= 0)
        ::close(wake_);
    if (listener_ >= 0)
        ::close(listener_);
    // Removed only while it is the socket this server bound: a later run may have replaced it.
    const QByteArray file = QFile::encodeName(path_);
    struct stat now {};
    if (::lstat(file.constData(), &now) == 0 && S_ISSOCK(now.st_mode) && now.st_dev == device_ && now.st_ino == inode_)
        ::unlink(file.constData());
}

void HandOffServer::setPeerForTesting(Peer peer) {
    std::lock_guard guard(peerLock);
    peerForTesting = std::move(peer);
}

void HandOffServer::serve(Open open, Show show) {
    open_ = std::move(open);
    show_ = std::move(show);
    for (const Request& request : std::exchange(waiting_, {}))
        take(request);
}

void HandOffServer::arrived(const Request& request) {
    if (!open_) {
        waiting_.push_back(request);
        return;
    }
    take(request);
}

void HandOffServer::take(const Request& request) {
    if (!request.links) {
        show_();
        return;
    }
    open_(*request.links, request.sender);
    {
        std::lock_guard guard(lock_);
        taken_.insert(request.id);
    }
    ::eventfd_write(wake_, 1);
}

void HandOffServer::run() {
    std::vector<Connection> connections;
    Clock::time_point acceptAgain;   // after a failed accept that would wake the loop for ever
    while (true) {
        std::set<quint64> taken;
        {
            std::lock_guard guard(lock_);
            if (stopping_)
                break;
            taken.swap(taken_);
        }
        // Answered once taken, or once the main thread kept it waiting too long: it is taken later.
        // A start that sent no whole line in time is let go unanswered.
        const Clock::time_point now = Clock::now();
        std::erase_if(connections, [&](const Connection& each) {
            const bool answered = each.request && (taken.contains(each.request) || now >= each.deadline);
            if (!answered && now < each.deadline)
                return false;
            if (answered)
                answer(each.fd);
            ::close(each.fd);
            return true;
        });

        std::vector<pollfd> polled{{wake_, POLLIN, 0}};
        const bool accepting = now >= acceptAgain;
        if (accepting)
            polled.push_back({listener_, POLLIN, 0});
        const size_t first = polled.size();
        Clock::time_point next = accepting ? now + std::chrono::seconds(60) : acceptAgain;
        for (const Connection& each : connections) {
            // One that waits for its links to be taken is not read again (-1: left out).
            polled.push_back({each.request ? -1 : each.fd, POLLIN, 0});
            next = std::min(next, each.deadline);
        }
        if (::poll(polled.data(), polled.size(), millisecondsUntil(next, now)) < 0 && errno != EINTR) {
            Log::error(category, QStringLiteral("the hand-off socket can't be waited on: %1").arg(errno));
            break;
        }
        if (polled[0].revents) {
            eventfd_t ignored = 0;
            ::eventfd_read(wake_, &ignored);
        }
        // Read before accepting: the new connections have no entry in polled.
        std::vector<bool> done(connections.size());
        for (size_t i = 0; i < connections.size(); ++i) {
            if (polled[first + i].revents & (POLLIN | POLLHUP | POLLERR))
                done[i] = !read(connections[i]);
        }
        for (size_t i = connections.size(); i-- > 0;) {
            if (done[i]) {
                ::close(connections[i].fd);
                connections.erase(connections.begin() + qsizetype(i));
            }
        }
        // Out of descriptors or memory, the waiting connection would wake the loop at once and for
        // ever: it rests a little first.
        if (accepting && polled[1].revents && !accept(connections))
            acceptAgain = Clock::now() + std::chrono::milliseconds(100);
    }
    for (const Connection& each : connections)
        ::close(each.fd);
}

bool HandOffServer::accept(std::vector<Connection>& connections) {
    while (true) {
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR)
                continue;
            return errno == EAGAIN || errno == EWOULDBLOCK;
        }
        // Whoever else could connect would choose where this user's links open.
        const std::optional<ucred> peer = peerOf(fd);
        if (!peer || peer->uid != ::geteuid()) {
            Log::error(category, QStringLiteral("refused a start of another user"));
            ::close(fd);
            continue;
        }
        if (int(connections.size()) >= maxClients) {
            Log::error(category, QStringLiteral("too many starts at once; one more was closed"));
            ::close(fd);
            continue;
        }
        Connection& connection = connections.emplace_back();
        connection.fd = fd;
        connection.deadline = Clock::now() + std::chrono::seconds(requestSeconds);
    }
}

bool HandOffServer::read(Connection& connection) {
    if (connection.request)
        return true;
    char buffer[4096];
    std::optional<QByteArray> line;
    while (!line) {
        const ssize_t count = ::recv(connection.fd, buffer, sizeof buffer, 0);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return true;
        if (count <= 0)
            return false;
        connection.lines.add(QByteArrayView(buffer, count));
        line = connection.lines.takeLine();
        if (!line && connection.lines.overflowing())
            return false;
    }

    const QJsonObject message = QJsonDocument::fromJson(*line).object();
    Request request;
    request.id = ++lastId_;
    request.links = linksOf(message);
    if (!request.links && !message.value(QStringLiteral("show")).toBool())
        return false;
    if (!request.links) {
        // Nobody to credit: the start goes at once, its request posted first so that whoever hears
        // the answer can count on it being on its way.
        QMetaObject::invokeMethod(
            this, [this, request] { arrived(request); }, Qt::QueuedConnection);
        answer(connection.fd);
        return false;
    }
    if (const auto peer = peerOf(connection.fd); peer && peer->pid > 0) {
        if (const qint32 parent = ProcessTable::system().parent(peer->pid); parent > 0)
            request.sender = parent;
    }
    connection.request = request.id;
    connection.deadline = Clock::now() + std::chrono::milliseconds(takeWaitMs);
    QMetaObject::invokeMethod(
        this, [this, request] { arrived(request); }, Qt::QueuedConnection);
    return true;
}
