#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>
#include <variant>

// The messages between the browsers' extensions and the application: JSON objects, one per line,
// ended by a single line feed. Requests come from the extensions; replies and later notes go back.
namespace Protocol {

// Which socket a message came in on: the application's (native-messaging hosts) or Safari's
// (the Safari handler, which adds the Safari profile to every message).
enum class Socket { application, safari };

// An app link that a page opened. Gets no reply.
struct Handoff {
    QString link;   // "handoff"
    QString page;   // "page"
};

// An extension that started in a profile (application socket): its token, and in Firefox its
// instance identifier, lead to the profile.
struct Hello {
    QString token;
    std::optional<QString> firefox;
    std::optional<QString> version;
};

// A Safari hello: only the key's presence counts.
struct SafariHello {
    std::optional<QString> version;
};

// A link clicked in a page: should it stay, or move to another profile?
struct RouteRequest {
    QJsonValue id;                     // echoed unchanged in the reply and in a later "close"
    QString route;                     // the link
    std::optional<QString> from;       // the page it was clicked on
    std::optional<qint64> container;   // Firefox's container number; application socket only
    double wait = 0;                   // milliseconds the extension waits for the reply
    bool click = false;                // asked on the click itself, before the link loaded
};

// A message of no known kind: ignored, without an answer.
struct Ignored {};

using Request = std::variant<Ignored, Handoff, Hello, SafariHello, RouteRequest>;

constexpr double defaultWait = 1500;
constexpr double maxWait = 10000;

// What a message asks, decided in this order: a handoff (both sockets); on the Safari socket a
// hello when "hello" is there at all, on the application socket only when it is a text; then a
// route request ("id" of any kind and a text "route").
Request request(const QJsonObject& message, Socket socket);

// The "wait" of a request in milliseconds: at most maxWait; defaultWait when absent or not a number.
double waitMilliseconds(const QJsonObject& message);

// The Safari profile a message of the Safari socket names: "safari" when it is a text, else "".
QString safariProfile(const QJsonObject& message);

// The application's answer to a hello: "app" true, the profile's label (null when none was found)
// and why links are not moved at present (null while they are).
QJsonObject helloReply(const std::optional<QString>& profile, const std::optional<QString>& off);
// The answers to a route request: the link stays, with the reason; or it moved, to the named
// profile, as the link that was opened.
QJsonObject stayedReply(const QJsonValue& id, const QString& why, const std::optional<QString>& off);
QJsonObject movedReply(const QJsonValue& id, const QString& to, const QString& url, const std::optional<QString>& off);
// Later notes on the application socket: close the tab of an earlier request; load an earlier
// request's link again where it was clicked.
QJsonObject closeMessage(const QJsonValue& id);
QJsonObject reopenMessage(const QString& route);

// The made-up answer to a message the application answers, as the application takes it: "app"
// false for a hello, the "id" with "moved" false for a route request; nothing for the others.
std::optional<QJsonObject> madeUpAnswer(const Request& request);

// What an absent application would answer, in order: "app" false for a message with "hello",
// the request's "id" with "moved" false for one with "id"; nothing for anything else.
QList<QJsonObject> madeUpAnswers(const QJsonObject& message);

// The object as one line: compact JSON, so no line feed inside, followed by one line feed.
QByteArray line(const QJsonObject& message);

// A received line as a message; nothing when it is not JSON or not an object.
std::optional<QJsonObject> message(QByteArrayView line);

}
