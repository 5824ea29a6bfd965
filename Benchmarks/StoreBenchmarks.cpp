#include "Base/Paths.h"
#include "Base/Sites.h"
#include "BrowserData/SimulationSwitch.h"
#include "Links/Opener.h"
#include "Platform/Files.h"
#include "Platform/UserDefaults.h"
#include "Platform/Workspace.h"
#include "Simulation/PopularSites.h"
#include "Simulation/Start.h"
#include "Store/Prefs.h"
#include "Store/Store.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

namespace {

// The simulated world in a home of its own, its lists taken from the seed copies so that
// nothing is downloaded.
struct SimulatedHome {
    QTemporaryDir dir;
    QString root;

    SimulatedHome() {
        qputenv("http_proxy", "http://127.0.0.1:9");
        qputenv("https_proxy", "http://127.0.0.1:9");
        qputenv("TMPDIR", QFile::encodeName(dir.path()));
        QDir().mkpath(dir.path() + "/private");
        Paths::setForTesting(dir.path(), dir.path() + "/.cache/Brevanto");
        Files::setPrivateBaseForTesting(dir.path() + "/private");
        QFile list(QStringLiteral(BREVANTO_SEEDS "/public_suffix_list.dat"));
        list.open(QIODevice::ReadOnly);
        Suffixes::setSharedForTesting(std::make_shared<Suffixes>(Suffixes::fromBytes(list.readAll())));
        Simulation::installSeedLists(QStringLiteral(BREVANTO_SEEDS));
        root = Simulation::start();
    }
};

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
        const QString program = dir.path() + "/browser";
        QFile file(program);
        file.open(QIODevice::WriteOnly);
        file.write("#!/bin/sh\nexit 0\n");
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        entry = dir.path() + "/browser.desktop";
        QFile desktop(entry);
        desktop.open(QIODevice::WriteOnly);
        desktop.write(("[Desktop Entry]\nType=Application\nName=Browser\nExec=" + program + " %U\n").toUtf8());
        desktop.close();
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
    Workspace::Result launch(const QString& application, const QStringList& arguments) override {
        auto result = Workspace::System::launch(application, arguments);
        spawned = std::chrono::steady_clock::now();
        return result;
    }
};

// From route called with a link (cleaned on the way) to the opener's spawn of the browser
// returning: cleaning, the source app, the ranking over the simulated world's index, the rule and
// the opening. The index is built first; the browser is a stand-in program.
void RouteToSpawn(benchmark::State& state) {
    SimulatedHome home;
    Prefs::setListRefreshForTesting([](Prefs::ListRefresh) {});
    auto prefs = std::make_shared<Prefs>(
        std::make_shared<UserDefaults>(QStringLiteral("com.quorvel.brevanto.simulate"), Paths::preferences()));
    prefs->setCleanLinks(true);
    prefs->setExpandShortLinks(false);
    const auto world = std::make_shared<StandInWorld>();
    const auto store = Store::make(prefs, world);
    {
        QEventLoop loop;
        QObject::connect(store.get(), &Store::indexChanged, &loop, &QEventLoop::quit);
        QTimer::singleShot(std::chrono::minutes(2), &loop, &QEventLoop::quit);
        store->refresh(0, Store::Priority::userInitiated);
        loop.exec();
    }
    const IndexPtr index = store->index();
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

    store->route(link, std::nullopt, false, false);   // warm
    std::vector<double> milliseconds;
    for (auto _ : state) {
        clock->spawned.reset();
        const auto start = std::chrono::steady_clock::now();
        store->route(link, std::nullopt, false, false);
        if (!clock->spawned) {
            state.SkipWithError("nothing was spawned");
            break;
        }
        const double elapsed = std::chrono::duration<double, std::milli>(*clock->spawned - start).count();
        milliseconds.push_back(elapsed);
        state.SetIterationTime(elapsed / 1000);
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
