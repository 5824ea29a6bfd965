/*
 * Plays both neighbours of the bridge over raw descriptors: an application that accepts socket
 * connections and exchanges lines, and an extension that exchanges frames over a pair of
 * descriptors. Reads go through one poll-based wait, so a silent peer ends in an empty result
 * rather than a hang. A line connection buffers what it reads and hands out one message at a time,
 * while the frame reader asks for exact byte counts.
 */
#include "Support/ExtensionPeers.h"

#include "Bridge/Frames.h"
#include "Bridge/Protocol.h"
#include "Platform/PrivateFiles.h"

#include <QFile>
#include <QJsonDocument>

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Long enough for any machine under sanitizers; only a broken peer ever reaches it.
constexpr int graceMs = 30000;

bool readable(int fd, int waitMs = graceMs) {
    pollfd wanted{fd, POLLIN, 0};
    int ready;
    do {
        ready = ::poll(&wanted, 1, waitMs);
    } while (ready < 0 && errno == EINTR);
    // A hang-up or an error also counts as ready, so the read that follows sees the end at once
    // instead of waiting out the grace.
    return ready > 0;
}

}

QByteArray readGuarded(int fd, qsizetype count) {
    QByteArray bytes;
    while (bytes.size() < count && readable(fd)) {
        char chunk[65536];
        // Never asks beyond count, so bytes of the next frame stay in the descriptor for the next
        // call.
        const std::size_t want = std::min(sizeof chunk, std::size_t(count - bytes.size()));
        const ssize_t got = ::read(fd, chunk, want);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        bytes.append(chunk, qsizetype(got));
    }
    return bytes;
}

LinePeer::~LinePeer() {
    close();
}

std::optional<QJsonObject> LinePeer::next() {
    while (true) {
        // One read may bring several lines, and poll knows nothing of those already buffered, so
        // they are handed out before the descriptor is asked.
        if (const auto line = lines_.takeLine()) {
            const auto message = Protocol::message(*line);
            return message ? *message : QJsonObject{{"notJSON", QString::fromUtf8(*line)}};
        }
        if (fd_ < 0 || !readable(fd_))
            return std::nullopt;
        char chunk[65536];
        const ssize_t got = ::read(fd_, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return std::nullopt;
        lines_.add(QByteArrayView(chunk, qsizetype(got)));
    }
}

void LinePeer::send(const QJsonObject& message) {
    sendBytes(Protocol::line(message));
}

void LinePeer::sendBytes(const QByteArray& bytes) {
    if (fd_ >= 0)
        Unix::sendAll(fd_, bytes);
}

void LinePeer::close() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

FakeApplication::FakeApplication(QString path) : path_(std::move(path)) {
    const Unix::SocketAddress address(path_);
    if (!address)
        return;
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // A socket file left at the path would make bind fail with EADDRINUSE.
    QFile::remove(path_);
    if (::bind(listener_, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0
        || ::chmod(address->sun_path, 0600) != 0 || ::listen(listener_, 16) != 0)
        stop();
}

FakeApplication::~FakeApplication() {
    stop();
}

std::unique_ptr<LinePeer> FakeApplication::accept() {
    return accept(graceMs);
}

std::unique_ptr<LinePeer> FakeApplication::accept(int waitMs) {
    if (listener_ < 0 || !readable(listener_, waitMs))
        return nullptr;
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    return fd < 0 ? nullptr : std::make_unique<LinePeer>(fd);
}

void FakeApplication::stop() {
    if (listener_ >= 0) {
        ::close(listener_);
        QFile::remove(path_);
    }
    // With -1 a second call does nothing, so the destructor after stop() cannot remove a file that
    // a later server has put at the same path.
    listener_ = -1;
}

void FakeExtension::send(const QJsonObject& message) {
    sendBytes(BrowserExtension::frame(QJsonDocument(message).toJson(QJsonDocument::Compact)));
}

void FakeExtension::sendBytes(const QByteArray& bytes) {
    PrivateFiles::writeAll(toHost_, bytes.constData(), bytes.size());
}

// Nothing also comes back for a frame whose body is no message; nextBody() tells that apart from
// the end of the output.
std::optional<QJsonObject> FakeExtension::next() {
    const auto body = nextBody();
    if (!body)
        return std::nullopt;
    return Protocol::message(*body);
}

std::optional<QByteArray> FakeExtension::nextBody() {
    return BrowserExtension::readFrame([this](qsizetype count) -> std::optional<QByteArray> {
        const QByteArray bytes = readGuarded(fromHost_, count);
        if (bytes.isEmpty())
            return std::nullopt;
        return bytes;
    });
}

QJsonObject FakeExtension::hello(const QString& token, const std::optional<QString>& firefox, const QString& version) {
    QJsonObject message{{"hello", token}, {"version", version}};
    if (firefox)
        message.insert("firefox", *firefox);
    return message;
}

QJsonObject FakeExtension::route(const QJsonValue& id, const QString& link, const QString& from) {
    return {{"id", id}, {"route", link}, {"from", from}, {"wait", 1500}, {"via", "click"}};
}

QJsonObject FakeExtension::handoff(const QString& link, const QString& page) {
    return {{"handoff", link}, {"page", page}};
}
