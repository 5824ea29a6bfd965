#include "Shell/HandOffServer.h"

#include "Bridge/Unix.h"
#include "Platform/Log.h"
#include "Platform/ProcessTable.h"
#include "Shell/RunningCopy.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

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

}

struct HandOffServer::Connection {
    int fd = -1;
    std::optional<qint32> sender;
    QSocketNotifier* notifier = nullptr;
    QTimer* limit = nullptr;
    Unix::LineSplitter lines;

    ~Connection() {
        delete notifier;
        delete limit;
        if (fd >= 0)
            ::close(fd);
    }
};

HandOffServer::HandOffServer(int listener, QString path, Open open, Show show)
    : listener_(listener), path_(std::move(path)), open_(std::move(open)), show_(std::move(show)) {
    struct stat file {};
    if (::lstat(QFile::encodeName(path_).constData(), &file) == 0) {
        device_ = file.st_dev;
        inode_ = file.st_ino;
    }
    acceptor_ = new QSocketNotifier(listener_, QSocketNotifier::Read, this);
    connect(acceptor_, &QSocketNotifier::activated, this, [this] { accept(); });
}

HandOffServer::~HandOffServer() {
    connections_.clear();
    delete acceptor_;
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

void HandOffServer::accept() {
    while (true) {
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR)
                continue;
            // Out of descriptors or memory, the waiting connection would wake the loop at once
            // and for ever: it rests a little first.
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                acceptor_->setEnabled(false);
                QTimer::singleShot(100, this, [this] { acceptor_->setEnabled(true); });
            }
            return;
        }
        // Whoever else could connect would choose where this user's links open.
        const std::optional<ucred> peer = peerOf(fd);
        if (!peer || peer->uid != ::geteuid()) {
            Log::error(category, QStringLiteral("refused a start of another user"));
            ::close(fd);
            continue;
        }
        if (int(connections_.size()) >= maxClients) {
            Log::error(category, QStringLiteral("too many starts at once; one more was closed"));
            ::close(fd);
            continue;
        }
        auto connection = std::make_unique<Connection>();
        connection->fd = fd;
        Connection* raw = connection.get();
        connection->notifier = new QSocketNotifier(fd, QSocketNotifier::Read);
        connect(connection->notifier, &QSocketNotifier::activated, this, [this, raw] { read(raw); });
        connection->limit = new QTimer;
        connection->limit->setSingleShot(true);
        connect(connection->limit, &QTimer::timeout, this, [this, raw] { drop(raw); });
        connection->limit->start(requestSeconds * 1000);
        connections_.push_back(std::move(connection));
    }
}

void HandOffServer::read(Connection* connection) {
    char buffer[4096];
    while (true) {
        const ssize_t count = ::recv(connection->fd, buffer, sizeof buffer, 0);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        if (count <= 0) {
            drop(connection);
            return;
        }
        connection->lines.add(QByteArrayView(buffer, count));
        if (const auto line = connection->lines.takeLine()) {
            take(connection, *line);
            return;
        }
        if (connection->lines.overflowing()) {
            drop(connection);
            return;
        }
    }
}

void HandOffServer::take(Connection* connection, const QByteArray& line) {
    const QJsonObject message = QJsonDocument::fromJson(line).object();
    const std::optional<QStringList> links = linksOf(message);
    const bool show = message.value(QStringLiteral("show")).toBool();
    if (!links && !show) {
        drop(connection);
        return;
    }
    // The start waits for the answer, so its parent can still be read; the links are taken
    // before it is answered, so that the application that started it, its parent's parents, is
    // still running while they are credited to it.
    std::optional<qint32> sender;
    if (links) {
        if (const auto peer = peerOf(connection->fd); peer && peer->pid > 0) {
            if (const qint32 parent = ProcessTable::system().parent(peer->pid); parent > 0)
                sender = parent;
        }
        open_(*links, sender);
    }
    Unix::sendAll(connection->fd, QJsonDocument(RunningCopy::accepted()).toJson(QJsonDocument::Compact) + '\n');
    drop(connection);
    if (!links)
        show_();
}

void HandOffServer::drop(Connection* connection) {
    // The notifier that called may be this connection's: it goes on a later turn of the loop.
    const auto found = std::find_if(connections_.begin(), connections_.end(),
                                    [&](const auto& each) { return each.get() == connection; });
    if (found == connections_.end())
        return;
    std::unique_ptr<Connection> gone = std::move(*found);
    connections_.erase(found);
    gone->notifier->setEnabled(false);
    gone->limit->stop();
    gone->notifier->deleteLater();
    gone->limit->deleteLater();
    gone->notifier = nullptr;
    gone->limit = nullptr;
}
