#include "Base/Paths.h"
#include "Base/Sites.h"
#include "BrowserData/SimulationSwitch.h"
#include "Platform/Files.h"
#include "Platform/UserDefaults.h"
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
