#pragma once

#include "Bridge/Protocol.h"
#include "Bridge/Unix.h"
#include "BrowserData/Profile.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/types.h>

class SocketLoop;
class Store;

// The application's end of the extension sockets: it serves the application socket (the
// browsers' native-messaging hosts) and the Safari socket (the Safari handler). One thread of its
// own reads every connection, without ever waiting on one, and every message is handled on the
// main thread: handoffs teach the store app links, hellos are answered with the profile the
// extension runs in, route requests go to the route handling with the profile and a deadline
// counted from their arrival. It keeps no state of the routing itself.
//
// Only peers of this user are served, at most maxClients at a time; one more is closed at once,
// which its host takes for an application that cannot answer. The bridge serves for as long as it
// lives; letting go of it stops accepting and ends every connection.
class ExtensionBridge : public std::enable_shared_from_this<ExtensionBridge> {
public:
    // One accepted connection. Shared by the server's thread and by every piece of work that will
    // answer it (a hello waiting for the index, a verdict, a later push); once the connection is
    // closed, send does nothing, so late answers are dropped.
    class Client {
    public:
        Client(int fd, bool safari);
        ~Client();   // closes the connection unless it is closed already
        Client(const Client&) = delete;
        Client& operator=(const Client&) = delete;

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

    private:
        void writeSome();   // lock held

        mutable std::mutex lock_;   // guards closed_, unsent_, wake_, every write to and the closing of fd_
        bool closed_ = false;
        QByteArray unsent_;
        std::function<void()> wake_;
        const int fd_;
        const bool safari_;
    };
    using ClientPtr = std::shared_ptr<Client>;

    // At most this many connections are served at once; one more is closed as soon as it comes.
    static constexpr int maxClients = 512;
    // A connection's messages beyond this many waiting for the main thread are answered at once
    // as an absent application would answer them (a route request stays), so that a peer sending
    // faster than they are handled cannot grow the queue without end.
    static constexpr int maxQueued = 256;
    // Replies a peer leaves unread past this many bytes end its connection.
    static constexpr qsizetype maxUnsent = Unix::maxPending;

    // Main thread.
    static std::shared_ptr<ExtensionBridge> make(std::shared_ptr<Store> store);
    ~ExtensionBridge();
    ExtensionBridge(const ExtensionBridge&) = delete;
    ExtensionBridge& operator=(const ExtensionBridge&) = delete;

    // Called on the main thread with the profile found for each hello and Safari hello (null for
    // none). Unset in the application.
    std::function<void(const ProfilePtr& profile)> onHello;

    // Serves the socket at path and returns at once; the server's thread accepts. Does nothing but
    // log when another copy already serves the path, or when it cannot be served. Callers make
    // the process ignore the broken-pipe signal first. Main thread.
    void listen(const QString& path, bool safari);

    // Dispatches one message of a client that arrived at the time given (seconds since 1970;
    // now when not given). Main thread.
    void handle(const QJsonObject& message, const ClientPtr& client);
    void handle(const QJsonObject& message, const ClientPtr& client, double arrived);
    // Dispatches one message of the Safari socket once the store has an index; uuid is the
    // Safari profile the handler named. Main thread.
    void handleSafari(const QJsonObject& message, const QString& uuid, const ClientPtr& client, double arrived);

    // The user a connected peer runs as, none when the system does not say. Tests put another
    // user in its place; an empty function puts the system's answer back.
    using PeerUser = std::function<std::optional<uid_t>(int fd)>;
    static void setPeerUserForTesting(PeerUser peerUser = {});
    static std::optional<uid_t> peerUser(int fd);

private:
    explicit ExtensionBridge(std::shared_ptr<Store> store);
    void hello(const Protocol::Hello& hello, const ClientPtr& client);
    void route(const Protocol::RouteRequest& request, const QJsonObject& message, const ClientPtr& client,
               double arrived);
    void handoff(const QString& link, const QString& page, const ClientPtr& client);
    void safariHandling(const QJsonObject& message, const QString& uuid, const ClientPtr& client, double arrived);
    // The connection's profile: its key when known, else looked up again with the last hello's
    // token; then runs with the key (none when neither gives one).
    void withProfileKey(const ClientPtr& client, std::function<void(const std::optional<QString>& key)> work);

    std::shared_ptr<Store> store_;
    std::unique_ptr<SocketLoop> loop_;   // made by the first listen
};
