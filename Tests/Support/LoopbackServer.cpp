/*
 * Serves canned HTTP answers over loopback sockets. The constructor opens the listener and a wake
 * pipe, then starts a thread that accepts a client, reads and records its request, answers and
 * closes before it takes the next. Test threads and the server thread share the routes, counts and
 * heads under one lock. The destructor writes to the pipe, which is polled beside the socket, so a
 * waiting thread wakes and ends. A second class only binds a port, so that connecting to it fails.
 */
#include "Support/LoopbackServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A socket bound to an ephemeral loopback port; -1 when that fails.
int boundLoopbackSocket(int* port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port was left at zero, so the kernel picks a free one; getsockname reads back which.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        return -1;
    }
    *port = ntohs(address.sin_port);
    return fd;
}

QString loopbackUrl(int port, const QString& path) {
    return QStringLiteral("http://127.0.0.1:%1").arg(port) + path;
}

void sendAll(int fd, const QByteArray& bytes) {
    qsizetype sent = 0;
    // One send may take only part of the bytes, so the rest is offered again from where it
    // stopped.
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL: a client that went away must not kill the test process.
        const ssize_t n = ::send(fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += n;
    }
}

QByteArray reason(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 404:
        return "Not Found";
    default:
        return "Status";
    }
}

}

LoopbackServer::LoopbackServer() {
    listener_ = boundLoopbackSocket(&port_);
    // The steps run left to right and stop at the first failure, so a descriptor that was never
    // opened stays -1 and the destructor passes over it.
    const bool ready = listener_ >= 0 && ::listen(listener_, 16) == 0 && ::pipe2(wake_, O_CLOEXEC) == 0;
    EXPECT_TRUE(ready) << "cannot start the loopback server";
    if (ready)
        thread_ = std::thread([this] { run(); });
}

LoopbackServer::~LoopbackServer() {
    if (wake_[1] >= 0) {
        const char byte = 0;
        // The byte is never read, so the pipe stays readable and every later poll sees the stop
        // too.
        [[maybe_unused]] const ssize_t n = ::write(wake_[1], &byte, 1);
    }
    // The thread must have ended before the descriptors are closed, since it polls them until
    // then.
    if (thread_.joinable())
        thread_.join();
    for (int fd : {listener_, wake_[0], wake_[1]})
        if (fd >= 0)
            ::close(fd);
}

void LoopbackServer::route(const QString& path, Response response) {
    std::lock_guard guard(lock_);
    routes_.insert(path, std::move(response));
}

QString LoopbackServer::url(const QString& path) const {
    return loopbackUrl(port_, path);
}

int LoopbackServer::hits(const QString& path) const {
    std::lock_guard guard(lock_);
    return hits_.value(path);
}

QByteArray LoopbackServer::lastHead(const QString& path) const {
    std::lock_guard guard(lock_);
    return heads_.value(path);
}

// False once the server is stopping or when nothing came in time (-1: no limit).
bool LoopbackServer::waitReadable(int fd, int timeoutMs) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    int ready;
    do
        ready = ::poll(fds, 2, timeoutMs);
    while (ready < 0 && errno == EINTR);
    // A stop wins even when the socket is ready as well.
    return ready > 0 && !(fds[1].revents & POLLIN) && (fds[0].revents & (POLLIN | POLLHUP | POLLERR));
}

// False when the server stops or the client goes away during the pause, so that a client
// that gave up does not hold back the next one.
bool LoopbackServer::pause(int client, std::chrono::milliseconds delay) {
    // A fixed deadline keeps an interrupted poll from starting the whole pause again.
    const auto deadline = std::chrono::steady_clock::now() + delay;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return true;
        // POLLIN is not asked for on the client, as unread bytes from it would make poll return at
        // once, over and over.
        pollfd fds[2] = {{client, POLLRDHUP, 0}, {wake_[0], POLLIN, 0}};
        const int ready = ::poll(fds, 2, int(left.count()));
        if (ready < 0 && errno != EINTR)
            return false;
        if (ready > 0 && ((fds[0].revents & (POLLRDHUP | POLLHUP | POLLERR)) || (fds[1].revents & POLLIN)))
            return false;
    }
}

void LoopbackServer::run() {
    while (waitReadable(listener_, -1)) {
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        serve(client);
        ::close(client);
    }
}

void LoopbackServer::serve(int client) {
    QByteArray request;
    while (!request.contains("\r\n\r\n")) {
        // A client that never finishes its request is given up after a few seconds.
        if (request.size() > 64 * 1024 || !waitReadable(client, 5000))
            return;
        char buffer[4096];
        const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
        if (n <= 0)
            return;
        request.append(buffer, n);
    }
    // "GET /path HTTP/1.1": the target is the second word of the first line.
    const QList<QByteArray> words = request.left(request.indexOf("\r\n")).split(' ');
    // A query string stays in the path, so /a?x=1 needs its own route and has its own count.
    const QString path = words.size() >= 2 ? QString::fromUtf8(words[1]) : QString();

    Response response(404, "not found");
    {
        // The response is copied under the lock and sent after its release, so a long delay does
        // not block route or hits. Requests without a route and dropped ones are counted too.
        std::lock_guard guard(lock_);
        hits_[path] += 1;
        heads_[path] = request.left(request.indexOf("\r\n\r\n"));
        if (const auto found = routes_.constFind(path); found != routes_.cend())
            response = *found;
    }
    if (response.dropConnection)
        return;

    QByteArray head =
        "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reason(response.status) + "\r\nConnection: close\r\n";
    if (response.contentLength)
        head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    if (response.location)
        head += "Location: " + response.location->toUtf8() + "\r\n";
    // The head goes out before the delay, so the client can have the status while it still waits
    // for the body.
    sendAll(client, head + "\r\n");
    if (response.delay.count() > 0 && !pause(client, response.delay))
        return;
    sendAll(client, response.body);
    ::shutdown(client, SHUT_WR);
}

RefusingPort::RefusingPort() {
    socket_ = boundLoopbackSocket(&port_);
    EXPECT_GE(socket_, 0) << "cannot bind a loopback port";
}

RefusingPort::~RefusingPort() {
    if (socket_ >= 0)
        ::close(socket_);
}

QString RefusingPort::url(const QString& path) const {
    return loopbackUrl(port_, path);
}
