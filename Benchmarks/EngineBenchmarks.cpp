#include "Base/Paths.h"
#include "Base/Sites.h"
#include "BrowserData/LoadFacts.h"
#include "Platform/Files.h"
#include "Ranking/Index.h"
#include "Support/ChromiumFixtures.h"
#include "Support/ProcessStatus.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace {

constexpr int profileCount = 5;
constexpr int visitsPerProfile = 100000;
constexpr int addressesPerProfile = 5000;
constexpr double now = 1.8e9;

// The peak resident memory of this process since the last resetPeak, in MiB (VmHWM).
double peakMiB() {
    return statusMiB(QStringLiteral("self"), "VmHWM:");
}

double residentMiB() {
    return statusMiB(QStringLiteral("self"), "VmRSS:");
}

// Hands freed memory back and starts a new peak from what is resident now, so that each case
// reports its own peak rather than the largest of the whole run.
void resetPeak() {
    malloc_trim(0);
    QFile clear("/proc/self/clear_refs");
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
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

// What reading the same visits costs at the least: each History copied privately and every
// visit read with its address through SQLite's C API, all profiles at once.
std::size_t readFloor(const std::vector<ProfilePtr>& profiles) {
    std::vector<std::size_t> read(profiles.size(), 0);
    std::vector<std::thread> threads;
    for (std::size_t slot = 0; slot < profiles.size(); ++slot) {
        threads.emplace_back([&read, slot, location = profiles[slot]->path() + "/History"] {
            const auto folder = Files::makePrivateFolder();
            if (!folder)
                return;
            const QString copy = *folder + "/History";
            sqlite3* db = nullptr;
            sqlite3_stmt* statement = nullptr;
            if (Files::copyPrivately(location, copy)
                && sqlite3_open_v2(QFile::encodeName(copy).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK
                && sqlite3_prepare_v2(db,
                                      "SELECT v.visit_time, u.url FROM visits v JOIN urls u ON u.id = v.url "
                                      "ORDER BY v.id",
                                      -1, &statement, nullptr)
                    == SQLITE_OK) {
                std::size_t bytes = 0;
                while (sqlite3_step(statement) == SQLITE_ROW) {
                    bytes += std::size_t(sqlite3_column_int64(statement, 0) & 1);
                    bytes +=
                        std::size_t(sqlite3_column_bytes(statement, 1)) + (sqlite3_column_text(statement, 1) ? 1 : 0);
                    ++read[slot];
                }
                benchmark::DoNotOptimize(bytes);
            }
            sqlite3_finalize(statement);
            sqlite3_close(db);
            Files::removeFolder(*folder);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    std::size_t total = 0;
    for (const std::size_t each : read)
        total += each;
    return total;
}

// Seconds of each floor run so far; the later cases state their time as a multiple of it.
std::vector<double>& floorTimes() {
    static std::vector<double> times;
    return times;
}

double floorSeconds() {
    if (floorTimes().empty()) {
        for (int i = 0; i < 5; ++i) {
            const auto start = std::chrono::steady_clock::now();
            readFloor(world().browser->profiles());
            floorTimes().push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
    }
    return median(floorTimes());
}

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void Floor(benchmark::State& state) {
    const auto profiles = world().browser->profiles();
    std::size_t visits = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        visits = readFloor(profiles);
        floorTimes().push_back(seconds(start));
    }
    state.counters["visits"] = double(visits);
}
BENCHMARK(Floor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void LoadAllFacts(benchmark::State& state) {
    const auto profiles = world().browser->profiles();
    std::size_t visits = 0;
    std::vector<double> times;
    resetPeak();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const auto facts = loadAllFacts(profiles, false);
        times.push_back(seconds(start));
        visits = 0;
        for (const auto& [profile, each] : facts)
            visits += std::size_t(each->visits.size());
        benchmark::DoNotOptimize(visits);
    }
    state.counters["visits"] = double(visits);
    state.counters["peak_MiB"] = peakMiB();
    state.counters["load/floor"] = median(times) / floorSeconds();
}
BENCHMARK(LoadAllFacts)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// A whole refresh as the store runs it: every profile's facts loaded, then the index built. The
// peak is the process's while it runs, the benchmark's own world included.
void Refresh(benchmark::State& state) {
    std::vector<double> times;
    const double before = (resetPeak(), residentMiB());
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const Index index({world().browser}, false, {});
        times.push_back(seconds(start));
        benchmark::DoNotOptimize(index.arrivals().size());
    }
    state.counters["resident_before_MiB"] = before;
    state.counters["peak_MiB"] = peakMiB();
    state.counters["(load+index)/floor"] = median(times) / floorSeconds();
}
BENCHMARK(Refresh)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The index over the same facts, loaded once: the tables, the sign-in evidence, the usage; on
// every core (0) and on one thread (1).
void BuildIndex(benchmark::State& state) {
    static const auto facts = loadAllFacts(world().browser->profiles(), false);
    for (auto _ : state) {
        const Index index({world().browser}, facts, now, false, false, {}, int(state.range(0)));
        benchmark::DoNotOptimize(index.arrivals().size());
    }
}
BENCHMARK(BuildIndex)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// Ranking one link on the index of the same facts, warm: the question every incoming link asks.
void RankLink(benchmark::State& state) {
    static const auto facts = loadAllFacts(world().browser->profiles(), false);
    static const Index index({world().browser}, facts, now, false, false, {});
    int i = 0;
    for (auto _ : state) {
        const QString link = "https://site" + QString::number(i % 400) + ".example/page/" + QString::number(i % 5000);
        ++i;
        benchmark::DoNotOptimize(index.forURL(link, {}).candidates.size());
    }
}
BENCHMARK(RankLink)->Unit(benchmark::kMicrosecond);

}

#include "Ranking/PageIndex.h"
#include "Support/PageWorld.h"

namespace {

constexpr int pageProfiles = 5;
constexpr int addressesPerPageProfile = 40000;

PageWorld& pageWorld() {
    static PageWorld built(pageProfiles, addressesPerPageProfile, now);
    return built;
}

// The peak is what the build adds to the resident size of the process that holds the facts;
// kept is what a finished page index holds, as resident memory and as memory in use (the
// difference is freed memory the allocator's per-thread pools keep).
void PageIndexBuild(benchmark::State& state) {
    const auto profiles = pageWorld().browser->profiles();
    std::size_t pages = 0, words = 0;
    double kept = 0;
    const double before = (resetPeak(), residentMiB());
    const double heapBefore = double(mallinfo2().uordblks) / 1048576;
    double heapKept = 0;
    for (auto _ : state) {
        const PageIndex index(profiles, pageWorld().facts);
        heapKept = double(mallinfo2().uordblks) / 1048576 - heapBefore;
        pages = index.pages().size();
        words = index.words().size();
        state.PauseTiming();
        malloc_trim(0);
        kept = residentMiB() - before;
        state.ResumeTiming();
        benchmark::DoNotOptimize(pages);
    }
    state.counters["pages"] = double(pages);
    state.counters["words"] = double(words);
    state.counters["resident_before_MiB"] = before;
    state.counters["build_adds_MiB"] = peakMiB() - before;
    state.counters["index_MiB"] = kept;
    state.counters["index_heap_MiB"] = heapKept;
}
BENCHMARK(PageIndexBuild)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// One, two and three words, the first of them among the most common.
void PageSearch(benchmark::State& state) {
    static const PageIndex index(pageWorld().browser->profiles(), pageWorld().facts);
    const QString queries[] = {"gui", "guide kett", "the garden care"};
    const QString& query = queries[state.range(0) - 1];
    qint64 total = 0;
    for (auto _ : state) {
        const PageResults results = index.search(query, 20, std::nullopt);
        total = results.total;
        benchmark::DoNotOptimize(results.pages.data());
    }
    state.counters["matches"] = double(total);
}
BENCHMARK(PageSearch)->DenseRange(1, 3)->Unit(benchmark::kMicrosecond);

// Site search as each keystroke asks it over the same 200,000 pages: a two-letter prefix that
// many sites' names start with, and a full word.
void SiteSearch(benchmark::State& state) {
    static const Index index({pageWorld().browser}, pageWorld().facts, now, false, false, {});
    const QString queries[] = {"ka", "garden"};
    const QString& query = queries[state.range(0) - 1];
    qsizetype sites = 0;
    for (auto _ : state) {
        const QList<Service> services = index.search(query, {});
        sites = services.size();
        benchmark::DoNotOptimize(services.constData());
    }
    state.counters["sites"] = double(sites);
}
BENCHMARK(SiteSearch)->DenseRange(1, 2)->Unit(benchmark::kMillisecond);

}
