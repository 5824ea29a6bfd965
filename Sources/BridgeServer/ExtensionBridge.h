#pragma once

#include "Bridge/Protocol.h"
#include "BridgeServer/ExtensionClient.h"
#include "BrowserData/Profile.h"
#include "Store/Store.h"

#include <QJsonObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <sys/types.h>

class InOrder;
class SocketLoop;

// The application's end of the extension sockets: it serves the application socket (the
// browsers' native-messaging hosts) and the Safari socket (the Safari handler). One thread of its
// own reads every connection, without ever waiting on one, and every message is handled on the
// main thread: handoffs teach the store app links, hellos are answered with the profile the
// extension runs in, route requests go to the route handling with the profile and a deadline
// counted from their arrival. Only the route requests of a connection that never said hello are
// answered on the server's thread, as their verdict needs nothing of the main thread
// (RouteRequests::replyWithoutProfile). It keeps no state of the routing itself.
//
// Only peers of this user are served, at most maxClients at a time; one more is closed at once,
// which its host takes for an application that cannot answer. The bridge serves for as long as it
// lives; letting go of it stops accepting and ends every connection.
class ExtensionBridge : public std::enable_shared_from_this<ExtensionBridge> {
public:
    // One accepted connection (ExtensionClient.h).
    using Client = ExtensionClient;
    using ClientPtr = std::shared_ptr<Client>;

    // At most this many connections are served at once; one more is closed as soon as it comes.
    static constexpr int maxClients = 512;
    // A connection's messages beyond this many waiting for the main thread are answered at once
    // as an absent application would answer them (a route request stays), so that a peer sending
    // faster than they are handled cannot grow the queue without end.
    static constexpr int maxQueued = 256;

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
    // now when not given); clicked is what was made of a route request's link on its way in.
    // Main thread.
    void handle(const QJsonObject& message, const ClientPtr& client);
    void handle(const QJsonObject& message, const ClientPtr& client, double arrived,
                const std::optional<Store::ClickedLink>& clicked = std::nullopt);
    // Dispatches one message of the Safari socket once the store has an index; uuid is the
    // Safari profile the handler named. Main thread.
    void handleSafari(const QJsonObject& message, const QString& uuid, const ClientPtr& client, double arrived,
                      const std::optional<Store::ClickedLink>& clicked = std::nullopt);

    // The user a connected peer runs as, none when the system does not say. Tests put another
    // user in its place; an empty function puts the system's answer back.
    using PeerUser = std::function<std::optional<uid_t>(int fd)>;
    static void setPeerUserForTesting(PeerUser peerUser = {});

private:
    explicit ExtensionBridge(std::shared_ptr<Store> store);
    static std::optional<uid_t> peerUser(int fd);
    void hello(const Protocol::Hello& hello, const ClientPtr& client);
    void route(const Protocol::RouteRequest& request, const QJsonObject& message, const ClientPtr& client,
               double arrived, const std::optional<Store::ClickedLink>& clicked);
    void handoff(const QString& link, const QString& page, const ClientPtr& client);
    void safariHandling(const QJsonObject& message, const QString& uuid, const ClientPtr& client, double arrived,
                        const std::optional<Store::ClickedLink>& clicked);
    // The connection's profile: its key when known, else looked up again with the last hello's
    // token; then runs with the key (none when neither gives one).
    void withProfileKey(const ClientPtr& client, std::function<void(const std::optional<QString>& key)> work);

    std::shared_ptr<Store> store_;
    std::unique_ptr<InOrder> preparing_;   // what the server's thread read, prepared; outlives the loop
    std::unique_ptr<SocketLoop> loop_;     // made by the first listen
};
