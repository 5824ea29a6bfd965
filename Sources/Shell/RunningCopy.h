#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

// One running application per user. A start that asks for no mode claims the lock
// "application.lock" in the user's private runtime folder; the holder is the application and
// serves "application.sock" beside it. Any later start hands its links to it there (or, with
// none, asks for the panel) and ends; the running copy learns who sent them from the system,
// never from the message. The simulated world's application is one per user too, with a lock
// and socket of its own in the world's folder, so a desktop link never lands in made-up browsers
// and a simulated start never reaches the real application.
namespace RunningCopy {

inline const QString lockName = QStringLiteral("application.lock");
inline const QString socketName = QStringLiteral("application.sock");

// The folder of the lock and the socket: "Brevanto" in the runtime folder, made for this user
// alone; nothing when it is not private or cannot be made.
std::optional<QString> folder();

// What a running application registers as (RunningApps), so that `--quit` asks only its own
// kind: the bundle identifier, with ".simulate" after it for the simulated world's.
QString registeredAs(const QString& bundleID, bool simulated);

// What claiming the lock found.
enum class Claim {
    application,   // this process holds the lock for the rest of its life
    running,       // another process holds it: the application is running
    unavailable,   // the lock cannot be had (no private folder, a link in its place, ...)
};
// Takes the lock in folder without waiting. A process that holds it already keeps it.
Claim claim(const QString& folder);
// Lets go of this process's lock, as if it had ended.
void releaseForTesting();

// Binds the socket at path for this user alone (bound under umask 077, then 0600; only an old
// socket of this user is replaced, anything else at the path is refused) and listens. The
// listening descriptor, non-blocking and closed on exec; -1 when that cannot be done (logged).
int listen(const QString& path);

// The links among a start's arguments, in order: an argument that begins with "-" is never one,
// an absolute path becomes its file link, anything else is passed on as given.
QStringList links(const QStringList& arguments);

// The first of a start's arguments that is neither an option ("-…") nor a link the application
// opens (an http or https link with a host, a file link or an absolute path, a link of the
// program's own scheme); nothing when every one is. Such a start is refused before any hand-off.
std::optional<QString> notALink(const QStringList& arguments);

// The request a start sends, one JSON object: {"open":[links…]}, or {"show":true} without links.
QJsonObject request(const QStringList& links);
// The running copy's answer once it has taken a request.
QJsonObject accepted();

// How long a start waits for the socket and the answer, in seconds.
inline constexpr double handOffWait = 5;
// What a start says when the running copy does not answer in time.
QString noAnswer();

// Sends the request for links to the application at path, waiting at most wait seconds for the
// socket (the holder of the lock may still be starting) and for the answer. True when the
// application took it.
bool handOff(const QString& path, const QStringList& links, double wait = handOffWait);

}
