#pragma once

#include "Platform/AppExtension.h"

#include <QJsonObject>
#include <QString>

#include <optional>

// The native side of the Safari web extension: each message goes to the running application over
// its Safari socket, with the Safari profile added, and the application's answer comes back. When
// the application cannot be reached or does not answer in time, the answer of an absent
// application is made up here, so the extension always gets one. Nothing is kept between
// requests; each has its own connection, so several may run at once.
namespace SafariWebExtensionHandler {

// The app group whose container holds the Safari socket.
inline const QString group = QStringLiteral("K8TQ2ZX5WM.com.quorvel.brevanto");

// Answers the first input item's message and completes the request with one item holding the
// answer. Blocks for the whole exchange.
void beginRequest(AppExtension::Context& context);

// One exchange with the application: the answering line's object, or nothing when there is no
// usable answer (no application, no container, no answer within the wait, the connection closed
// first, a message or line past the size limit of a line).
std::optional<QJsonObject> ask(const QJsonObject& message);

// What an absent application answers: "app" false for a hello, else the "id" unchanged with
// "moved" false, else an empty object.
QJsonObject alone(const QJsonObject& message);

// The app group's container folder, where the application serves the Safari socket: the group's
// folder in the application's data folder (Paths::data()); nothing when there is no home.
std::optional<QString> containerFolder();

// How long the exchange waits in all: the message's "wait" in milliseconds when it is a positive
// number (at most 10 s), else 1.5 s; never zero.
struct ReceiveTimeout {
    qint64 seconds = 0;
    qint64 microseconds = 0;
};
ReceiveTimeout receiveTimeout(const QJsonObject& message);

// Whether a line's object answers the message: any line with "app" answers a hello; otherwise a
// line whose "id" is a number equal to the message's numeric "id".
bool answers(const QJsonObject& message, const QJsonObject& line);

}
