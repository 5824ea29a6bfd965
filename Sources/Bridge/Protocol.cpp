/*
 * Turns received JSON objects into typed requests, builds the objects that are sent back, and
 * converts between objects and single lines. A received line goes through message() to become an
 * object, request() sorts that into one alternative of the variant, and what a reply builder
 * returns goes out through line(). No function here keeps state between calls, so their order is
 * up to the caller.
 */
#include "Bridge/Protocol.h"

#include "Base/Numbers.h"

#include <QJsonDocument>

#include <algorithm>

namespace Protocol {
namespace {

// A missing key reads as an undefined value, so absent, null and wrongly typed fields all come
// back as nothing. An empty string is still a text and comes back as one.
std::optional<QString> textOf(const QJsonObject& message, QLatin1String key) {
    const QJsonValue value = message.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

QJsonValue orNull(const std::optional<QString>& text) {
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

}

Request request(const QJsonObject& message, Socket socket) {
    const auto handoff = textOf(message, QLatin1String("handoff"));
    const auto page = textOf(message, QLatin1String("page"));
    // Both texts are needed: with "page" missing, the message goes on to the hello and route
    // checks below.
    if (handoff && page)
        return Handoff{*handoff, *page};

    const auto version = textOf(message, QLatin1String("version"));
    // The branch is chosen by socket alone, so a Safari message without "hello" skips the token
    // check and goes on to the route check. So does {"hello": 5, "id": 1, "route": "x"} on the
    // application socket, which becomes a route request.
    if (socket == Socket::safari) {
        if (message.contains(QLatin1String("hello")))
            return SafariHello{version};
    } else if (const auto token = textOf(message, QLatin1String("hello"))) {
        return Hello{*token, textOf(message, QLatin1String("firefox")), version};
    }

    const auto route = textOf(message, QLatin1String("route"));
    if (!message.contains(QLatin1String("id")) || !route)
        return Ignored{};
    RouteRequest result;
    result.id = message.value(QLatin1String("id"));
    result.route = *route;
    result.from = textOf(message, QLatin1String("from"));
    const QJsonValue container = message.value(QLatin1String("container"));
    if (socket == Socket::application && container.isDouble())
        result.container = toInt64(container.toDouble());
    result.wait = waitMilliseconds(message);
    // An absent "via" is an empty optional, which equals no text, so click is then false.
    result.click = textOf(message, QLatin1String("via")) == QLatin1String("click");
    return result;
}

double waitMilliseconds(const QJsonObject& message) {
    const QJsonValue wait = message.value(QLatin1String("wait"));
    // Only the upper end is bounded: 20000 becomes 10000, while 300 stays 300.
    return wait.isDouble() ? std::min(wait.toDouble(), maxWait) : defaultWait;
}

QString safariProfile(const QJsonObject& message) {
    return textOf(message, QLatin1String("safari")).value_or(QString());
}

QJsonObject helloReply(const std::optional<QString>& profile, const std::optional<QString>& off) {
    return {
        {QLatin1String("app"), true}, {QLatin1String("profile"), orNull(profile)}, {QLatin1String("off"), orNull(off)}};
}

QJsonObject stayedReply(const QJsonValue& id, const QString& why, const std::optional<QString>& off) {
    return {{QLatin1String("id"), id},
            {QLatin1String("moved"), false},
            {QLatin1String("why"), why},
            {QLatin1String("off"), orNull(off)}};
}

QJsonObject movedReply(const QJsonValue& id, const QString& to, const QString& url, const std::optional<QString>& off) {
    return {{QLatin1String("id"), id},
            {QLatin1String("moved"), true},
            {QLatin1String("to"), to},
            {QLatin1String("url"), url},
            {QLatin1String("off"), orNull(off)}};
}

QJsonObject closeMessage(const QJsonValue& id) {
    return {{QLatin1String("close"), id}};
}

QJsonObject reopenMessage(const QString& route) {
    return {{QLatin1String("reopen"), route}};
}

// Works on the sorted request, so a message gets one answer at most.
std::optional<QJsonObject> madeUpAnswer(const Request& request) {
    if (std::holds_alternative<Hello>(request) || std::holds_alternative<SafariHello>(request))
        return QJsonObject{{QLatin1String("app"), false}};
    if (const auto* route = std::get_if<RouteRequest>(&request))
        return QJsonObject{{QLatin1String("id"), route->id}, {QLatin1String("moved"), false}};
    return std::nullopt;
}

// Looks at the keys alone, without request(): a message with both "hello" and "id" gets two
// answers, and an "id" without a "route" is answered too.
QList<QJsonObject> madeUpAnswers(const QJsonObject& message) {
    QList<QJsonObject> answers;
    if (message.contains(QLatin1String("hello")))
        answers.append({{QLatin1String("app"), false}});
    if (message.contains(QLatin1String("id")))
        answers.append({{QLatin1String("id"), message.value(QLatin1String("id"))}, {QLatin1String("moved"), false}});
    return answers;
}

QByteArray line(const QJsonObject& message) {
    return QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n';
}

std::optional<QJsonObject> message(QByteArrayView line) {
    QJsonParseError error;
    // Parsed where it lies: the document keeps nothing of the bytes.
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromRawData(line.data(), line.size()), &error);
    // An array such as [1] parses without error, so the object check is needed as well.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

}
