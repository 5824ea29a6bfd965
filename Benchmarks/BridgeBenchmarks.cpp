#include "Base/Paths.h"
#include "Base/Sites.h"
#include "Bridge/BrowserExtension.h"
#include "Bridge/Protocol.h"
#include "Bridge/Unix.h"
#include "BridgeServer/ExtensionBridge.h"
#include "BridgeServer/SocketLoop.h"
#include "BrowserData/SimulationSwitch.h"
#include "Links/CleanRules.h"
#include "Platform/Files.h"
#include "Platform/Log.h"
#include "Platform/MainQueue.h"
#include "Platform/UserDefaults.h"
#include "Simulation/PopularSites.h"
#include "Simulation/Start.h"
#include "Store/Prefs.h"
#include "Store/Store.h"

#include "Support/SimulatedHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <deque>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

using Steady = std::chrono::steady_clock;

// The store's world whose opener reports success at once, and whose lists are never downloaded:
// the cleaning rules are loaded from the built-in copy, as a refresh loads them in the program.
struct QuietWorld : Store::World {
    void open(const ProfilePtr&, const std::optional<QString>&, bool, Opener::Completion completion) override {
        completion(Opener::Opened{});
    }
    bool switchToTab(const Profile&, const QString&) override { return false; }
    void refreshLists(bool cleanRules, bool) override {
        if (cleanRules)
            CleanRules::current();
    }
};

IndexPtr firstIndex(Store& store) {
    QEventLoop loop;
    QObject::connect(&store, &Store::indexChanged, &loop, &QEventLoop::quit);
    QTimer::singleShot(std::chrono::minutes(2), &loop, &QEventLoop::quit);
    store.refresh(0, Store::Priority::userInitiated);
    loop.exec();
    return store.index();
}

double residentMegabytes() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(::sysconf(_SC_PAGESIZE)) / 1048576 : 0;
}

// The calling thread's processor time so far.
double threadSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// The processor time so far of the socket server's threads, known by their name, in seconds.
double socketSeconds() {
    double total = 0;
    const QString tasks = QStringLiteral("/proc/self/task/");
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile name(tasks + task + "/comm");
        if (!name.open(QIODevice::ReadOnly) || name.readAll().trimmed() != SocketLoop::threadName)
            continue;
        // The first field: nanoseconds on a processor.
        QFile times(tasks + task + "/schedstat");
        if (times.open(QIODevice::ReadOnly))
            total += times.readAll().split(' ').value(0).toDouble() / 1e9;
    }
    return total;
}

// Answer times counted in buckets of 10 µs up to 2 s, made once before the load starts, so that
// counting them takes no memory the bridge's own growth would be mistaken for.
class Times {
public:
    Times() : buckets_(200001, 0) {}
    void add(Steady::duration time) {
        const qint64 bucket = std::chrono::duration_cast<std::chrono::microseconds>(time).count() / 10;
        ++buckets_[std::size_t(std::clamp<qint64>(bucket, 0, qint64(buckets_.size()) - 1))];
        ++count_;
    }
    qint64 count() const { return count_; }
    // The given percentile in milliseconds, the upper edge of its bucket.
    double percentile(int percent) const {
        const qint64 wanted = (count_ * percent + 99) / 100;
        qint64 seen = 0;
        for (std::size_t bucket = 0; bucket < buckets_.size(); ++bucket) {
            seen += buckets_[bucket];
            if (seen >= wanted && seen > 0)
                return double(bucket + 1) / 100;
        }
        return 0;
    }

private:
    std::vector<qint64> buckets_;
    qint64 count_ = 0;
};

const QString token = QStringLiteral("bench-0123456789abcdefXYZ");

// What the load's connections ask: links, the page each is followed on, and whether a hello
// leads them to a profile the simulated Chrome knows them by.
struct Workload {
    QStringList links;
    QString page = QStringLiteral("https://www.google.com/search?q=x");
    bool hello = false;

    QByteArray request(qint64 id) const {
        return Protocol::line(
            {{"id", id}, {"route", links[int(id % links.size())]}, {"from", page}, {"wait", 1500}, {"via", "click"}});
    }
};

// One connection of the load: what it sent when, and the answers it has had, read without ever
// blocking.
struct LoadClient {
    int fd = -1;
    qint64 next = 0;   // requests sent
    qint64 answered = 0;
    Steady::time_point due;                // when the next request is to go, when paced
    std::deque<Steady::time_point> sent;   // of the requests in flight, in order (answers come in order)
    Unix::LineSplitter lines;
};

struct RoundResult {
    qint64 answered = 0;
    qint64 unanswered = 0;
    double seconds = 0;
};

// Connects clients and has each ask requestsEach questions, all driven from one thread through
// epoll. Paced (every > 0), each client sends one request every so often, whatever is still in
// flight, the clients spread evenly over the interval, as people clicking links do; unpaced, each
// sends its next request as soon as the one before is answered, as fast as the bridge goes.
RoundResult playRound(const QString& path, const Workload& work, int clients, int requestsEach,
                      std::chrono::microseconds every, Times& times) {
    RoundResult result;
    const int loop = ::epoll_create1(EPOLL_CLOEXEC);
    std::vector<LoadClient> connections;
    connections.resize(std::size_t(clients));
    for (int each = 0; each < clients; ++each) {
        LoadClient& client = connections[size_t(each)];
        client.fd = Unix::connectToServer(path);
        if (client.fd < 0)
            continue;
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.u32 = std::uint32_t(each);
        ::epoll_ctl(loop, EPOLL_CTL_ADD, client.fd, &event);
    }
    const bool paced = every.count() > 0;
    const auto start = Steady::now();
    qint64 left = 0;
    for (int each = 0; each < clients; ++each) {
        LoadClient& client = connections[size_t(each)];
        if (client.fd < 0)
            continue;
        left += requestsEach;
        client.due = start + every * each / clients;
        if (work.hello)
            Unix::sendAll(client.fd, Protocol::line({{"hello", token}, {"version", "0.2.0"}}));
    }
    const auto send = [&](LoadClient& client) {
        client.sent.push_back(Steady::now());
        Unix::sendAll(client.fd, work.request(client.next++));
        client.due += every;
    };
    if (!paced) {
        for (LoadClient& client : connections)
            if (client.fd >= 0)
                send(client);
    }
    std::vector<epoll_event> events(256);
    char buffer[65536];
    const auto guard = Steady::now() + std::chrono::minutes(2);
    while (left > 0 && Steady::now() < guard) {
        int timeout = 100;
        if (paced) {
            const auto now = Steady::now();
            auto soonest = now + std::chrono::milliseconds(100);
            for (LoadClient& client : connections) {
                if (client.fd < 0 || client.next >= requestsEach)
                    continue;
                if (client.due <= now)
                    send(client);
                soonest = std::min(soonest, client.due);
            }
            timeout =
                int(std::max<qint64>(0, std::chrono::ceil<std::chrono::milliseconds>(soonest - Steady::now()).count()));
        }
        const int count = ::epoll_wait(loop, events.data(), int(events.size()), timeout);
        for (int each = 0; each < count; ++each) {
            LoadClient& client = connections[events[size_t(each)].data.u32];
            const ssize_t got = ::recv(client.fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (got <= 0)
                continue;
            client.lines.add(QByteArrayView(buffer, got));
            while (const auto line = client.lines.takeLine()) {
                // Route replies carry their id; the hello's reply does not.
                if (!line->contains("\"id\"") || client.sent.empty())
                    continue;
                times.add(Steady::now() - client.sent.front());
                client.sent.pop_front();
                ++client.answered;
                --left;
                if (!paced && client.next < requestsEach)
                    send(client);
            }
        }
    }
    result.seconds = std::chrono::duration<double>(Steady::now() - start).count();
    for (const LoadClient& client : connections) {
        result.answered += client.answered;
        if (client.fd >= 0)
            ::close(client.fd);
    }
    result.unanswered = left;
    ::close(loop);
    return result;
}

// A host whose browser stopped reading: it keeps asking and never reads a reply. When the server
// cuts it off it comes back.
struct Stalled {
    int fd = -1;
    qint64 next = 0;
    int cutOff = 0;

    void ask(const QString& path, const Workload& work, int count) {
        for (int each = 0; each < count; ++each) {
            if (fd < 0)
                fd = Unix::connectToServer(path);
            if (fd >= 0 && !Unix::sendAll(fd, work.request(next++))) {
                ::close(fd);
                fd = -1;
                ++cutOff;
            }
        }
    }
    ~Stalled() {
        if (fd >= 0)
            ::close(fd);
    }
};

// A well-behaved client beside the load: one request at a time, a little apart, each answer
// timed from the request's send.
void probe(const QString& path, const Workload& work, const std::atomic<bool>& running, Times& times,
           qint64& unanswered) {
    const int fd = Unix::connectToServer(path);
    if (fd < 0)
        return;
    Unix::LineSplitter lines;
    char buffer[4096];
    for (qint64 id = 0; running; ++id) {
        const auto sent = Steady::now();
        Unix::sendAll(fd, work.request(1000000000 + id));
        bool answered = false;
        while (!answered && Steady::now() - sent < std::chrono::seconds(10)) {
            pollfd wanted{fd, POLLIN, 0};
            if (::poll(&wanted, 1, 100) <= 0)
                continue;
            const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
            if (got <= 0)
                break;
            lines.add(QByteArrayView(buffer, got));
            while (const auto line = lines.takeLine())
                answered = answered || line->contains("\"id\"");
        }
        if (!answered) {
            ++unanswered;
            continue;
        }
        times.add(Steady::now() - sent);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ::close(fd);
}

// The socket server under load: clients × requests route requests over a Unix socket, every
// client asking one at a time, for a number of rounds (every client connects anew each round),
// while one client never reads its replies and a probe client asks a request at a time beside
// them. The verdicts are the store's own. Arguments: rounds, clients, requests per client, and
// whether the connections run in a profile the store knows (1: each verdict ranks the link over
// the simulated world's index; 0: no hello, so each verdict stays early, and the bridge's own
// cost shows).
void BridgeUnderLoad(benchmark::State& state) {
    const int rounds = int(state.range(0));
    const int clients = int(state.range(1));
    const int requestsEach = int(state.range(2));
    const bool ranked = state.range(3) != 0;
    const std::chrono::microseconds every(state.range(4));

    // Both ends of every connection live in this process.
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
    if (limit.rlim_cur < rlim_t(2 * clients + 256)) {
        state.SkipWithError("too few descriptors to be had");
        return;
    }
    std::signal(SIGPIPE, SIG_IGN);
    // A verdict that ranks logs a line; the benchmark's output is its counters.
    Log::setSinkForTesting([](Log::Level, const QString&, const QString&) {});

    SimulatedHome home;
    Prefs::setListRefreshForTesting([](Prefs::ListRefresh) {});
    auto prefs = std::make_shared<Prefs>(
        std::make_shared<UserDefaults>(QStringLiteral("com.quorvel.brevanto.simulate"), Paths::preferences()));
    prefs->setCleanLinks(true);
    prefs->setExpandShortLinks(false);
    prefs->setBrowserLinks(true);
    prefs->setBrowserLinkNotices(false);
    prefs->writeInBatches();   // as the application writes them
    const auto store = Store::make(prefs, std::make_shared<QuietWorld>());
    const IndexPtr index = firstIndex(*store);
    if (!index) {
        state.SkipWithError("no index was installed");
        return;
    }
    Workload work;
    work.hello = ranked;
    ProfilePtr known;
    for (const ProfilePtr& profile : index->profiles()) {
        if (!known && profile->browser().family() == Family::chromium)
            known = profile;
        for (const Index::TopSite& top : index->topSites(profile, 5))
            work.links << top.url + (top.url.contains(u'?') ? "&" : "?") + "utm_source=feed";
    }
    if (!known || work.links.isEmpty()) {
        state.SkipWithError("no Chromium profile or no visited sites");
        return;
    }
    const QString storage = known->path() + "/Local Extension Settings/" + BrowserExtension::ids().front();
    QDir().mkpath(storage);
    QFile file(storage + "/000003.log");
    file.open(QIODevice::WriteOnly);
    file.write("\x01leveldb " + token.toUtf8());
    file.close();

    auto bridge = ExtensionBridge::make(store);
    const QString path = home.dir.path() + "/bridge/extension.sock";
    bridge->listen(path, false);

    std::vector<RoundResult> results;
    results.reserve(std::size_t(rounds));
    std::vector<double> resident;
    resident.reserve(std::size_t(rounds));
    Times probeTimes;
    Times loadTimes;
    qint64 probeUnanswered = 0;
    int cutOff = 0;
    double mainSeconds = 0;   // the main thread's own time, where every message is handled
    double socketTime = 0;    // the socket server's, where every message is read and prepared
    for (auto _ : state) {
        QEventLoop loop;
        std::atomic<bool> running = true;
        std::thread prober(probe, path, std::cref(work), std::cref(running), std::ref(probeTimes),
                           std::ref(probeUnanswered));
        std::thread driver([&] {
            Stalled stalled;
            for (int round = 0; round < rounds; ++round) {
                stalled.ask(path, work, 1000);
                results.push_back(playRound(path, work, clients, requestsEach, every, loadTimes));
                resident.push_back(residentMegabytes());
            }
            cutOff = stalled.cutOff;
            // The probe's last request is answered while the main loop still runs.
            running = false;
            prober.join();
            MainQueue::post([&loop] { loop.quit(); });
        });
        const double cpuBefore = threadSeconds();
        const double socketBefore = socketSeconds();
        loop.exec();
        mainSeconds += threadSeconds() - cpuBefore;
        socketTime += socketSeconds() - socketBefore;
        driver.join();
        double seconds = 0;
        for (const RoundResult& result : results)
            seconds += result.seconds;
        state.SetIterationTime(seconds);
    }
    bridge.reset();
    store->waiting.clear();
    Prefs::setListRefreshForTesting();
    Log::setSinkForTesting();

    qint64 answered = 0, unanswered = 0;
    double seconds = 0;
    for (const RoundResult& result : results) {
        answered += result.answered;
        unanswered += result.unanswered;
        seconds += result.seconds;
    }
    state.counters["load_p50_ms"] = loadTimes.percentile(50);
    state.counters["load_p99_ms"] = loadTimes.percentile(99);
    state.counters["verdicts_per_s"] = seconds > 0 ? double(answered) / seconds : 0;
    // Beside the load's own, the stalled client's 256 of each round and the probe's.
    const double handled = double(answered) + double(probeTimes.count()) + 256.0 * rounds;
    state.counters["main_us_per_request"] = handled > 0 ? mainSeconds * 1e6 / handled : 0;
    state.counters["socket_us_per_request"] = handled > 0 ? socketTime * 1e6 / handled : 0;
    state.counters["unanswered"] = double(unanswered + probeUnanswered);
    state.counters["probe_p50_ms"] = probeTimes.percentile(50);
    state.counters["probe_p99_ms"] = probeTimes.percentile(99);
    state.counters["probe_requests"] = double(probeTimes.count());
    state.counters["stalled_cut_off"] = cutOff;
    if (!resident.empty()) {
        state.counters["rss_first_MB"] = resident.front();
        state.counters["rss_last_MB"] = resident.back();
        state.counters["rss_growth_MB"] = resident.back() - resident.front();
    }
}
// Rounds, clients, requests per client, ranked, the pace in microseconds (0: unpaced). Paced,
// 500 clients asking every 20 ms offer 25,000 requests a second; unpaced, they show the most the
// bridge answers, every client waiting for its answer before it asks again.
BENCHMARK(BridgeUnderLoad)
    ->ArgNames({"rounds", "clients", "each", "ranked", "pace_us"})
    ->Args({30, 500, 100, 0, 20000})
    ->Args({3, 500, 100, 0, 0})
    ->Args({1, 500, 10, 1, 0})
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

}

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
