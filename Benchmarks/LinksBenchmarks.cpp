#include "Base/Paths.h"
#include "Base/Sites.h"
#include "Links/CleanLink.h"
#include "Links/CleanRules.h"
#include "Links/Opener.h"
#include "Support/StandInBrowser.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

namespace {

// The corpus of tracking links, and a home whose cache holds no rule list: the built-in one.
struct Corpus {
    QTemporaryDir dir;
    QStringList links;

    Corpus() {
        Paths::setForTesting(dir.path(), dir.path() + "/cache");
        QFile suffixes(QStringLiteral(BREVANTO_SEEDS "/public_suffix_list.dat"));
        suffixes.open(QIODevice::ReadOnly);
        Suffixes::setSharedForTesting(std::make_shared<Suffixes>(Suffixes::fromBytes(suffixes.readAll())));

        QFile file(QStringLiteral(BREVANTO_LINK_CORPUS));
        file.open(QIODevice::ReadOnly);
        for (const QByteArray& line : file.readAll().split('\n')) {
            const QByteArray link = line.trimmed();
            if (!link.isEmpty() && !link.startsWith('#'))
                links << QString::fromUtf8(link);
        }
        CleanRules::current();   // loaded once, as in the program, outside the timings
    }
};

const Corpus& corpus() {
    static const Corpus made;
    return made;
}

double percentile(std::vector<double> samples, double fraction) {
    if (samples.empty())
        return 0;
    std::sort(samples.begin(), samples.end());
    return samples[std::min(samples.size() - 1, std::size_t(fraction * double(samples.size())))];
}

// Every link of the corpus cleaned with the program's limit, each one timed: the median and the
// 99th percentile per link, the slowest, and how many the limit cut off (a result that differs
// from cleaning without a limit).
void CleanLinkCorpus(benchmark::State& state) {
    const QStringList& links = corpus().links;
    std::vector<double> milliseconds;
    int cutOff = 0;
    int changed = 0;
    bool first = true;
    for (auto _ : state) {
        for (const QString& link : links) {
            const auto start = std::chrono::steady_clock::now();
            const QString cleaned = cleanLink(link, 0.1);
            milliseconds.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            benchmark::DoNotOptimize(cleaned.size());
            if (first) {
                changed += cleaned != link;
                cutOff += cleaned != cleanLink(link, 60);
            }
        }
        first = false;
    }
    state.counters["links"] = double(links.size());
    state.counters["changed"] = changed;
    state.counters["cut_off"] = cutOff;
    state.counters["median_ms"] = percentile(milliseconds, 0.5);
    state.counters["p99_ms"] = percentile(milliseconds, 0.99);
    state.counters["max_ms"] = percentile(milliseconds, 1);
    state.SetItemsProcessed(state.iterations() * links.size());
}

}

BENCHMARK(CleanLinkCorpus)->Unit(benchmark::kMillisecond)->Iterations(20);

// Opening a link privately in a profile of a browser installed the Linux way, from the call to the
// spawn of its desktop entry's command returning (a stand-in program that exits at once). The
// delayed steps that follow are left to a main queue that does not run here.
void OpenerLaunch(benchmark::State& state) {
    QTemporaryDir home;
    const QString entry = writeStandInBrowser(home.path());
    QDir().mkpath(home.path() + "/Profile 1");
    const auto browser = Browser::make("Browser", "browser", entry, Family::chromium, home.path());
    browser->setProfiles({{"Profile 1", "Work", "", "", home.path() + "/Profile 1", {}, {}}});
    const ProfilePtr profile = browser->profiles()[0];
    Opener::open(profile, QStringLiteral("https://a.example/"), true, [](const Opener::Outcome&) {});   // warm

    std::vector<double> milliseconds;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        Opener::open(profile, QStringLiteral("https://a.example/"), true, [](const Opener::Outcome&) {});
        milliseconds.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        // Links come one at a time: the stand-in exits before the next, as a browser's launcher
        // does once it handed the link over, so the system never holds hundreds of them at once.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    state.counters["median_ms"] = percentile(milliseconds, 0.5);
    state.counters["p99_ms"] = percentile(milliseconds, 0.99);
}

BENCHMARK(OpenerLaunch)->Unit(benchmark::kMillisecond)->Iterations(300);
