#include "Base/Paths.h"
#include "Base/Sites.h"
#include "BrowserData/LoadFacts.h"
#include "Platform/Files.h"
#include "Ranking/Index.h"
#include "Support/ChromiumFixtures.h"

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
        const QString link = "https://site" + QString::number(i % 400) + ".example/page/" + QString::number(i % 5000);
        ++i;
        benchmark::DoNotOptimize(index.forURL(link, {}).candidates.size());
    }
}
BENCHMARK(RankLink)->Unit(benchmark::kMicrosecond);

}

#include "Ranking/PageIndex.h"

#include <random>

namespace {

constexpr int pageProfiles = 5;
constexpr int addressesPerPageProfile = 40000;

// Page search over 200,000 pages: five profiles of 40,000 visited, titled addresses on 2,000
// hosts, with a few bookmarks, all made in memory. Common words are far more frequent than
// rare ones, as in real titles.
struct PageWorld {
    BrowserPtr browser;
    std::unordered_map<ProfilePtr, FactsPtr> facts;

    PageWorld() {
        QFile list(QStringLiteral(BREVANTO_SEEDS "/public_suffix_list.dat"));
        list.open(QIODevice::ReadOnly);
        Suffixes::setSharedForTesting(std::make_shared<Suffixes>(Suffixes::fromBytes(list.readAll())));

        const QStringList common =
            QString("the how to guide care garden kettle recipe tips best home news review blue green travel "
                    "city photo music video shop sale book school learn world health food water light house "
                    "summer winter design report today free open data code cloud paper market story great "
                    "small easy quick new old first last top daily weekly energy power sound field river")
                .split(u' ');
        const QStringList syllables = QString("ka lo ren mi sta vor tel an pe dru sil ba no fer gan "
                                              "qui ro ma le tin cor sa ve del")
                                          .split(u' ');
        QStringList vocabulary = common;
        std::mt19937 random(7);
        while (vocabulary.size() < 4000) {
            QString word;
            const int parts = 2 + int(random() % 2);
            for (int p = 0; p < parts; ++p)
                word += syllables[int(random() % syllables.size())];
            vocabulary.append(word);
        }
        // Skewed towards the front of the list: the common words come up most.
        const auto word = [&] {
            const double u = double(random()) / double(std::mt19937::max());
            return vocabulary[qsizetype(u * u * u * double(vocabulary.size() - 1))];
        };
        const QStringList suffixes = {".com", ".org", ".co.uk", ".de", ".io"};

        std::vector<Browser::ProfileFields> fields;
        for (int p = 0; p < pageProfiles; ++p)
            fields.push_back({"Profile " + QString::number(p), "P", "", "", "/nowhere", std::nullopt, std::nullopt});
        browser = Browser::make("Chrome", "com.google.Chrome", "", Family::chromium, "/nowhere");
        browser->setProfiles(fields);
        for (const ProfilePtr& profile : browser->profiles()) {
            auto one = std::make_shared<Facts>();
            for (int a = 0; a < addressesPerPageProfile; ++a) {
                const int site = int(random() % 2000);
                const QString host = (site % 3 == 0 ? "www." : "") + vocabulary[site % vocabulary.size()]
                    + QString::number(site) + suffixes[site % suffixes.size()];
                QString title;
                const int words = 3 + int(random() % 6);
                for (int w = 0; w < words; ++w)
                    title += (w == 0 ? "" : " ") + word();
                if (a % 4 == 0)
                    title += " - " + vocabulary[site % vocabulary.size()];
                const QString url = "https://" + host + "/" + word() + "/" + word() + "-" + word() + "/"
                    + QString::number(a) + (a % 5 == 0 ? "?ref=" + word() : "");
                const int visits = 1 + int(random() % 3);
                for (int v = 0; v < visits; ++v)
                    one->visits.append(Visit{now - double(random() % 10000000), url, host, VisitKind::link});
                one->titles.insert(url, title);
                if (a % 20 == 0)
                    one->bookmarks.append(Bookmark{url, word() + " " + word(), now - 1e7});
            }
            facts.emplace(profile, std::move(one));
        }
    }
};

PageWorld& pageWorld() {
    static PageWorld built;
    return built;
}

void PageIndexBuild(benchmark::State& state) {
    const auto profiles = pageWorld().browser->profiles();
    std::size_t pages = 0, words = 0;
    for (auto _ : state) {
        const PageIndex index(profiles, pageWorld().facts);
        pages = index.pages().size();
        words = index.words().size();
        benchmark::DoNotOptimize(pages);
    }
    state.counters["pages"] = double(pages);
    state.counters["words"] = double(words);
    state.counters["peak_MiB"] = peakMiB();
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

}
