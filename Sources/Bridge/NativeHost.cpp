/*
 * Carries messages between a browser's pipes and the application's socket on two sides: serve()
 * reads frames and sends them as lines, while a reader thread for each connection turns incoming
 * lines into frames. A message that expects a reply leaves a made-up answer in owed_ once it is
 * sent; settle() removes it when the real answer comes, and what remains is written out when the
 * connection ends. connection_ guards the socket and that list, out_ guards the output, and
 * neither is taken while the other is held.
 */
#include "Bridge/NativeHost.h"

#include "Bridge/ExtensionSockets.h"
#include "Bridge/Frames.h"
#include "Bridge/Protocol.h"
#include "Bridge/Unix.h"
#include "Platform/PrivateFiles.h"

#include <QJsonDocument>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <new>
#include <sys/socket.h>
#include <unistd.h>

namespace NativeHost {

std::optional<Message> message(const QByteArray& body) {
    const auto object = Protocol::message(body);
    if (!object)
        return std::nullopt;
    return Message{QJsonDocument(*object).toJson(QJsonDocument::Compact), object->contains(QLatin1String("hello")),
                   Protocol::madeUpAnswers(*object),
                   Protocol::madeUpAnswer(Protocol::request(*object, Protocol::Socket::application))};
}

std::optional<QByteArray> readFully(int fd, qsizetype count) {
    QByteArray bytes;
    try {
        bytes = QByteArray(count, Qt::Uninitialized);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    qsizetype have = 0;
    while (have < count) {
        const ssize_t got = ::read(fd, bytes.data() + have, std::size_t(count - have));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            break;
        have += qsizetype(got);
    }
    // A partial read is still returned, so readFrame() can tell by its size that it was cut short:
    // 2 bytes of a 4-byte prefix are refused there.
    if (have == 0)
        return std::nullopt;
    bytes.truncate(have);
    return bytes;
}

Relay::Relay(int input, int output, QString socketPath)
    : input_(input), output_(output), socketPath_(std::move(socketPath)) {
}

// The shutdown wakes the reader, which closes the descriptor itself. The lock is released before
// the join because readConnection() takes it at its end; holding it here would block both for
// good.
Relay::~Relay() {
    {
        const std::lock_guard lock(connection_);
        if (sock_ >= 0) {
            ::shutdown(sock_, SHUT_RDWR);
            sock_ = -1;
        }
    }
    for (std::thread& reader : readers_)
        reader.join();
}

void Relay::serve() {
    const auto read = [this](qsizetype count) { return readFully(input_, count); };
    while (const auto body = BrowserExtension::readFrame(read)) {
        const auto next = message(*body);
        if (!next)
            continue;
        // Kept before forwarding, so a hello the application missed is still replayed on a later
        // connection.
        if (next->hello)
            hello_ = next->line;
        if (forward(*next))
            continue;
        // No answer is given twice here: send() records an owed answer only after it succeeds, and
        // this point is reached only when forwarding failed.
        for (const QJsonObject& answer : next->madeUpAnswers)
            writeFrame(QJsonDocument(answer).toJson(QJsonDocument::Compact));
    }
}

bool Relay::forward(const Message& message) {
    if (message.line.size() > Unix::maxPending)
        return false;
    bool connected;
    {
        const std::lock_guard lock(connection_);
        connected = sock_ >= 0;
    }
    if (!connected) {
        if (!connectToApp())
            return false;
        // The replayed hello goes without an owed answer, since the extension is not waiting for a
        // second one.
        if (!message.hello && hello_ && !send(*hello_))
            return false;
    }
    return send(message.line, message.owed);
}

bool Relay::connectToApp() {
    // No connection is open, so every earlier reader has seen its connection end or is about to.
    for (std::thread& reader : readers_)
        reader.join();
    readers_.clear();
    const int fd = Unix::connectToServer(socketPath_);
    if (fd < 0)
        return false;
    {
        const std::lock_guard lock(connection_);
        sock_ = fd;
    }
    // Started only after sock_ is set: a reader that ended sooner would find no match for fd, and
    // sock_ would then be left naming a closed descriptor.
    readers_.emplace_back([this, fd] { readConnection(fd); });
    return true;
}

bool Relay::send(const QByteArray& line, const std::optional<QJsonObject>& owed) {
    const std::lock_guard lock(connection_);
    if (sock_ < 0)
        return false;
    if (Unix::sendAll(sock_, line + '\n')) {
        // Still under the lock of the write, so even an immediate reply finds its entry: settle()
        // has to wait for the same lock.
        if (owed && owed_.size() < maxOwed)
            owed_.append(*owed);
        return true;
    }
    // The reader sees the end and closes the descriptor.
    ::shutdown(sock_, SHUT_RDWR);
    sock_ = -1;
    return false;
}

void Relay::readConnection(int fd) {
    // Passed on as the application wrote them, so later notes ("close", "reopen") reach the
    // extension like replies.
    Unix::readLines(fd, [this](const QByteArray& line) {
        settle(line);
        writeFrame(line);
    });
    QList<QJsonObject> unanswered;
    {
        const std::lock_guard lock(connection_);
        // send() or the destructor may have cleared sock_ already. Clearing and closing under one
        // lock keeps send() from writing to a closed or reused descriptor.
        if (sock_ == fd)
            sock_ = -1;
        ::close(fd);
        // A connection is made only once the reader of the one before has ended, so what is owed
        // belongs to this one.
        unanswered.swap(owed_);
    }
    // Written after the lock is released, so a browser that is slow to read does not hold up
    // connection_.
    for (const QJsonObject& answer : unanswered)
        writeFrame(QJsonDocument(answer).toJson(QJsonDocument::Compact));
}

// A line with "app" settles the first owed hello; one with "id" 7 and "moved" settles the first
// owed answer whose id is 7. Only one entry goes per line, so two hellos need two answers.
void Relay::settle(const QByteArray& line) {
    const auto answer = Protocol::message(line);
    if (!answer)
        return;
    const bool hello = answer->contains(QLatin1String("app"));
    const QJsonValue id = answer->value(QLatin1String("id"));
    if (!hello && (id.isUndefined() || !answer->contains(QLatin1String("moved"))))
        return;   // a later note, not an answer
    const std::lock_guard lock(connection_);
    const auto found = std::find_if(owed_.begin(), owed_.end(), [&](const QJsonObject& owed) {
        return hello ? owed.contains(QLatin1String("app")) : owed.value(QLatin1String("id")) == id;
    });
    if (found != owed_.end())
        owed_.erase(found);
}

// serve() and the reader thread both write here; the lock keeps the bytes of their frames from
// mixing.
void Relay::writeFrame(const QByteArray& body) {
    const QByteArray bytes = BrowserExtension::frame(body);
    const std::lock_guard lock(out_);
    PrivateFiles::writeAll(output_, bytes.constData(), bytes.size());
}

void run() {
    // Otherwise writing to a pipe whose reader has gone would kill the process instead of
    // returning an error.
    std::signal(SIGPIPE, SIG_IGN);
    Relay relay(STDIN_FILENO, STDOUT_FILENO, BrowserExtension::socketPath());
    relay.serve();
    // The browser closed the pipe: the connection, and a reader still writing to the browser,
    // end with the process.
    std::_Exit(0);
}

}
