#include "BridgeServer/ExtensionBridge.h"

#include "Bridge/BrowserExtension.h"
#include "Bridge/ExtensionProfile.h"
#include "Bridge/Protocol.h"
#include "Bridge/Unix.h"
#include "BridgeServer/RouteRequests.h"
#include "Platform/Clock.h"
#include "Platform/Log.h"
#include "Platform/MainQueue.h"
#include "Store/Store.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <variant>
#include <vector>

namespace {

const QString category = QStringLiteral("extension");

// A peer that leaves its replies unread this long is cut off, so that the main thread, which
// writes them, never stalls behind it.
constexpr int sendTimeoutSeconds = 2;

// How long the accept loop rests when the system is short of descriptors or memory.
constexpr std::chrono::milliseconds acceptRest{100};

std::mutex peerUserLock;
ExtensionBridge::PeerUser peerUserForTesting;

std::optional<uid_t> peerUser(int fd) {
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

QString errorText(int error) {
    return qt_error_string(error);
}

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

// The accept loop gives up only when the socket itself fails; shortages pass.
// How the route handling answers a client: through it, for as long as anything holds the sender.
RouteRequests::Send sender(const ExtensionBridge::ClientPtr& client) {
    return [client](const QJsonObject& message) { client->send(message); };
}

bool passing(int error) {
    return error == EMFILE || error == ENFILE || error == ENOMEM || error == ENOBUFS || error == ECONNABORTED
        || error == EPROTO;
}

}

struct ExtensionBridge::Shared {
    std::mutex lock;
    std::condition_variable changed;
    bool stopping = false;
    int readers = 0;   // reading threads not yet ended
    std::vector<std::weak_ptr<Client>> clients;
    std::vector<int> listeners;
    std::vector<std::thread> acceptors;

    // Rests a little, or less when the bridge stops meanwhile; false once it stops.
    bool rest() {
        std::unique_lock guard(lock);
        changed.wait_for(guard, acceptRest, [this] { return stopping; });
        return !stopping;
    }
    bool isStopping() {
        std::lock_guard guard(lock);
        return stopping;
    }
};

namespace {

using Shared = ExtensionBridge::Shared;
using Client = ExtensionBridge::Client;

void readClient(const std::shared_ptr<Shared>& shared, const std::weak_ptr<ExtensionBridge>& bridge,
                const std::shared_ptr<Client>& client) {
    Unix::readLines(client->fd(), [&](const QByteArray& line) {
        auto message = Protocol::message(line);
        if (!message || client->queued.load() >= ExtensionBridge::maxQueued)
            return;
        ++client->queued;
        MainQueue::post([bridge, client, message = std::move(*message)] {
            --client->queued;
            if (const auto alive = bridge.lock())
                alive->handle(message, client);
        });
    });
    client->close();
    std::lock_guard guard(shared->lock);
    --shared->readers;
    std::erase_if(shared->clients, [&](const std::weak_ptr<Client>& each) {
        const auto other = each.lock();
        return !other || other == client;
    });
    shared->changed.notify_all();
}

// Gives an accepted connection its reading thread, unless it is not this user's or too many are
// read already.
void serve(const std::shared_ptr<Shared>& shared, const std::weak_ptr<ExtensionBridge>& bridge, int fd, bool safari) {
    // Whoever else could connect would hear where this user's links go and could move them.
    if (peerUser(fd) != ::geteuid()) {
        Log::error(category, QStringLiteral("refused a connection of another user"));
        ::close(fd);
        return;
    }
    const timeval timeout{sendTimeoutSeconds, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    auto client = std::make_shared<Client>(fd, safari);
    {
        std::lock_guard guard(shared->lock);
        if (shared->stopping)
            return;
        if (shared->readers >= ExtensionBridge::maxClients) {
            Log::error(category, QStringLiteral("too many connections; one more was closed"));
            return;
        }
        ++shared->readers;
        shared->clients.push_back(client);
    }
    try {
        std::thread(readClient, shared, bridge, client).detach();
    } catch (const std::system_error& error) {
        Log::error(category,
                   QStringLiteral("no thread to read a connection: %1").arg(QString::fromLocal8Bit(error.what())));
        std::lock_guard guard(shared->lock);
        --shared->readers;
        std::erase_if(shared->clients, [&](const std::weak_ptr<Client>& each) { return each.lock() == client; });
    }
}

void acceptLoop(const std::shared_ptr<Shared>& shared, const std::weak_ptr<ExtensionBridge>& bridge, int listener,
                bool safari, const QString& path) {
    bool starved = false;
    while (true) {
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) {
            starved = false;
            serve(shared, bridge, fd, safari);
            continue;
        }
        const int error = errno;
        if (error == EINTR)
            continue;
        if (shared->isStopping())
            return;
        if (!passing(error)) {
            Log::error(category, QStringLiteral("stopped accepting on %1: %2").arg(path, errorText(error)));
            return;
        }
        // Said once per spell, then quiet until a connection comes through again.
        if (!starved)
            Log::error(category, QStringLiteral("can't accept on %1 for now: %2").arg(path, errorText(error)));
        starved = true;
        if (!shared->rest())
            return;
    }
}

}

ExtensionBridge::Client::Client(int fd, bool safari) : fd_(fd), safari_(safari) {
}

ExtensionBridge::Client::~Client() {
    close();
}

void ExtensionBridge::Client::send(const QJsonObject& message) {
    const QByteArray line = Protocol::line(message);
    std::lock_guard guard(lock_);
    if (closed_)
        return;
    // A peer gone, or one that has not read for the whole send timeout: nothing more goes to it,
    // and its reading thread ends the connection.
    if (!Unix::sendAll(fd_, line))
        ::shutdown(fd_, SHUT_RDWR);
}

void ExtensionBridge::Client::close() {
    std::lock_guard guard(lock_);
    if (!closed_)
        ::close(fd_);
    closed_ = true;
}

bool ExtensionBridge::Client::closed() const {
    std::lock_guard guard(lock_);
    return closed_;
}

void ExtensionBridge::Client::shutDown() {
    std::lock_guard guard(lock_);
    if (!closed_)
        ::shutdown(fd_, SHUT_RDWR);
}

std::shared_ptr<ExtensionBridge> ExtensionBridge::make(std::shared_ptr<Store> store) {
    return std::shared_ptr<ExtensionBridge>(new ExtensionBridge(std::move(store)));
}

ExtensionBridge::ExtensionBridge(std::shared_ptr<Store> store)
    : store_(std::move(store)), shared_(std::make_shared<Shared>()) {
}

ExtensionBridge::~ExtensionBridge() {
    std::vector<std::thread> acceptors;
    {
        std::lock_guard guard(shared_->lock);
        shared_->stopping = true;
        for (const int listener : shared_->listeners)
            ::shutdown(listener, SHUT_RDWR);
        for (const auto& each : shared_->clients)
            if (const auto client = each.lock())
                client->shutDown();
        acceptors.swap(shared_->acceptors);
    }
    shared_->changed.notify_all();
    for (std::thread& acceptor : acceptors)
        acceptor.join();
    std::unique_lock guard(shared_->lock);
    for (const int listener : shared_->listeners)
        ::close(listener);
    shared_->listeners.clear();
    // Every reading thread closes its connection and says so; none may outlive the descriptors.
    shared_->changed.wait(guard, [this] { return shared_->readers == 0; });
}

void ExtensionBridge::setPeerUserForTesting(PeerUser peerUser) {
    std::lock_guard guard(peerUserLock);
    peerUserForTesting = std::move(peerUser);
}

void ExtensionBridge::listen(const QString& path, bool safari) {
    makeFolders(QFileInfo(path).path());

    if (const int probe = Unix::connectToServer(path); probe >= 0) {
        ::close(probe);
        Log::error(category, QStringLiteral("another Brevanto has %1").arg(path));
        return;
    }
    const auto address = Unix::address(path);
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
    if (!bound || ::chmod(address->sun_path, 0600) != 0 || ::listen(fd, 16) != 0) {
        ::close(fd);
        Log::error(category, QStringLiteral("can't listen on %1").arg(path));
        return;
    }
    std::lock_guard guard(shared_->lock);
    shared_->listeners.push_back(fd);
    shared_->acceptors.emplace_back(acceptLoop, shared_, weak_from_this(), fd, safari, path);
}

void ExtensionBridge::handle(const QJsonObject& message, const ClientPtr& client) {
    const Protocol::Request request = Protocol::request(message, Protocol::Socket::application);
    // A Safari message, a handoff included, names its profile itself; it is known once an index is.
    if (client->safari()) {
        handleSafari(message, Protocol::safariProfile(message), client);
        return;
    }
    if (const auto* handoff = std::get_if<Protocol::Handoff>(&request))
        this->handoff(handoff->link, handoff->page, client);
    else if (std::holds_alternative<Protocol::Hello>(request))
        hello(message, client);
    else if (std::holds_alternative<Protocol::RouteRequest>(request))
        route(message, client);
}

void ExtensionBridge::hello(const QJsonObject& message, const ClientPtr& client) {
    const auto hello = std::get<Protocol::Hello>(Protocol::request(message, Protocol::Socket::application));
    client->token = hello.token;
    client->firefox = hello.firefox;
    client->profileKey.reset();
    store_->extensionProfile(
        hello.token, hello.firefox,
        [bridge = weak_from_this(), client, version = hello.version](const ProfilePtr& profile) {
            const auto alive = bridge.lock();
            if (!alive)
                return;
            if (alive->onHello)
                alive->onHello(profile);
            client->profileKey = profile ? std::optional(profile->key()) : std::nullopt;
            const QString label = profile ? profile->label() : QStringLiteral("an unknown profile");
            Log::info(category, QStringLiteral("extension %1 in %2").arg(version.value_or(QStringLiteral("?")), label));
            alive->store_->extensionVersion(profile, version, BrowserExtension::minimumVersion);
            client->send(Protocol::helloReply(profile ? std::optional(profile->label()) : std::nullopt,
                                              alive->store_->browserLinksOff()));
        });
}

void ExtensionBridge::route(const QJsonObject& message, const ClientPtr& client) {
    const auto request = std::get<Protocol::RouteRequest>(Protocol::request(message, Protocol::Socket::application));
    // Counted from now: a wait for the profile or the index comes out of the extension's time.
    const double deadline = RouteRequests::deadline(Clock::now(), request.wait);
    withProfileKey(client,
                   [bridge = weak_from_this(), client, request, deadline, message](const std::optional<QString>& key) {
                       if (const auto alive = bridge.lock())
                           RouteRequests::handleBrowser(
                               *alive->store_,
                               {key, request.route, request.from, request.container, deadline, request.id, message},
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
                                 if (client->token == token)
                                     client->profileKey = profile ? std::optional(profile->key()) : std::nullopt;
                                 work(profile ? std::optional(profile->key()) : std::nullopt);
                             });
}

void ExtensionBridge::handleSafari(const QJsonObject& message, const QString& uuid, const ClientPtr& client) {
    if (store_->index()) {
        safariHandling(message, uuid, client);
        return;
    }
    store_->waiting.push_back([bridge = weak_from_this(), message, uuid, client](const IndexPtr&) {
        if (const auto alive = bridge.lock())
            alive->safariHandling(message, uuid, client);
    });
    store_->refresh(0, Store::Priority::userInitiated);
}

void ExtensionBridge::safariHandling(const QJsonObject& message, const QString& uuid, const ClientPtr& client) {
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
        RouteRequests::handleSafari(*store_, message, profile, sender(client));
    } else if (const auto* handoff = std::get_if<Protocol::Handoff>(&request)) {
        if (profile)
            store_->learnAppLink(handoff->page, handoff->link, std::nullopt, true, profile);
    }
}
