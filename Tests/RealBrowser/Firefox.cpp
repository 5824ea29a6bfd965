/*
 * Drives a running Firefox over one TCP connection to its Marionette port. The connect step polls
 * the profile for the port, opens the socket, checks the server's greeting and starts a session;
 * only then do other commands make sense. Each command is framed, sent and matched to its answer
 * by id, one at a time. Bytes received beyond the current message wait in a shared buffer for the
 * next read.
 */
#include "RealBrowser/Firefox.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// A command's answer comes well within this, even on a loaded machine.
constexpr std::chrono::seconds commandGrace{30};

// The caller owns the returned descriptor; -1 means no connection, and nothing is left open.
int connectLocal(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(std::uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}

Firefox::Firefox(const QString& profile, const QStringList& arguments, const QProcessEnvironment& environment,
                 const QString& logFile)
    : profile_(profile),
      process_(QStringList{QString::fromLatin1(program), "--headless", "--no-remote", "--marionette",
                           "--remote-allow-system-access", "--profile", profile}
                   + arguments,
               environment, logFile) {
}

// The body runs before the members are destroyed, so the connection closes before process_ goes.
Firefox::~Firefox() {
    if (socket_ >= 0)
        ::close(socket_);
}

// The limit covers the port, the connection and the greeting; the session command then has
// commandGrace of its own.
bool Firefox::connect(std::chrono::milliseconds within) {
    const auto deadline = Clock::now() + within;
    // The port file appears once Marionette listens; a port read too early is tried again.
    while (socket_ < 0) {
        if (Clock::now() >= deadline)
            return false;
        QFile file(profile_ + "/MarionetteActivePort");
        if (file.open(QIODevice::ReadOnly)) {
            const int port = file.readAll().trimmed().toInt();
            if (port > 0)
                socket_ = connectLocal(port);
        }
        if (socket_ < 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // The server speaks first: its application type and protocol level.
    const auto greeting = read(deadline);
    if (!greeting || greeting->toObject().value("applicationType") != "gecko")
        return false;
    return call("WebDriver:NewSession", {{"capabilities", QJsonObject{}}}).has_value();
}

// Takes one message off the front of pending_, receiving more only while it is incomplete. With
// "2:{}15:[1," it returns the empty object and leaves "15:[1," for the next call.
std::optional<QJsonValue> Firefox::read(Clock::time_point deadline) {
    while (true) {
        if (const qsizetype colon = pending_.indexOf(':'); colon >= 0) {
            bool isNumber = false;
            const qsizetype length = pending_.left(colon).toLongLong(&isNumber);
            if (!isNumber || length < 0)
                return std::nullopt;
            if (pending_.size() - colon - 1 >= length) {
                const QByteArray message = pending_.mid(colon + 1, length);
                pending_.remove(0, colon + 1 + length);
                const QJsonDocument document = QJsonDocument::fromJson(message);
                // The greeting is an object and answers are arrays; unparsable text becomes an
                // empty object, which call skips.
                return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
            }
        }
        if (!readMore(socket_, pending_, deadline))
            return std::nullopt;
    }
}

std::optional<QJsonValue> Firefox::call(const QString& command, const QJsonObject& params) {
    if (socket_ < 0)
        return std::nullopt;
    const int id = nextId_++;
    const QByteArray body = QJsonDocument(QJsonArray{0, id, command, params}).toJson(QJsonDocument::Compact);
    // The length counts UTF-8 bytes, not characters.
    const QByteArray bytes = QByteArray::number(body.size()) + ':' + body;
    // MSG_NOSIGNAL makes a closed connection an error here instead of a SIGPIPE that would end the
    // test process.
    if (::send(socket_, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL) != bytes.size()) {
        error_ = command + ": not sent";
        return std::nullopt;
    }
    const auto deadline = Clock::now() + commandGrace;
    while (const auto message = read(deadline)) {
        const QJsonArray answer = message->toArray();
        // Skips anything but this command's answer, such as a late one to a command that timed
        // out; the deadline stays the same.
        if (answer.size() != 4 || answer.at(0).toInt() != 1 || answer.at(1).toInt() != id)
            continue;
        if (!answer.at(2).isNull()) {
            error_ = command + ": " + answer.at(2).toObject().value("message").toString();
            return std::nullopt;
        }
        return answer.at(3);
    }
    error_ = command + ": no answer";
    return std::nullopt;
}

// A result without "value" gives an undefined QJsonValue, not nullopt. Results that are bare
// arrays, as for WebDriver:GetWindowHandles, need call instead.
std::optional<QJsonValue> Firefox::value(const QString& command, const QJsonObject& params) {
    const auto result = call(command, params);
    if (!result)
        return std::nullopt;
    return result->toObject().value("value");
}
