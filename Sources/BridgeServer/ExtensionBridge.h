#pragma once

#include "BrowserData/Profile.h"

#include <QJsonObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/types.h>

class Store;

// The application's end of the extension sockets: it serves the application socket (the
// browsers' native-messaging hosts) and the Safari socket (the Safari handler), reads each client
// on a thread of its own and handles every message on the main thread. Handoffs teach the store
// app links, hellos are answered with the profile the extension runs in, route requests go to the
// route handling with the profile and a deadline. It keeps no state of the routing itself.
//
// Only peers of this user are served, and at most maxClients at a time. The bridge serves for as
// long as it lives; letting go of it stops accepting and ends every connection it reads.
class ExtensionBridge : public std::enable_shared_from_this<ExtensionBridge> {
public:
    // One accepted connection. Shared by its reading thread and by every piece of work that will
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

        // Writes the message as one whole line; any thread. Nothing once closed. A peer that
        // stops reading its replies for long is cut off rather than left to stall the sender.
        void send(const QJsonObject& message);
        // Closes the connection once; a later send writes nothing, not even to a descriptor the
        // system has handed out again since.
        void close();
        bool closed() const;
        // Wakes the reading thread, which then closes the connection.
        void shutDown();

        // What the connection's last hello said, and the profile it led to. Main thread only.
        std::optional<QString> token;
        std::optional<QString> firefox;
        std::optional<QString> profileKey;
        // Messages read from this connection and not yet handled on the main thread.
        std::atomic<int> queued = 0;

    private:
        mutable std::mutex lock_;   // guards closed_ and every write to and the closing of fd_
        bool closed_ = false;
        const int fd_;
        const bool safari_;
    };
    using ClientPtr = std::shared_ptr<Client>;

    // At most this many connections are read at once; one more is closed as soon as it comes.
    static constexpr int maxClients = 64;
    // A connection's messages beyond this many waiting for the main thread are dropped, so that
    // a peer sending faster than they are handled cannot grow the queue without end.
    static constexpr int maxQueued = 256;

    // Main thread.
    static std::shared_ptr<ExtensionBridge> make(std::shared_ptr<Store> store);
    ~ExtensionBridge();
    ExtensionBridge(const ExtensionBridge&) = delete;
    ExtensionBridge& operator=(const ExtensionBridge&) = delete;

    // Called on the main thread with the profile found for each hello and Safari hello (null for
    // none). Unset in the application.
    std::function<void(const ProfilePtr& profile)> onHello;

    // Serves the socket at path and returns at once; accepting runs on a thread of its own. Does
    // nothing but log when another copy already serves the path, or when it cannot be served.
    // Callers make the process ignore the broken-pipe signal first. Main thread.
    void listen(const QString& path, bool safari);

    // Dispatches one message of a client. Main thread.
    void handle(const QJsonObject& message, const ClientPtr& client);
    // Dispatches one message of the Safari socket once the store has an index; uuid is the
    // Safari profile the handler named. Main thread.
    void handleSafari(const QJsonObject& message, const QString& uuid, const ClientPtr& client);

    // The user a connected peer runs as, none when the system does not say. Tests put another
    // user in its place; an empty function puts the system's answer back.
    using PeerUser = std::function<std::optional<uid_t>(int fd)>;
    static void setPeerUserForTesting(PeerUser peerUser = {});

    struct Shared;   // what the bridge's threads share with it

private:
    explicit ExtensionBridge(std::shared_ptr<Store> store);
    void hello(const QJsonObject& message, const ClientPtr& client);
    void route(const QJsonObject& message, const ClientPtr& client);
    void handoff(const QString& link, const QString& page, const ClientPtr& client);
    void safariHandling(const QJsonObject& message, const QString& uuid, const ClientPtr& client);
    // The connection's profile: its key when known, else looked up again with the last hello's
    // token; then runs with the key (none when neither gives one).
    void withProfileKey(const ClientPtr& client, std::function<void(const std::optional<QString>& key)> work);

    std::shared_ptr<Store> store_;
    std::shared_ptr<Shared> shared_;
};
