#include "ChromiumFixtures.h"
#include "Files.h"
#include "Index.h"
#include "LoadFacts.h"
#include "Paths.h"
#include "Sites.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr int profileCount = 5;
constexpr int visitsPerProfile = 100000;
constexpr int addressesPerProfile = 5000;
constexpr double now = 1.8e9;

// The peak resident memory of this process so far, in MiB (VmHWM).
double peakMiB() {
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
    }
    return 0;
}

// Five Chromium profiles, each with a History of 100,000 visits over 5,000 addresses.
struct World {
    QTemporaryDir dir;
    BrowserPtr browser;

    World() {
        Paths::setForTesting(dir.path(), dir.path() + "/cache");
        Files::setPrivateBaseForTesting(dir.path());
        QFile list(QStringLiteral(BREVANTO_SEEDS "/public_suffix_list.dat"));
        list.open(QIODevice::ReadOnly);
        Suffixes::setSharedForTesting(std::make_shared<Suffixes>(Suffixes::fromBytes(list.readAll())));

        std::vector<Browser::ProfileFields> profiles;
        for (int p = 0; p < profileCount; ++p) {
            const QString folder = dir.path() + "/Chrome/Profile " + QString::number(p);
            { ChromiumHistory schema(folder); }   // the browser's schema, empty
            SqliteFixture history(folder + "/History");
            history.exec("BEGIN");
            history.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?1) "
                         "INSERT INTO urls(id, url, title, last_visit_time) "
                         "SELECT i, 'https://site' || (i % 400) || '.example/page/' || i, 'Page ' || i, 0 FROM n",
                         {qint64(addressesPerProfile)});
            history.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?1) "
                         "INSERT INTO visits(url, visit_time, transition) "
                         "SELECT (i % ?2) + 1, ?3 - i * 60000000, 805306368 + (i % 3) FROM n",
                         {qint64(visitsPerProfile), qint64(addressesPerProfile), chromeTime(now)});
            history.exec("COMMIT");
            profiles.push_back({"Profile " + QString::number(p), "P", "", "", folder, std::nullopt, std::nullopt});
        }
        browser = Browser::make("Chrome", "com.google.Chrome", "", Family::chromium, dir.path() + "/Chrome");
        browser->setProfiles(profiles);
    }
};

World& world() {
    static World built;
    return built;
}

void LoadAllFacts(benchmark::State& state) {
    const auto profiles = world().browser->profiles();
    std::size_t visits = 0;
    for (auto _ : state) {
        const auto facts = loadAllFacts(profiles, false);
        visits = 0;
        for (const auto& [profile, each] : facts)
            visits += std::size_t(each->visits.size());
        benchmark::DoNotOptimize(visits);
    }
    state.counters["visits"] = double(visits);
    state.counters["peak_MiB"] = peakMiB();
}
BENCHMARK(LoadAllFacts)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The index over the same facts, loaded once: the tables, the sign-in evidence, the usage.
void BuildIndex(benchmark::State& state) {
    static const auto facts = loadAllFacts(world().browser->profiles(), false);
    for (auto _ : state) {
        const Index index({world().browser}, facts, now, false, false, {});
        benchmark::DoNotOptimize(index.arrivals().size());
    }
    state.counters["peak_MiB"] = peakMiB();
}
BENCHMARK(BuildIndex)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// Ranking one link on the index of the same facts, warm: the question every incoming link asks.
void RankLink(benchmark::State& state) {
    static const auto facts = loadAllFacts(world().browser->profiles(), false);
    static const Index index({world().browser}, facts, now, false, false, {});
    int i = 0;
    for (auto _ : state) {
        const QString link = "https://site" + QString::number(i++ % 400) + ".example/page/" + QString::number(i % 5000);
        benchmark::DoNotOptimize(index.forURL(link, {}).candidates.size());
    }
}
BENCHMARK(RankLink)->Unit(benchmark::kMicrosecond);

}
