#include "SafariHandler/SafariWebExtensionHandler.h"

#include "Base/Paths.h"
#include "Bridge/Protocol.h"
#include "Bridge/Unix.h"

#include <QUuid>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace SafariWebExtensionHandler {
namespace {

QJsonObject messageOf(const QVariant& value) {
    if (value.metaType() == QMetaType::fromType<QJsonObject>())
        return value.toJsonObject();
    if (value.metaType() == QMetaType::fromType<QVariantMap>())
        return QJsonObject::fromVariantMap(value.toMap());
    return {};
}

// Safari names a profile by its UUID, in the standard upper-case form, or by a text as it is.
QString profileOf(const QVariant& value) {
    if (value.metaType() == QMetaType::fromType<QUuid>())
        return value.toUuid().toString(QUuid::WithoutBraces).toUpper();
    if (value.metaType() == QMetaType::fromType<QString>())
        return value.toString();
    return {};
}

// Closes the connection on every way out of the exchange.
struct Connection {
    int fd;
    ~Connection() {
        if (fd >= 0)
            ::close(fd);
    }
};

}

std::optional<QString> containerFolder() {
    if (Paths::home().isEmpty())
        return std::nullopt;
    return Paths::data() + u'/' + group;
}

ReceiveTimeout receiveTimeout(const QJsonObject& message) {
    const QJsonValue wait = message.value(QStringLiteral("wait"));
    double milliseconds = 1500;
    // Zero or less would mean no limit at all to the system; such a wait gets the default.
    if (wait.isDouble() && std::isfinite(wait.toDouble()) && wait.toDouble() > 0)
        milliseconds = std::min(wait.toDouble(), 10000.0);
    const double seconds = milliseconds / 1000;
    const double whole = std::floor(seconds);
    ReceiveTimeout timeout{qint64(whole), qint64((seconds - whole) * 1000000)};
    if (timeout.seconds == 0 && timeout.microseconds == 0)
        timeout.microseconds = 1;
    return timeout;
}

bool answers(const QJsonObject& message, const QJsonObject& line) {
    if (message.contains(QStringLiteral("hello")) && line.contains(QStringLiteral("app")))
        return true;
    const QJsonValue id = message.value(QStringLiteral("id"));
    const QJsonValue lineID = line.value(QStringLiteral("id"));
    return id.isDouble() && lineID.isDouble() && id.toDouble() == lineID.toDouble();
}

QJsonObject alone(const QJsonObject& message) {
    const QList<QJsonObject> made = Protocol::madeUpAnswers(message);
    return made.isEmpty() ? QJsonObject() : made.front();
}

std::optional<QJsonObject> ask(const QJsonObject& message) {
    // One deadline for the whole exchange, from now: the extension stops waiting after its wait,
    // however the application's lines come.
    const ReceiveTimeout wait = receiveTimeout(message);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(wait.seconds)
        + std::chrono::microseconds(wait.microseconds);
    const auto container = containerFolder();
    if (!container)
        return std::nullopt;
    const QByteArray line = Protocol::line(message);
    // The application would end the connection unanswered: answer at once instead.
    if (line.size() - 1 > Unix::maxPending)
        return std::nullopt;
    // The client talks only to a server of this user.
    const Connection connection{Unix::connectToServer(*container + QStringLiteral("/extension.sock"))};
    if (connection.fd < 0)
        return std::nullopt;
    if (!Unix::sendAll(connection.fd, line))
        return std::nullopt;

    Unix::LineSplitter lines;
    QByteArray buffer(Unix::readSize, Qt::Uninitialized);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::microseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return std::nullopt;
        const timeval limit{time_t(left.count() / 1000000), suseconds_t(left.count() % 1000000)};
        ::setsockopt(connection.fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        const ssize_t count = ::recv(connection.fd, buffer.data(), std::size_t(buffer.size()), 0);
        if (count < 0 && errno == EINTR)
            continue;
        // The end, a failure, or a read that ran out of time.
        if (count <= 0)
            return std::nullopt;
        lines.add(QByteArrayView(buffer.constData(), count));
        while (const auto next = lines.takeLine()) {
            const auto object = Protocol::message(*next);
            if (object && answers(message, *object))
                return object;
        }
        if (lines.overflowing())
            return std::nullopt;
    }
}

void beginRequest(AppExtension::Context& context) {
    QJsonObject message;
    QString profile;
    const auto& items = context.inputItems();
    if (!items.empty() && items.front()) {
        message = messageOf(items.front()->userInfo.value(AppExtension::messageKey));
        profile = profileOf(items.front()->userInfo.value(AppExtension::profileKey));
    }
    message.insert(QStringLiteral("safari"), profile);
    const QJsonObject answer = ask(message).value_or(alone(message));
    context.completeRequest({AppExtension::Item{{{AppExtension::messageKey, answer.toVariantMap()}}}});
}

}
