/*
 * Puts a real bridge under load from many client threads and checks that each route request gets
 * exactly one well-formed reply. The test thread sets up a simulated machine, waits for the
 * store's index, places a token in one profile and starts the bridge. It then runs the event loop
 * while playClient sends, reads and counts on each thread; the last client to finish ends the
 * loop. After the joins the tallies are compared, and dropping the bridge must leave no socket
 * open and no error in its log category.
 */
#include "Base/Paths.h"
#include "Bridge/BrowserExtension.h"
#include "BridgeServer/ExtensionBridge.h"
#include "BrowserData/SimulationSwitch.h"
#include "DesktopApps/DesktopApps.h"
#include "Platform/Log.h"
#include "Platform/MainQueue.h"
#include "Platform/UserDefaults.h"
#include "Simulation/PopularSites.h"
#include "Simulation/Start.h"
#include "Store/Prefs.h"
#include "Store/Store.h"
#include "Support/ExtensionPeers.h"
#include "Support/GuardedLoop.h"
#include "Support/ScopedVariable.h"
#include "Support/TestHome.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>

#include <gtest/gtest.h>

#include <csignal>
#include <mutex>
#include <set>
#include <thread>
#include <unistd.h>

namespace {

constexpr int clientCount = 16;
// This has to be a multiple of window: 1000 makes 20 full rounds of 50. With a remainder the last
// round would send too many requests and the expected count would no longer match.
constexpr int requestsEach = 1000;
// Requests a client sends before it reads their replies, as a browser's tabs keep a few in flight.
constexpr int window = 50;
const QString token = "load-0123456789abcdefXYZ";

const QStringList links = {
    "https://github.com/",
    "https://mail.google.com/mail/u/0/",
    "https://www.youtube.com/watch?v=x",
    "https://en.wikipedia.org/wiki/Bridge",
    "https://example.com/?utm_source=load",
    "https://news.ycombinator.com/",
    "mailto:someone@example.com",
    "https://accounts.google.com/signin",
};
const QStringList pages = {"https://www.google.com/search?q=x", "https://github.com/explore"};

// Lets the store's index build in the background; the guard only ends a loop that nothing ends.
struct QuietWorld : Store::World {
    void refreshLists(bool, bool) override {}
};

// Every socket the process holds: the bridge makes no other kind of descriptor.
int openSockets() {
    int count = 0;
    // Descriptors of sockets are links that lead to no real file, and QDir lists those only with
    // the System flag. The descriptor QDir itself opens is a folder, so it does not disturb the
    // count.
    for (const QString& fd : QDir("/proc/self/fd").entryList(QDir::System | QDir::NoDotAndDotDot)) {
        // readlink writes no terminator, so one byte of the zeroed buffer is kept back for it.
        char target[64] = {};
        const QByteArray link = QFile::encodeName("/proc/self/fd/" + fd);
        if (::readlink(link.constData(), target, sizeof target - 1) > 0 && QByteArray(target).startsWith("socket:"))
            ++count;
    }
    return count;
}

// Each client thread fills a tally of its own, so counting needs no lock.
struct Tally {
    int hello = 0;        // hello replies
    int answered = 0;     // route replies matched to a request in flight
    int unmatched = 0;    // replies to no request in flight, or twice to one
    int malformed = 0;    // replies without a boolean "moved"
    bool ended = false;   // the connection ended early
};

Tally playClient(const QString& path, int number, bool hello) {
    Tally tally;
    LinePeer connection(Unix::connectToServer(path));
    if (hello) {
        connection.send(FakeExtension::hello(token));
        // Messages without "app" are skipped. If the connection ends first, the loop ends too and
        // hello stays 0, which the test then reports.
        while (const auto message = connection.next()) {
            if (message->contains("app")) {
                ++tally.hello;
                break;
            }
        }
    }
    for (int start = 0; start < requestsEach; start += window) {
        std::set<qint64> inFlight;
        for (int each = start; each < start + window; ++each) {
            // The ids of the clients do not overlap: request 49 of client 3 is 3000049. A reply
            // sent to the wrong connection would therefore count as unmatched.
            const qint64 id = qint64(number) * 1000000 + each;
            inFlight.insert(id);
            // Links, pages and "via" all depend on the same counter, so their pairing is fixed:
            // links at even places go with the first page and "tab", those at odd places with the
            // second page and "click".
            connection.send({{"id", id},
                             {"route", links[each % links.size()]},
                             {"from", pages[each % pages.size()]},
                             {"wait", 1500},
                             {"via", each % 2 ? "click" : "tab"}});
        }
        // The next round starts only when this one is fully answered, which keeps at most 50
        // requests per client in flight. The replies may come in any order.
        while (!inFlight.empty()) {
            const auto message = connection.next();
            if (!message) {
                tally.ended = true;
                return tally;
            }
            if (!message->contains("id"))
                continue;   // a later push
            // Erasing gives 1 for an id still in flight and 0 for a repeated or foreign one. A
            // missing or non-integer id becomes -1, which is never sent.
            if (inFlight.erase(message->value("id").toInteger(-1)) == 1)
                ++tally.answered;
            else
                ++tally.unmatched;
            if (!message->value("moved").isBool())
                ++tally.malformed;
        }
    }
    return tally;
}

}

TEST(BridgeLoad, ManyClientsHaveEveryRequestAnsweredOnce) {
    TestHome home;
    const ScopedVariable temp("TMPDIR", home.path().toUtf8());
    Simulation::installSeedLists(QStringLiteral(BREVANTO_SEEDS));
    Simulation::start();
    DesktopApps::setInstalled([] { return std::vector<DesktopApps::Installed>(); });
    // Writing to a connection whose other end is gone then fails with an error instead of ending
    // the process.
    std::signal(SIGPIPE, SIG_IGN);
    // Every verdict logs a line; only the bridge's complaints are kept.
    std::mutex logLock;
    QStringList complaints;
    Log::setSinkForTesting([&](Log::Level level, const QString& category, const QString& message) {
        std::lock_guard guard(logLock);
        if (level == Log::Level::error && category == "extension")
            complaints.append(message);
    });

    GuardedLoop main("BridgeServerTests");
    QEventLoop& loop = main.loop;

    auto prefs = std::make_shared<Prefs>(
        std::make_shared<UserDefaults>(QStringLiteral("com.quorvel.brevanto.load"), Paths::preferences()));
    auto store = Store::make(prefs, std::make_shared<QuietWorld>());
    // The callback is in place before the refresh is asked for, so the index cannot arrive
    // unheard.
    store->waiting.push_back([&](const IndexPtr&) { loop.quit(); });
    store->refresh(0, Store::Priority::userInitiated);
    loop.exec();
    ASSERT_TRUE(store->index());

    // Some connections run in a profile the simulated Chrome knows them by, the others in none.
    ProfilePtr known;
    for (const ProfilePtr& profile : store->index()->profiles())
        if (!known && profile->browser().family() == Family::chromium)
            known = profile;
    ASSERT_TRUE(known);
    ASSERT_TRUE(QDir().mkpath(known->path() + "/Local Extension Settings/" + BrowserExtension::ids().front()));
    // The bridge tells the profile by finding the hello's token in this storage. The file is
    // closed before any client starts, so that the token is really on disk by then.
    QFile storage(known->path() + "/Local Extension Settings/" + BrowserExtension::ids().front() + "/000003.log");
    ASSERT_TRUE(storage.open(QIODevice::WriteOnly));
    storage.write("\x01leveldb " + token.toUtf8());
    storage.close();

    // Counted after the setup and before the bridge exists, so that a difference at the end comes
    // from the bridge or its clients.
    const int socketsBefore = openSockets();
    auto bridge = ExtensionBridge::make(store);
    const QString path = home.path() + "/load/extension.sock";
    bridge->listen(path, false);

    // The vector has its full size before the threads start. Each thread writes its own element,
    // and nothing moves them meanwhile.
    std::vector<Tally> tallies(clientCount);
    std::vector<std::thread> clients;
    // Only the posted callbacks change this count, and they run one after another on the main
    // thread, so it needs no atomic.
    int finished = 0;
    for (int number = 0; number < clientCount; ++number) {
        clients.emplace_back([&, number] {
            // Clients 0, 4, 8 and 12 say hello; the others send their routes without one.
            tallies[size_t(number)] = playClient(path, number, number % 4 == 0);
            MainQueue::post([&] {
                if (++finished == clientCount)
                    loop.quit();
            });
        });
    }
    loop.exec();
    for (std::thread& client : clients)
        client.join();

    for (int number = 0; number < clientCount; ++number) {
        const Tally& tally = tallies[size_t(number)];
        EXPECT_EQ(tally.hello, number % 4 == 0 ? 1 : 0) << number;
        EXPECT_EQ(tally.answered, requestsEach) << number;
        EXPECT_EQ(tally.unmatched, 0) << number;
        EXPECT_EQ(tally.malformed, 0) << number;
        EXPECT_FALSE(tally.ended) << number;
    }

    // The bridge has to be gone before the sockets are counted, since its listening socket and
    // connections go with it.
    bridge.reset();
    EXPECT_EQ(openSockets(), socketsBefore);
    EXPECT_TRUE(complaints.isEmpty()) << complaints.join('\n').toStdString();

    // The waiting callback refers to the local loop and must not outlive it. The settings below
    // are global to the process and are put back for the tests that follow.
    store->waiting.clear();
    store.reset();
    DesktopApps::setInstalled({});
    Log::setSinkForTesting();
    Simulation::setRoot(std::nullopt);
}
