#include "BridgeServer/ExtensionClient.h"

#include "Bridge/Protocol.h"
#include "Platform/Log.h"

#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const QString category = QStringLiteral("extension");

}

ExtensionClient::ExtensionClient(int fd, bool safari) : fd_(fd), safari_(safari) {
}

ExtensionClient::~ExtensionClient() {
    close();
}

void ExtensionClient::send(const QJsonObject& message) {
    const QByteArray line = Protocol::line(message);
    std::lock_guard guard(lock_);
    if (closed_)
        return;
    const bool idle = unsent_.isEmpty();
    unsent_ += line;
    if (!wake_) {
        writeSome();
        return;
    }
    if (unsent_.size() > maxUnsent) {
        Log::error(category, QStringLiteral("a connection that read none of its replies was closed"));
        unsent_.clear();
        ::shutdown(fd_, SHUT_RDWR);
        return;
    }
    // Behind bytes already waiting, the line waits too: lines go out whole and in order. Asked
    // under the lock, so never of a loop that has closed its clients to stop.
    if (idle)
        wake_();
}

void ExtensionClient::writeSome() {
    while (!unsent_.isEmpty()) {
        const ssize_t sent = ::send(fd_, unsent_.constData(), std::size_t(unsent_.size()), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent > 0) {
            unsent_.remove(0, qsizetype(sent));
            continue;
        }
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        // The peer is gone: nothing more goes to it, and the server's thread ends the connection.
        unsent_.clear();
        ::shutdown(fd_, SHUT_RDWR);
    }
}

void ExtensionClient::watchedBy(std::function<void()> wake) {
    std::lock_guard guard(lock_);
    wake_ = std::move(wake);
}

bool ExtensionClient::flush() {
    std::lock_guard guard(lock_);
    if (closed_)
        return false;
    writeSome();
    return !unsent_.isEmpty();
}

void ExtensionClient::close() {
    std::lock_guard guard(lock_);
    if (!closed_)
        ::close(fd_);
    closed_ = true;
    unsent_.clear();
}

bool ExtensionClient::closed() const {
    std::lock_guard guard(lock_);
    return closed_;
}

void ExtensionClient::shutDown() {
    std::lock_guard guard(lock_);
    if (!closed_)
        ::shutdown(fd_, SHUT_RDWR);
}
