#include "Base/Paths.h"
#include "Base/Sites.h"
#include "BrowserData/SimulationSwitch.h"
#include "Links/Opener.h"
#include "Platform/Clock.h"
#include "Platform/Files.h"
#include "Platform/UserDefaults.h"
#include "Platform/Workspace.h"
#include "Simulation/PopularSites.h"
#include "Simulation/Start.h"
#include "Store/Prefs.h"
#include "Store/Store.h"
#include "Support/StandInBrowser.h"

#include "Support/SimulatedHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

// The simulated world's preferences with link cleaning on and short links left as they are.
std::shared_ptr<Prefs> cleaningPrefs() {
    Prefs::setListRefreshForTesting([](Prefs::ListRefresh) {});
    auto prefs = std::make_shared<Prefs>(
        std::make_shared<UserDefaults>(QStringLiteral("com.quorvel.brevanto.simulate"), Paths::preferences()));
    prefs->setCleanLinks(true);
    prefs->setExpandShortLinks(false);
    return prefs;
}

// Refreshes the store and waits, two minutes at most, for its index.
IndexPtr firstIndex(Store& store) {
    QEventLoop loop;
    QObject::connect(&store, &Store::indexChanged, &loop, &QEventLoop::quit);
    QTimer::singleShot(std::chrono::minutes(2), &loop, &QEventLoop::quit);
    store.refresh(0, Store::Priority::userInitiated);
    loop.exec();
    return store.index();
}

// From the call of refresh to the new index installed on the main thread: discovery, the file
// stamps, every profile's facts, the index, the open profiles and the hand-back.
void StoreRefresh(benchmark::State& state) {
    SimulatedHome home;
    auto prefs = std::make_shared<Prefs>(
        std::make_shared<UserDefaults>(QStringLiteral("com.quorvel.brevanto.simulate"), Paths::preferences()));
    prefs->setCleanLinks(false);   // the lists' refresh would reach for the network
    prefs->setExpandShortLinks(false);
    const auto store = Store::make(prefs);
    int profiles = 0;
    for (auto _ : state) {
        QEventLoop loop;
        const auto connection = QObject::connect(store.get(), &Store::indexChanged, &loop, &QEventLoop::quit);
        QTimer::singleShot(std::chrono::minutes(2), &loop, &QEventLoop::quit);
        const auto start = std::chrono::steady_clock::now();
        store->refresh(0, Store::Priority::userInitiated);
        loop.exec();
        const auto end = std::chrono::steady_clock::now();
        QObject::disconnect(connection);
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        if (!store->index())
            state.SkipWithError("no index was installed");
        else
            profiles = int(store->index()->profiles().size());
        // Let the rest of the hand-back finish before the next call.
        QCoreApplication::processEvents();
    }
    state.counters["profiles"] = profiles;
    Simulation::setRoot(std::nullopt);
}
BENCHMARK(StoreRefresh)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// A browser installed the Linux way whose program exits at once, with one profile per id asked for.
struct StandInBrowser {
    QTemporaryDir dir;
    QString entry;
    BrowserPtr browser;
    std::map<QString, ProfilePtr> profiles;

    explicit StandInBrowser(const std::vector<ProfilePtr>& like) {
        entry = writeStandInBrowser(dir.path());
        browser = Browser::make("Browser", "stand-in.browser", entry, Family::chromium, dir.path());
        std::vector<Browser::ProfileFields> fields;
        for (const ProfilePtr& profile : like) {
            QDir().mkpath(dir.path() + "/" + profile->id());
            fields.push_back({profile->id(), profile->name(), "", "", dir.path() + "/" + profile->id(), {}, {}});
        }
        browser->setProfiles(std::move(fields));
        for (const ProfilePtr& profile : browser->profiles())
            profiles.emplace(profile->id(), profile);
    }
};

// The store's world, but the profile it opens is the stand-in browser's of the same id; the
// spawn's return is noted.
struct StandInWorld : Store::World {
    StandInBrowser* standIn = nullptr;
    void open(const ProfilePtr& profile, const std::optional<QString>& url, bool privately,
              Opener::Completion completion) override {
        Opener::open(standIn->profiles.at(profile->id()), url, privately, std::move(completion));
    }
};

struct SpawnClock : Workspace::System {
    std::optional<std::chrono::steady_clock::time_point> spawned;
    std::shared_ptr<const Workspace::Child> child;
    Workspace::Result launch(const QString& application, const QStringList& arguments) override {
        auto result = Workspace::System::launch(application, arguments);
        spawned = std::chrono::steady_clock::now();
        if (const auto* launched = std::get_if<Workspace::Launched>(&result))
            child = launched->child;
        return result;
    }

    // Until the program started last has ended, a second at most.
    void waitForTheChild() const {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (child && child->state() == Workspace::Child::State::running && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
};

// From route called with a link (cleaned on the way) to the opener's spawn of the browser
// returning: cleaning, the source app, the ranking over the simulated world's index, the rule and
// the opening. The index is built first; the browser is a stand-in program, and each link waits,
// untimed, until the last link's program has ended.
void RouteToSpawn(benchmark::State& state) {
    SimulatedHome home;
    const auto prefs = cleaningPrefs();
    const auto world = std::make_shared<StandInWorld>();
    const auto store = Store::make(prefs, world);
    const IndexPtr index = firstIndex(*store);
    if (!index) {
        state.SkipWithError("no index was installed");
        return;
    }
    // Opening must reach the workspace, which the simulated world would not.
    Simulation::setRoot(std::nullopt);
    ProfilePtr profile;
    for (const ProfilePtr& each : index->profiles()) {
        if (each->browser().family() == Family::chromium && !index->topSites(each, 1).isEmpty()) {
            profile = each;
            break;
        }
    }
    if (!profile) {
        state.SkipWithError("no Chromium profile with visits");
        return;
    }
    StandInBrowser standIn(profile->browser().profiles());
    world->standIn = &standIn;
    const Index::TopSite top = index->topSites(profile, 1).front();
    prefs->setRule(top.site, *profile);
    const QString link = top.url + (top.url.contains(u'?') ? "&" : "?") + "utm_source=newsletter&utm_medium=email";
    const auto clock = std::make_shared<SpawnClock>();
    Workspace::setForTesting(clock);

    store->route({.url = link});   // warm
    std::vector<double> milliseconds;
    for (auto _ : state) {
        clock->spawned.reset();
        const auto start = std::chrono::steady_clock::now();
        store->route({.url = link});
        if (!clock->spawned) {
            state.SkipWithError("nothing was spawned");
            break;
        }
        const double elapsed = std::chrono::duration<double, std::milli>(*clock->spawned - start).count();
        milliseconds.push_back(elapsed);
        state.SetIterationTime(elapsed / 1000);
        // Links come one after another, each once the browser started for the last has done: a
        // start still running would share the processor with the next spawn.
        clock->waitForTheChild();
    }
    Workspace::setForTesting();
    Prefs::setListRefreshForTesting();
    if (milliseconds.empty())
        return;
    std::sort(milliseconds.begin(), milliseconds.end());
    state.counters["median_ms"] = milliseconds[milliseconds.size() / 2];
    state.counters["slowest_ms"] = milliseconds.back();
}
BENCHMARK(RouteToSpawn)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(100);

// The store's world whose opener reports success at once without starting a browser, so that a
// verdict's time is its own.
struct QuietWorld : Store::World {
    void open(const ProfilePtr&, const std::optional<QString>&, bool, Opener::Completion completion) override {
        completion(Opener::Opened{});
    }
    bool switchToTab(const Profile&, const QString&) override { return false; }
};

// From browserLink called for a link followed in a browser profile to its done: cleaning, the
// sign-in tests, the ranking over the simulated world's index, the rule and the decision, and for
// a move the opening handed over. The call's whole time adds the taken-back record a move writes
// after answering. Each profile's top sites are followed in every other profile, round and round;
// no page is given, so nothing waits on a redirect check.
void BrowserLinkVerdict(benchmark::State& state) {
    SimulatedHome home;
    const auto prefs = cleaningPrefs();
    prefs->setBrowserLinks(true);
    prefs->setBrowserLinkNotices(true);
    prefs->writeInBatches();   // as the application writes them
    const auto store = Store::make(prefs, std::make_shared<QuietWorld>());
    const IndexPtr index = firstIndex(*store);
    if (!index) {
        state.SkipWithError("no index was installed");
        return;
    }
    struct Request {
        QString link;
        QString key;
    };
    std::vector<Request> requests;
    for (const ProfilePtr& from : index->profiles()) {
        for (const Index::TopSite& top : index->topSites(from, 5)) {
            for (const ProfilePtr& in : index->profiles()) {
                if (in != from)
                    requests.push_back({top.url + (top.url.contains(u'?') ? "&" : "?") + "utm_source=feed", in->key()});
            }
        }
    }
    if (requests.empty()) {
        state.SkipWithError("no visited sites");
        return;
    }

    std::vector<double> milliseconds;   // from the call to done
    std::vector<double> whole;          // from the call to its return, the taken-back record written
    int moved = 0;
    size_t next = 0;
    for (auto _ : state) {
        const Request& request = requests[next++ % requests.size()];
        std::optional<Store::BrowserLinkResult> result;
        std::chrono::steady_clock::time_point answered;
        const auto start = std::chrono::steady_clock::now();
        store->browserLink(
            request.link, std::nullopt, request.key, std::nullopt, true, Clock::now() + 1.2, [] {}, [] {},
            [&result, &answered](const Store::BrowserLinkResult& verdict) {
                answered = std::chrono::steady_clock::now();
                result = verdict;
            });
        const auto end = std::chrono::steady_clock::now();
        if (!result) {
            state.SkipWithError("the verdict did not come at once");
            break;
        }
        moved += result->isMoved() ? 1 : 0;
        const double elapsed = std::chrono::duration<double, std::milli>(answered - start).count();
        milliseconds.push_back(elapsed);
        whole.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        state.SetIterationTime(elapsed / 1000);
        // The opener's hand-back and the refresh of the open profiles.
        QCoreApplication::processEvents();
    }
    Prefs::setListRefreshForTesting();
    Simulation::setRoot(std::nullopt);
    if (milliseconds.empty())
        return;
    const auto percentile = [](std::vector<double> values, size_t percent) {
        std::sort(values.begin(), values.end());
        return values[std::min(values.size() - 1, values.size() * percent / 100)];
    };
    state.counters["median_ms"] = percentile(milliseconds, 50);
    state.counters["p99_ms"] = percentile(milliseconds, 99);
    state.counters["call_median_ms"] = percentile(whole, 50);
    state.counters["call_p99_ms"] = percentile(whole, 99);
    state.counters["moved_share"] = double(moved) / double(milliseconds.size());
}
BENCHMARK(BrowserLinkVerdict)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2000);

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
