#include "BridgeServer/ExtensionBridge.h"

#include "Bridge/BrowserExtension.h"
#include "Bridge/ExtensionProfile.h"
#include "Bridge/Protocol.h"
#include "Bridge/Unix.h"
#include "BridgeServer/InOrder.h"
#include "BridgeServer/RouteRequests.h"
#include "BridgeServer/SocketLoop.h"
#include "Platform/Clock.h"
#include "Platform/Log.h"
#include "Platform/MainQueue.h"
#include "Store/Store.h"

#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <variant>
#include <vector>

namespace {

const QString category = QStringLiteral("extension");

std::mutex peerUserLock;
ExtensionBridge::PeerUser peerUserForTesting;

// Makes the folders missing above a socket, each for this user alone; folders already there are
// left as they are. Failures show when binding.
void makeFolders(const QString& folder) {
    const QString absolute = QFileInfo(folder).absoluteFilePath();
    const QStringList parts = absolute.split(u'/', Qt::SkipEmptyParts);
    QString path;
    for (const QString& part : parts) {
        path += u'/' + part;
        ::mkdir(QFile::encodeName(path).constData(), 0700);
    }
}

// A socket file left behind by an earlier run of this user is replaced; anything else at the
// path (a link, a plain file, another user's socket) is left alone, and binding then fails.
void removeLeftover(const sockaddr_un& address) {
    struct stat file {};
    if (::lstat(address.sun_path, &file) == 0 && S_ISSOCK(file.st_mode) && file.st_uid == ::geteuid())
        ::unlink(address.sun_path);
}

// How the route handling answers a client: through it, for as long as anything holds the sender.
RouteRequests::Send sender(const ExtensionBridge::ClientPtr& client) {
    return [client](const QJsonObject& message) { client->send(message); };
}

// A message on its way to the main thread, with the work done for it on the way.
struct Taken {
    SocketLoop::Arrival arrival;
    bool prepare = false;                        // a route request whose link is to be made ready
    std::optional<Store::ClickedLink> clicked;   // that link, cleaned and checked
};

// Messages prepared as one piece of work: few enough that a turn's many spread over the threads.
constexpr std::size_t takenAtOnce = 16;

// Threads that prepare messages: a few, leaving processors to the main thread and the server's.
int preparingThreads() {
    return std::clamp(QThread::idealThreadCount() - 2, 1, 4);
}

// Hands messages to the main queue in one piece.
void post(const std::weak_ptr<ExtensionBridge>& bridge, std::vector<Taken> taken) {
    MainQueue::post([bridge, taken = std::move(taken)] {
        const auto alive = bridge.lock();
        for (const Taken& each : taken) {
            --each.arrival.client->queued;
            if (alive)
                alive->handle(each.arrival.message, each.arrival.client, each.arrival.arrived, each.clicked);
        }
    });
}

// What the server's thread read goes to the main thread in the order it was read. A connection
// that has too much waiting there already gets its messages answered at once instead, as an
// absent application would answer them. A route request's link is cleaned, checked and ranked on
// the way, on the preparing threads, where it holds up neither the reading nor the main thread,
// which only decides.
void deliver(const std::weak_ptr<ExtensionBridge>& bridge, InOrder& preparing,
             const std::shared_ptr<const Store::Published>& published, std::vector<SocketLoop::Arrival> arrivals) {
    std::vector<Taken> taken;
    taken.reserve(std::min(arrivals.size(), takenAtOnce));
    const auto prepareAndPost = [&] {
        preparing.run([bridge, published, taken = std::move(taken)]() mutable -> std::function<void()> {
            const Store::Published::View view = published->view();
            for (Taken& each : taken) {
                if (!each.prepare)
                    continue;
                const QJsonValue from = each.arrival.message.value(QLatin1String("from"));
                each.clicked =
                    Store::ClickedLink::of(each.arrival.message.value(QLatin1String("route")).toString(),
                                           from.isString() ? std::optional(from.toString()) : std::nullopt, view);
            }
            return [bridge, taken = std::move(taken)]() mutable { post(bridge, std::move(taken)); };
        });
        taken = {};
    };
    for (SocketLoop::Arrival& arrival : arrivals) {
        const auto& client = arrival.client;
        if (client->queued.load() >= ExtensionBridge::maxQueued) {
            const auto socket = client->safari() ? Protocol::Socket::safari : Protocol::Socket::application;
            if (const auto answer = Protocol::madeUpAnswer(Protocol::request(arrival.message, socket)))
                client->send(*answer);
            continue;
        }
        if (arrival.message.value(QLatin1String("hello")).isString())
            client->greeted = true;
        // A connection that never said hello has no profile, and a link clicked there stays for
        // that whatever the index says: it is answered here, with no turn of the main thread.
        // Its replies keep their order, as no hello's reply of it waits there.
        if (!client->safari() && !client->greeted.load()) {
            const Protocol::Request request = Protocol::request(arrival.message, Protocol::Socket::application);
            if (const auto* route = std::get_if<Protocol::RouteRequest>(&request)) {
                if (const auto reply = RouteRequests::replyWithoutProfile(published->view(), route->id)) {
                    client->send(*reply);
                    continue;
                }
            }
        }
        ++client->queued;
        const bool prepare = arrival.message.value(QLatin1String("route")).isString()
            && (client->safari() || client->greeted.load() || client->inProfile.load());
        taken.push_back({std::move(arrival), prepare, std::nullopt});
        if (taken.size() == takenAtOnce)
            prepareAndPost();
    }
    if (!taken.empty())
        prepareAndPost();
}

}

std::shared_ptr<ExtensionBridge> ExtensionBridge::make(std::shared_ptr<Store> store) {
    return std::shared_ptr<ExtensionBridge>(new ExtensionBridge(std::move(store)));
}

ExtensionBridge::ExtensionBridge(std::shared_ptr<Store> store) : store_(std::move(store)) {
}

ExtensionBridge::~ExtensionBridge() = default;

void ExtensionBridge::setPeerUserForTesting(PeerUser peerUser) {
    std::lock_guard guard(peerUserLock);
    peerUserForTesting = std::move(peerUser);
}

std::optional<uid_t> ExtensionBridge::peerUser(int fd) {
    {
        std::lock_guard guard(peerUserLock);
        if (peerUserForTesting)
            return peerUserForTesting(fd);
    }
    struct ucred peer {};
    socklen_t size = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || size != sizeof peer)
        return std::nullopt;
    return peer.uid;
}

void ExtensionBridge::listen(const QString& path, bool safari) {
    makeFolders(QFileInfo(path).path());

    if (const int probe = Unix::connectToServer(path); probe >= 0) {
        ::close(probe);
        Log::error(category, QStringLiteral("another Brevanto has %1").arg(path));
        return;
    }
    const Unix::SocketAddress address(path);
    if (address)
        removeLeftover(*address);
    const int fd = address ? ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0) : -1;
    if (fd < 0) {
        Log::error(category, QStringLiteral("no socket"));
        return;
    }
    // The file is this user's alone from the moment it exists, then exactly read and write.
    const mode_t mask = ::umask(077);
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0;
    ::umask(mask);
    // Every host that connects at once waits its turn rather than being turned away.
    if (!bound || ::chmod(address->sun_path, 0600) != 0 || ::listen(fd, SOMAXCONN) != 0) {
        ::close(fd);
        Log::error(category, QStringLiteral("can't listen on %1").arg(path));
        return;
    }
    if (!preparing_)
        preparing_ = std::make_unique<InOrder>(preparingThreads());
    if (!loop_)
        loop_ = std::make_unique<SocketLoop>(
            [bridge = weak_from_this(), preparing = preparing_.get(),
             published = store_->published()](std::vector<SocketLoop::Arrival> arrivals) {
                deliver(bridge, *preparing, published, std::move(arrivals));
            },
            // Whoever else could connect would hear where this user's links go and could move them.
            [](int connection) { return peerUser(connection) == ::geteuid(); }, std::size_t(maxClients));
    if (!loop_->serve(fd, safari, path))
        Log::error(category, QStringLiteral("can't listen on %1").arg(path));
    // The first request would otherwise wait on the server's thread for the cleaning rules to
    // load; an empty link loads them, on the pool.
    if (QThreadPool* pool = QThreadPool::globalInstance())
        pool->start([] { Store::ClickedLink::of(QString(), std::nullopt); });
}

void ExtensionBridge::handle(const QJsonObject& message, const ClientPtr& client) {
    handle(message, client, Clock::now());
}

void ExtensionBridge::handle(const QJsonObject& message, const ClientPtr& client, double arrived,
                             const std::optional<Store::ClickedLink>& clicked) {
    // A Safari message, a handoff included, names its profile itself; it is known once an index is.
    if (client->safari()) {
        handleSafari(message, Protocol::safariProfile(message), client, arrived, clicked);
        return;
    }
    const Protocol::Request request = Protocol::request(message, Protocol::Socket::application);
    if (const auto* handoff = std::get_if<Protocol::Handoff>(&request))
        this->handoff(handoff->link, handoff->page, client);
    else if (const auto* hello = std::get_if<Protocol::Hello>(&request))
        this->hello(*hello, client);
    else if (const auto* route = std::get_if<Protocol::RouteRequest>(&request))
        this->route(*route, message, client, arrived, clicked);
}

void ExtensionBridge::hello(const Protocol::Hello& hello, const ClientPtr& client) {
    client->token = hello.token;
    client->firefox = hello.firefox;
    client->profileKey.reset();
    client->inProfile = false;
    store_->extensionProfile(
        hello.token, hello.firefox,
        [bridge = weak_from_this(), client, version = hello.version](const ProfilePtr& profile) {
            const auto alive = bridge.lock();
            if (!alive)
                return;
            if (alive->onHello)
                alive->onHello(profile);
            client->profileKey = profile ? std::optional(profile->key()) : std::nullopt;
            client->inProfile = profile != nullptr;
            const QString label = profile ? profile->label() : QStringLiteral("an unknown profile");
            Log::info(category, QStringLiteral("extension %1 in %2").arg(version.value_or(QStringLiteral("?")), label));
            alive->store_->extensionVersion(profile, version, BrowserExtension::minimumVersion);
            client->send(Protocol::helloReply(profile ? std::optional(profile->label()) : std::nullopt,
                                              alive->store_->browserLinksOff()));
        });
}

void ExtensionBridge::route(const Protocol::RouteRequest& request, const QJsonObject& message, const ClientPtr& client,
                            double arrived, const std::optional<Store::ClickedLink>& clicked) {
    // Counted from the arrival: the extension's wait runs while the request waits for the main
    // thread, for the profile or for the index.
    const double deadline = RouteRequests::deadline(arrived, request.wait);
    withProfileKey(
        client,
        [bridge = weak_from_this(), client, request, deadline, message, clicked](const std::optional<QString>& key) {
            if (const auto alive = bridge.lock())
                RouteRequests::handleBrowser(
                    *alive->store_,
                    {key, request.route, request.from, request.container, deadline, request.id, message, clicked},
                    sender(client));
        });
}

void ExtensionBridge::handoff(const QString& link, const QString& page, const ClientPtr& client) {
    // Only a profile the connection's hello led to may teach.
    withProfileKey(client, [bridge = weak_from_this(), link, page](const std::optional<QString>& key) {
        const auto alive = bridge.lock();
        const IndexPtr index = alive ? alive->store_->index() : nullptr;
        if (!key || !index)
            return;
        const auto& profiles = index->profiles();
        const auto found = std::find_if(profiles.begin(), profiles.end(),
                                        [&](const ProfilePtr& profile) { return profile->key() == *key; });
        if (found != profiles.end())
            alive->store_->learnAppLink(page, link, std::nullopt, true, *found);
    });
}

void ExtensionBridge::withProfileKey(const ClientPtr& client,
                                     std::function<void(const std::optional<QString>& key)> work) {
    if (client->profileKey || !client->token) {
        work(client->profileKey);
        return;
    }
    const QString token = *client->token;
    store_->extensionProfile(token, client->firefox,
                             [client, token, work = std::move(work)](const ProfilePtr& profile) {
                                 // A newer hello meanwhile has a lookup of its own; this one must not overwrite it.
                                 if (client->token == token) {
                                     client->profileKey = profile ? std::optional(profile->key()) : std::nullopt;
                                     client->inProfile = profile != nullptr;
                                 }
                                 work(profile ? std::optional(profile->key()) : std::nullopt);
                             });
}

void ExtensionBridge::handleSafari(const QJsonObject& message, const QString& uuid, const ClientPtr& client,
                                   double arrived, const std::optional<Store::ClickedLink>& clicked) {
    if (store_->index()) {
        safariHandling(message, uuid, client, arrived, clicked);
        return;
    }
    store_->waiting.push_back([bridge = weak_from_this(), message, uuid, client, arrived, clicked](const IndexPtr&) {
        if (const auto alive = bridge.lock())
            alive->safariHandling(message, uuid, client, arrived, clicked);
    });
    store_->refresh(0, Store::Priority::userInitiated);
}

void ExtensionBridge::safariHandling(const QJsonObject& message, const QString& uuid, const ClientPtr& client,
                                     double arrived, const std::optional<Store::ClickedLink>& clicked) {
    const IndexPtr index = store_->index();
    if (!index)
        return;
    const ProfilePtr profile = BrowserExtension::safariProfile(uuid, index->profiles());
    const Protocol::Request request = Protocol::request(message, Protocol::Socket::safari);
    if (const auto* hello = std::get_if<Protocol::SafariHello>(&request)) {
        if (onHello)
            onHello(profile);
        Log::info(category,
                  QStringLiteral("Safari extension %1 in %2 (%3)")
                      .arg(hello->version.value_or(QStringLiteral("?")),
                           profile ? profile->label() : QStringLiteral("an unknown profile"),
                           uuid.isEmpty() ? QStringLiteral("no profile id") : uuid));
        client->send(
            Protocol::helloReply(profile ? std::optional(profile->label()) : std::nullopt, store_->browserLinksOff()));
    } else if (std::holds_alternative<Protocol::RouteRequest>(request)) {
        RouteRequests::handleSafari(*store_, message, profile, sender(client), arrived, clicked);
    } else if (const auto* handoff = std::get_if<Protocol::Handoff>(&request)) {
        if (profile)
            store_->learnAppLink(handoff->page, handoff->link, std::nullopt, true, profile);
    }
}
