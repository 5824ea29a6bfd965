#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>
#include <optional>
#include <sys/un.h>

// The Unix-domain stream sockets of the extension protocol: addresses, line reading, and a client
// that talks only to a server of this user. Shared by the application's server, the
// native-messaging host and the Safari handler.
namespace Unix {

// Bytes asked for by one read of a connection.
constexpr qsizetype readSize = 65536;
// A line still without its line feed may hold this many bytes; one more ends the connection.
constexpr qsizetype maxPending = 1048576;

// The longest socket path in UTF-8 bytes that is its own address. The protocol fixes it at what
// the smallest address record of the supported systems holds (104 bytes with the zero byte), so
// every end agrees on which paths are written out whole, although Linux's record would hold a few
// more.
constexpr qsizetype maxPath = 103;

// The address of a socket file: zero-filled, the path's UTF-8 bytes and one zero byte. Nothing for
// a path longer than maxPath, an empty path, or one holding a zero byte (the system would take
// either for a name outside the file system). Bind and connect with sizeof(sockaddr_un) as the
// length.
std::optional<sockaddr_un> address(const QString& path);

// The address of a socket file for the binds, connects and checks made while it lives, whatever
// the length of the path. A path of at most maxPath bytes is its own address (address()); a
// longer one is reached through its folder, held open meanwhile and named by this process's
// descriptor ("/proc/self/fd/N/name"), so that a long home or temporary folder never leaves a
// socket without a place. lstat, chmod and unlink given sun_path reach the same file in either
// form, and a link at the socket's own name is still not followed by them. Nothing when the path
// has no usable name, its folder cannot be opened, or even the short form does not fit.
class SocketAddress {
public:
    explicit SocketAddress(const QString& path);
    ~SocketAddress();
    SocketAddress(const SocketAddress&) = delete;
    SocketAddress& operator=(const SocketAddress&) = delete;

    explicit operator bool() const { return address_.has_value(); }
    const sockaddr_un& operator*() const { return *address_; }
    const sockaddr_un* operator->() const { return &*address_; }

private:
    std::optional<sockaddr_un> address_;
    int folder_ = -1;
};

// Splits a byte stream into its lines, one read at a time. The pending bytes are bounded: after
// every complete line was taken, more than maxPending bytes left over mean the peer sends a line
// that never ends, and the stream must stop.
class LineSplitter {
public:
    // Adds the bytes of one read.
    void add(QByteArrayView bytes);
    // The next complete non-empty line without its line feed, in order; nothing when no line feed
    // is pending. Empty lines are passed over.
    std::optional<QByteArray> takeLine();
    // True when, with every complete line taken, more than maxPending bytes are pending.
    bool overflowing() const;

private:
    QByteArray pending_;
    qsizetype start_ = 0;      // bytes before it were taken already
    qsizetype searched_ = 0;   // no line feed lies between start_ and here
};

// Reads fd until it ends, fails, or a line grows past maxPending, and calls onLine with each
// non-empty line (without its line feed) in order, on the calling thread. What is pending when
// reading stops is dropped. The caller owns fd and closes it afterwards.
void readLines(int fd, const std::function<void(const QByteArray& line)>& onLine);

// Sends every byte (again after a short or interrupted send); false when the peer is gone or the
// send fails. Never raises the broken-pipe signal. The caller keeps one writer at a time per
// connection, so lines never interleave.
bool sendAll(int fd, QByteArrayView bytes);

// A connection to the socket at path (of any length, see SocketAddress), or -1. Only a server of this user is talked to: the path
// must be a socket (never a link to one) owned by this user, and the process that accepted must
// run as this user; anything else counts as no server there. The descriptor closes on exec.
int connectToServer(const QString& path);

}
