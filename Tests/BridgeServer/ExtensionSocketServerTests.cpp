#include "BridgeServer/BridgeFixture.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <set>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// The accept and reading threads log too, so the lines are taken under a lock, and a test can
// wait for one (guarded: only a broken server reaches the grace).
class ThreadedLog {
public:
    ThreadedLog() {
        Log::setSinkForTesting([this](Log::Level, const QString& category, const QString& message) {
            std::lock_guard guard(lock_);
            lines_.append(category + ": " + message);
            changed_.notify_all();
        });
    }
    ~ThreadedLog() { Log::setSinkForTesting(); }

    QStringList lines() const {
        std::lock_guard guard(lock_);
        return lines_;
    }
    bool waitFor(const QString& line) const {
        std::unique_lock guard(lock_);
        return changed_.wait_for(guard, std::chrono::seconds(30), [&] { return lines_.contains(line); });
    }

private:
    mutable std::mutex lock_;
    mutable std::condition_variable changed_;
    QStringList lines_;
};

mode_t modeOf(const QString& path) {
    struct stat file {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &file), 0) << path.toStdString();
    return file.st_mode;
}

// A socket file with nobody behind it, as a run that ended leaves it.
void leaveSocket(const QString& path) {
    const Unix::SocketAddress address(path);
    ASSERT_TRUE(address);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address), 0);
    ::close(fd);
}

}

class SocketServerTest : public BridgeTest {
protected:
    void SetUp() override {
        BridgeTest::SetUp();
        log = std::make_unique<ThreadedLog>();
        path = home.path() + "/run/brevanto/extension.sock";
    }
    void TearDown() override {
        bridge.reset();
        Clock::setForTesting([this] { return time; }, [](double) { return 0.0; });
        ExtensionBridge::setPeerUserForTesting();
        log.reset();
        BridgeTest::TearDown();
    }

    // Runs the main queue, where the server's thread hands what it reads, until done says so;
    // false when it never does (a guard, not a measure of time).
    bool pumpUntil(const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < end) {
            queue.drain();
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
    static bool readable(int fd) {
        pollfd wanted{fd, POLLIN, 0};
        return ::poll(&wanted, 1, 0) > 0;
    }

    std::unique_ptr<ThreadedLog> log;
    QString path;
};

TEST_F(SocketServerTest, ServesASocketOfThisUserAlone) {
    bridge->listen(path, false);
    EXPECT_EQ(modeOf(home.path() + "/run") & 07777, 0700u);
    EXPECT_EQ(modeOf(home.path() + "/run/brevanto") & 07777, 0700u);
    EXPECT_TRUE(S_ISSOCK(modeOf(path)));
    EXPECT_EQ(modeOf(path) & 07777, 0600u);
    const int fd = Unix::connectToServer(path);
    EXPECT_GE(fd, 0);
    ::close(fd);
    EXPECT_TRUE(log->lines().isEmpty()) << log->lines().join('\n').toStdString();
}

TEST_F(SocketServerTest, ASecondCopyLeavesTheSocketToTheFirst) {
    bridge->listen(path, false);
    auto second = ExtensionBridge::make(store);
    second->listen(path, false);
    EXPECT_EQ(log->lines(), QStringList{"extension: another Brevanto has " + path});
    second.reset();
    // The first still serves.
    LinePeer extension(Unix::connectToServer(path));
    extension.send(FakeExtension::hello(token));
    ExtensionBridge::setPeerUserForTesting([](int) { return std::optional<uid_t>(::geteuid() + 1); });
    LinePeer refused(Unix::connectToServer(path));
    EXPECT_EQ(refused.next(), std::nullopt);
}

TEST_F(SocketServerTest, ASocketLeftBehindIsReplaced) {
    QDir().mkpath(home.path() + "/run/brevanto");
    leaveSocket(path);
    EXPECT_EQ(Unix::connectToServer(path), -1);
    bridge->listen(path, false);
    const int fd = Unix::connectToServer(path);
    EXPECT_GE(fd, 0);
    ::close(fd);
    EXPECT_TRUE(log->lines().isEmpty()) << log->lines().join('\n').toStdString();
}

TEST_F(SocketServerTest, WhatIsNoSocketOfOursIsLeftAlone) {
    QDir().mkpath(home.path() + "/run/brevanto");
    const QString elsewhere = home.path() + "/elsewhere.sock";
    leaveSocket(elsewhere);
    const struct {
        const char* what;
        std::function<void()> make;
        mode_t type;
    } cases[] = {
        {"a plain file", [&] { home.write("run/brevanto/extension.sock", "keep me"); }, S_IFREG},
        {"a link to a socket", [&] { QFile::link(elsewhere, path); }, S_IFLNK},
        {"a folder", [&] { QDir().mkpath(path); }, S_IFDIR},
    };
    for (const auto& c : cases) {
        c.make();
        const auto served = ExtensionBridge::make(store);
        served->listen(path, false);
        EXPECT_EQ(modeOf(path) & S_IFMT, c.type) << c.what;
        EXPECT_TRUE(log->lines().contains("extension: can't listen on " + path)) << c.what;
        EXPECT_EQ(Unix::connectToServer(path), -1) << c.what;
        QFile::remove(path);
        QDir().rmdir(path);
    }
    EXPECT_EQ(QFile(home.path() + "/run/brevanto/extension.sock").exists(), false);
    EXPECT_TRUE(S_ISSOCK(modeOf(elsewhere)));
}

// A long folder is reached through its descriptor, but a socket's own name too long for any
// address gets no socket.
TEST_F(SocketServerTest, ANameTooLongForAnAddressHasNoSocket) {
    const QString longPath = home.path() + "/" + QString(Unix::maxPath, u's');
    bridge->listen(longPath, false);
    EXPECT_EQ(log->lines(), QStringList{"extension: no socket"});
}

TEST_F(SocketServerTest, APeerOfAnotherUserIsRefused) {
    ExtensionBridge::setPeerUserForTesting([](int) { return std::optional<uid_t>(::geteuid() + 1); });
    bridge->listen(path, false);
    LinePeer stranger(Unix::connectToServer(path));
    stranger.send(FakeExtension::hello(token));
    EXPECT_EQ(stranger.next(), std::nullopt);
    EXPECT_TRUE(log->lines().contains("extension: refused a connection of another user"));
    EXPECT_EQ(queue.pending(), 0);

    // A peer the system says nothing about is refused too.
    ExtensionBridge::setPeerUserForTesting([](int) { return std::nullopt; });
    LinePeer unknown(Unix::connectToServer(path));
    EXPECT_EQ(unknown.next(), std::nullopt);
}

TEST_F(SocketServerTest, ConnectionsBeyondTheCapAreClosedAtOnce) {
    // Both ends of every connection live in this process.
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit raised = saved;
    raised.rlim_cur = std::max<rlim_t>(saved.rlim_cur, std::min<rlim_t>(saved.rlim_max, 4096));
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &raised), 0);
    if (raised.rlim_cur < rlim_t(2 * ExtensionBridge::maxClients + 256))
        GTEST_SKIP() << "too few descriptors to be had";

    bridge->listen(path, false);
    std::vector<std::unique_ptr<LinePeer>> served;
    std::vector<int> ends;
    for (int count = 0; count < ExtensionBridge::maxClients; ++count) {
        ends.push_back(Unix::connectToServer(path));
        served.push_back(std::make_unique<LinePeer>(ends.back()));
    }
    // Every one of them is served, the last as well as the first.
    for (const size_t each : {size_t(0), served.size() - 1}) {
        served[each]->send({{"id", int(each)}, {"route", "https://b.example/"}});
        ASSERT_TRUE(pumpUntil([&] { return asks.size() == 1; })) << each;
        asks.front().done(Store::BrowserLinkResult::stayed("fine"));
        asks.clear();
        EXPECT_EQ(served[each]->next()->value("id"), int(each));
    }
    LinePeer oneMore(Unix::connectToServer(path));
    EXPECT_EQ(oneMore.next(), std::nullopt);
    EXPECT_TRUE(log->lines().contains("extension: too many connections; more are closed as they come"));
    served.clear();
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
}

TEST_F(SocketServerTest, AcceptingGoesOnAfterDescriptorsRanOut) {
    bridge->listen(path, false);
    // Listening warms the cleaning rules on the pool; a thread starting while no descriptor is
    // free would abort in GLib before the server is even tried, so that work ends first.
    QThreadPool::globalInstance()->waitForDone();
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    LinePeer waiting(fd);
    const Unix::SocketAddress address(path);

    // No descriptor number is left free below the limit: the next accept fails.
    const int lowestFree = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(lowestFree, 0);
    ::close(lowestFree);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit lowered = saved;
    lowered.rlim_cur = rlim_t(lowestFree);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0;
    const bool said = log->waitFor("extension: can't accept on " + path + " for now: Too many open files");
    // The peer that came meanwhile is told at once, by the end of its connection, rather than
    // left waiting for an answer that cannot come.
    const auto told = waiting.next();
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
    ASSERT_TRUE(connected);
    EXPECT_TRUE(said) << log->lines().join('\n').toStdString();
    EXPECT_EQ(told, std::nullopt);

    // Then connections are served again.
    const int next = Unix::connectToServer(path);
    LinePeer again(next);
    again.send({{"id", 5}, {"route", "https://b.example/"}});
    EXPECT_TRUE(pumpUntil([&] { return asks.size() == 1; })) << log->lines().join('\n').toStdString();
}

TEST_F(SocketServerTest, AClientThatNeverReadsHoldsUpNoOther) {
    // A clock that runs with the real one, so that a main thread held up would show as lateness;
    // skew moves it on.
    std::atomic<double> skew = 0;
    Clock::setForTesting([&] { return double(QDateTime::currentMSecsSinceEpoch()) / 1000 + skew.load(); },
                         [](double) { return 0.0; });
    // Long replies for the stalled client, so that they fill what the system buffers for it.
    const QString why(16384, u'w');
    RouteRequests::setVerdictForTesting([&](Store&, const RouteRequests::Asked& asked) {
        if (asked.link == "https://stall.example/")
            return asked.done(Store::BrowserLinkResult::stayed(why));
        // As the store decides: a move only before the deadline.
        asked.done(Clock::now() < asked.deadline
                       ? Store::BrowserLinkResult::moved(profile("B"), asked.link)
                       : Store::BrowserLinkResult::stayed("Brevanto took too long to decide"));
    });
    bridge->listen(path, false);
    LinePeer stalled(Unix::connectToServer(path));
    for (int id = 0; id < 300; ++id)
        stalled.send({{"id", id}, {"route", "https://stall.example/"}, {"wait", 1500}});
    const int probeEnd = Unix::connectToServer(path);
    LinePeer probe(probeEnd);
    // Time enough for a loaded machine; a probe held up behind the stalled client would wait
    // until that connection closed.
    probe.send({{"id", 1000}, {"route", "https://b.example/x"}, {"wait", 5000}});

    ASSERT_TRUE(pumpUntil([&] { return readable(probeEnd); }));
    auto reply = probe.next();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->value("id"), 1000);
    EXPECT_EQ(reply->value("moved"), true) << reply->value("why").toString().toStdString();
    // The stalled client's replies passed the bound: its connection ends.
    EXPECT_TRUE(pumpUntil([&] {
        return log->lines().contains("extension: a connection that read none of its replies was closed");
    })) << log->lines().join('\n').toStdString();

    // A request that waits for the main thread past its deadline stays, unasked.
    const size_t asked = asks.size();
    probe.send({{"id", 1001}, {"route", "https://b.example/x"}, {"wait", 1500}});
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (queue.pending() == 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    skew = 2;
    ASSERT_TRUE(pumpUntil([&] { return readable(probeEnd); }));
    reply = probe.next();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->value("id"), 1001);
    EXPECT_EQ(reply->value("moved"), false);
    EXPECT_EQ(reply->value("why"), "Brevanto took too long to decide");
    EXPECT_EQ(asks.size(), asked);
    bridge.reset();
}

TEST_F(SocketServerTest, EveryRequestOfABurstIsAnswered) {
    RouteRequests::setVerdictForTesting([&](Store&, const RouteRequests::Asked& asked) {
        asks.push_back(asked);
        asked.done(Store::BrowserLinkResult::stayed("fine"));
    });
    bridge->listen(path, false);
    const int end = Unix::connectToServer(path);
    // More than may wait for the main thread at once, in one write; none of it handled yet.
    QByteArray burst;
    for (int id = 0; id < 300; ++id)
        burst += Protocol::line({{"id", id}, {"route", "https://b.example/"}});
    ASSERT_TRUE(Unix::sendAll(end, burst));
    std::set<int> answered;
    Unix::LineSplitter lines;
    ASSERT_TRUE(pumpUntil([&] {
        char buffer[4096];
        for (ssize_t count; readable(end) && (count = ::read(end, buffer, sizeof buffer)) > 0;)
            lines.add(QByteArrayView(buffer, count));
        while (const auto line = lines.takeLine()) {
            const auto reply = Protocol::message(*line);
            EXPECT_TRUE(reply && reply->value("moved") == false) << line->constData();
            if (reply)
                answered.insert(reply->value("id").toInt(-1));
        }
        return answered.size() == 300;
    }));
    ::close(end);
    EXPECT_EQ(answered.size(), 300u);
    EXPECT_EQ(*answered.begin(), 0);
    EXPECT_EQ(*answered.rbegin(), 299);
    // Those past what may wait were answered at once, as an absent application would.
    EXPECT_GE(asks.size(), size_t(ExtensionBridge::maxQueued));
}

// A connection that never said hello has no profile: the socket server answers its route requests
// itself, as the store would, and the main thread need not turn. Once it says hello, its requests
// go to the main thread again.
TEST_F(SocketServerTest, RequestsWithoutAProfileAreAnsweredWithoutTheMainThread) {
    RouteRequests::setVerdictForTesting();   // the store's own verdicts
    storeToken(1);
    build();
    bridge->listen(path, false);
    const int end = Unix::connectToServer(path);
    LinePeer extension(end);
    const auto route = [](int id) { return QJsonObject{{"id", id}, {"route", "https://b.example/"}, {"wait", 10000}}; };
    const struct {
        bool links;
        bool routingOff;
        QJsonValue why;
        QJsonValue off;
    } cases[] = {
        {true, false, "Brevanto hasn't found this profile yet", QJsonValue::Null},
        {false, false, "it's turned off in Brevanto › Settings › Extension",
         "Moving links is turned off in Brevanto › Settings › Extension."},
        {true, true, "routing is turned off in Brevanto", "Routing is turned off in Brevanto's tray menu."},
    };
    int id = 0;
    for (const auto& c : cases) {
        prefs->setBrowserLinks(c.links);
        prefs->setRoutingOff(c.routingOff);
        extension.send(route(++id));
        extension.send(route(++id));
        // The main queue is not run meanwhile.
        for (const int expected : {id - 1, id}) {
            const auto reply = extension.next();
            ASSERT_TRUE(reply) << c.why.toString().toStdString();
            EXPECT_EQ(reply->value("id"), expected);
            EXPECT_EQ(reply->value("moved"), false);
            EXPECT_EQ(reply->value("why"), c.why);
            EXPECT_EQ(reply->value("off"), c.off);
        }
    }

    prefs->setBrowserLinks(true);
    prefs->setRoutingOff(false);
    extension.send(FakeExtension::hello(token));
    ASSERT_TRUE(pumpUntil([&] { return readable(end); }));
    const auto hello = extension.next();
    ASSERT_TRUE(hello);
    EXPECT_EQ(hello->value("profile"), profile("B")->label());
    extension.send(route(++id));
    ASSERT_TRUE(pumpUntil([&] { return readable(end); }));
    const auto reply = extension.next();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->value("id"), id);
    EXPECT_NE(reply->value("why"), "Brevanto hasn't found this profile yet");
}

// Links are made ready on several threads, yet the store hears every connection's requests in the
// order they were sent, each with its own link cleaned.
TEST_F(SocketServerTest, RequestsReachTheStoreInTheOrderTheyWereSent) {
    RouteRequests::setVerdictForTesting([&](Store&, const RouteRequests::Asked& asked) {
        asks.push_back(asked);
        asked.done(Store::BrowserLinkResult::stayed("fine"));
    });
    storeToken(1);
    build();
    bridge->listen(path, false);
    constexpr int connections = 3;
    constexpr int requestsEach = ExtensionBridge::maxQueued - 16;   // none answered as if by an absent application
    std::vector<int> ends;
    std::vector<std::unique_ptr<LinePeer>> peers;
    for (int each = 0; each < connections; ++each) {
        ends.push_back(Unix::connectToServer(path));
        peers.push_back(std::make_unique<LinePeer>(ends.back()));
        peers.back()->send(FakeExtension::hello(token));
        ASSERT_TRUE(pumpUntil([&] { return readable(ends.back()); }));
        ASSERT_EQ(peers.back()->next()->value("profile"), profile("B")->label());
    }
    const auto link = [](int connection, int number) {
        return QStringLiteral("https://c%1.example/page/%2?utm_source=feed").arg(connection).arg(number);
    };
    // Each connection's requests in one write, the connections one after another.
    for (int connection = 0; connection < connections; ++connection) {
        QByteArray burst;
        for (int number = 0; number < requestsEach; ++number)
            burst += Protocol::line({{"id", number}, {"route", link(connection, number)}, {"wait", 10000}});
        ASSERT_TRUE(Unix::sendAll(ends[size_t(connection)], burst));
    }
    ASSERT_TRUE(pumpUntil([&] { return asks.size() == size_t(connections * requestsEach); }));

    std::vector<int> next(connections, 0);
    for (const RouteRequests::Asked& asked : asks) {
        const int connection = asked.link.mid(9, 1).toInt();
        ASSERT_TRUE(connection >= 0 && connection < connections) << asked.link.toStdString();
        EXPECT_EQ(asked.link, link(connection, next[size_t(connection)]++));
        ASSERT_TRUE(asked.clicked) << asked.link.toStdString();
        EXPECT_EQ(asked.clicked->received, asked.link);
        EXPECT_EQ(asked.clicked->cleaned, asked.link.left(asked.link.indexOf(u'?')));
    }
    EXPECT_EQ(next, std::vector<int>(connections, requestsEach));
}
