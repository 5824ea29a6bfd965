#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

// The client side of a Chromium-family browser's process singleton: a running browser listens on
// a Unix-domain socket, and a second launch hands it its command line there instead of starting
// another process. Sending a profile's arguments this way opens the profile in the running
// browser. Nothing here keeps state; every call opens and closes its own socket.
namespace Singleton {

struct NotSent {   // nothing reached the browser
    QString reason;
    bool operator==(const NotSent&) const = default;
};
struct Ack {   // the browser took the command line
    bool operator==(const Ack&) const = default;
};
struct Refused {   // the browser answered that it is shutting down
    bool operator==(const Refused&) const = default;
};
struct NoReply {   // the message went out whole, but the browser closed or answered neither word
    bool operator==(const NoReply&) const = default;
};
struct TimedOut {   // the message went out whole, but the browser said nothing within the wait
    bool operator==(const TimedOut&) const = default;
};
using Result = std::variant<NotSent, Ack, Refused, NoReply, TimedOut>;

inline constexpr qsizetype maxMessage = 7936;     // bytes
inline constexpr qsizetype maxSocketPath = 103;   // UTF-8 bytes, the address's terminating NUL aside

// Hands the command line to the browser whose data folder is data and reads its answer, waiting
// at most wait seconds in all for it (a wait that is not finite and positive counts as a
// millisecond); an answer still unfinished then is TimedOut.
// Blocks the calling thread for the whole exchange; call it off the main thread.
Result send(const QString& data, const QString& argv0, const QStringList& arguments, const QString& cwd, double wait);

// "START", cwd, argv0 and the arguments in UTF-8, NUL between neighbours. Nothing when an element
// holds a NUL or the whole is longer than maxMessage.
std::optional<QByteArray> message(const QString& cwd, const QString& argv0, const QStringList& arguments);

// The socket to connect to for the data folder: the shorter of its "SingletonSocket" link and that
// link's absolute target (the target when equally long), and only when the cookie links of the
// data folder and of the socket's folder agree and are not empty.
std::optional<QString> socketPath(const QString& data);

// Sets SO_SNDTIMEO or SO_RCVTIMEO from seconds: whole seconds, then microseconds, both truncated.
// A value that is not finite and positive becomes a millisecond, never "wait forever".
void setTimeout(int fd, int option, double seconds);

}
