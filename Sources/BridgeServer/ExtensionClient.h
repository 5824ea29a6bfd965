#pragma once

#include "Bridge/Unix.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>

// One accepted connection of the extension bridge (ExtensionBridge::Client), read and written by
// the socket server's thread. Shared by that thread and by every piece of work that will
// answer it (a hello waiting for the index, a verdict, a later push); once the connection is
// closed, send does nothing, so late answers are dropped.
class ExtensionClient {
public:
    // Replies a peer leaves unread past this many bytes end its connection.
    static constexpr qsizetype maxUnsent = Unix::maxPending;

    ExtensionClient(int fd, bool safari);
    ~ExtensionClient();   // closes the connection unless it is closed already
    ExtensionClient(const ExtensionClient&) = delete;
    ExtensionClient& operator=(const ExtensionClient&) = delete;

    int fd() const { return fd_; }
    bool safari() const { return safari_; }   // came in on the Safari socket

    // Writes the message as one whole line after those before it; any thread, never waits:
    // the server's thread writes it, as soon as the peer takes it (a client no server reads
    // writes what the peer takes at once). Nothing once closed. A peer whose unread replies
    // pass maxUnsent is cut off.
    void send(const QJsonObject& message);
    // Closes the connection once; a later send writes nothing, not even to a descriptor the
    // system has handed out again since. The server's thread, or a client no server reads.
    void close();
    bool closed() const;
    // Ends the connection in both directions; the server's thread then closes it.
    void shutDown();

    // The server's thread: wake asks it to write what this client keeps; flush writes what
    // the peer takes now and tells whether anything is left.
    void watchedBy(std::function<void()> wake);
    bool flush();

    // What the connection's last hello said, and the profile it led to. Main thread only.
    std::optional<QString> token;
    std::optional<QString> firefox;
    std::optional<QString> profileKey;
    // Messages read from this connection and not yet handled on the main thread.
    std::atomic<int> queued = 0;
    // Whether the connection's profile is known (set on the main thread, read on the server's):
    // only then, or once it said hello, is a route request's link prepared on its way in; without
    // a profile it stays at once.
    std::atomic<bool> inProfile = false;
    // A hello came on the connection (the server's thread): what follows it is prepared while
    // the profile is still looked up.
    std::atomic<bool> greeted = false;

private:
    void writeSome();   // lock held

    mutable std::mutex lock_;   // guards closed_, unsent_, wake_, every write to and the closing of fd_
    bool closed_ = false;
    QByteArray unsent_;
    std::function<void()> wake_;
    const int fd_;
    const bool safari_;
};
