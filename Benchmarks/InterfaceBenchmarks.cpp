#include "Interface/Panel/ContentView.h"
#include "Platform/UserDefaults.h"
#include "Ranking/Index.h"
#include "Store/Prefs.h"
#include "Store/Store.h"
#include "Support/PageWorld.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

constexpr double now = 1.8e9;

// The store's world reduced to the browsers given: nothing runs in the background, nothing is
// open, nothing is opened.
struct QuietWorld : Store::World {
    std::vector<BrowserPtr> browsers;
    void background(Store::Priority, std::function<void()>) override {}
    std::vector<BrowserPtr> discover() override { return browsers; }
    OpenMap openProfiles(const std::vector<BrowserPtr>&) override { return {}; }
    void open(const ProfilePtr&, const std::optional<QString>&, bool, Opener::Completion) override {}
};

double milliseconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count() * 1000;
}

double percentile(std::vector<double> values, double at) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(double(values.size() - 1) * at / 100 + 0.5))];
}

QQuickItem* named(QQuickItem* from, const QString& name) {
    if (from->objectName() == name)
        return from;
    for (QQuickItem* child : from->childItems()) {
        if (QQuickItem* found = named(child, name))
            return found;
    }
    return nullptr;
}

// Ten profiles of 20,000 visited, titled addresses each (200,000 pages), page search on, indexed
// once; the panel's root view over them in a window of its own, 640 × 480, shown.
struct Panel {
    QTemporaryDir home;
    PageWorld world{10, 20000, now};
    std::shared_ptr<Prefs> prefs;
    std::shared_ptr<Store> store;
    QQmlEngine engine;
    QQuickWindow window;
    QQuickItem* view = nullptr;
    QQuickItem* results = nullptr;

    Panel() {
        Prefs::setListRefreshForTesting([](Prefs::ListRefresh) {});
        prefs = std::make_shared<Prefs>(
            std::make_shared<UserDefaults>(QStringLiteral("com.quorvel.brevanto.bench"), home.path()));
        prefs->setBrowserLinks(false);
        prefs->setPageSearch(true);
        auto quiet = std::make_shared<QuietWorld>();
        quiet->browsers = {world.browser};
        store = Store::make(prefs, quiet);
        store->load(std::make_shared<const Index>(quiet->browsers, world.facts, now, false, true, QList<TakenBack>()));

        view = ContentView::make(
            engine, store, prefs, [] {}, [] {});
        view->setParentItem(window.contentItem());
        view->setSize(QSizeF(view->implicitWidth(), view->implicitHeight()));
        window.resize(view->size().toSize());
        window.show();
        window.requestActivate();
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
        results = named(view, QStringLiteral("SearchContent"));
    }
    ~Panel() {
        delete view;   // items before their window
        Prefs::setListRefreshForTesting();
    }

    void press(Qt::Key key, const QString& text) {
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
        QCoreApplication::sendEvent(&window, &down);
        QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, text);
        QCoreApplication::sendEvent(&window, &up);
    }
};

// One key typed into the search field, from the key event to the result rows made and laid out
// (the list's polish): the store searches the sites and the 200,000 pages, the model changes its
// rows in place, the list makes the new ones. Words are typed a letter at a time, the first
// letter included; the Escape between words is not timed. A frame drawn after each key and the
// engine's own searches for the same text are counted apart (frame_, search_).
void Keystroke(benchmark::State& state) {
    Panel panel;
    const QStringList words = {"garden", "guide", "kettle", "recipe", panel.world.vocabulary.value(500)};
    std::vector<double> times, frames, searches;
    qsizetype word = 0, letter = 0;
    int rows = 0;
    for (auto _ : state) {
        const QString& typing = words[word % words.size()];
        const auto start = std::chrono::steady_clock::now();
        panel.press(Qt::Key_unknown, typing.mid(letter, 1));
        panel.results->ensurePolished();
        times.push_back(milliseconds(start));
        state.SetIterationTime(times.back() / 1000);

        rows = std::max(rows, int(panel.store->choices().size()));
        // The engine's share of the same text: the site search and the page search.
        const QString query = panel.store->query().trimmed();
        const auto searching = std::chrono::steady_clock::now();
        const QList<Service> sites = panel.store->index()->search(query, panel.store->open());
        benchmark::DoNotOptimize(panel.store->index()->pages(query, 5, std::nullopt));
        searches.push_back(milliseconds(searching));
        benchmark::DoNotOptimize(sites.size());
        const auto drawing = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(panel.window.grabWindow());
        frames.push_back(milliseconds(drawing));
        if (++letter == typing.size()) {
            letter = 0;
            ++word;
            panel.press(Qt::Key_Escape, QString());
        }
        // Between two keys the event loop deletes what the view let go; without a loop here it
        // would pile up and slow every later garbage collection.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    state.counters["median_ms"] = percentile(times, 50);
    state.counters["p99_ms"] = percentile(times, 99);
    state.counters["slowest_ms"] = percentile(times, 100);
    state.counters["frame_median_ms"] = percentile(frames, 50);
    state.counters["search_median_ms"] = percentile(searches, 50);
    state.counters["search_slowest_ms"] = percentile(searches, 100);
    state.counters["most_rows"] = rows;
}
BENCHMARK(Keystroke)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(100);

// The view's share of a keystroke: a search's fifteen choices (ten profile results, five pages)
// published as the store publishes them, to the rows made and laid out.
void ResultRows(benchmark::State& state) {
    Panel panel;
    panel.press(Qt::Key_unknown, QStringLiteral("x"));   // the results face, on screen
    const auto profiles = panel.world.browser->profiles();
    std::vector<double> times;
    for (auto _ : state) {
        QList<Choice> rows;
        for (int i = 0; i < 15; ++i) {
            Choice row = Choice::of(profiles[size_t(i % 10)], QStringLiteral("https://site%1.example/a/b").arg(i),
                                    QStringLiteral("signed in"), {"used today", "password saved"});
            if (i >= 10) {
                Page page;
                page.profile = row.profile;
                page.title = QStringLiteral("A visited page %1").arg(i);
                page.host = QStringLiteral("site%1.example").arg(i);
                page.lastVisit = now - 3 * 86400;
                page.visits = 2;
                row.page = page;
            }
            rows.append(row);
        }
        const auto start = std::chrono::steady_clock::now();
        panel.store->setChoices(rows);
        panel.store->setPagesFrom(10);
        panel.store->setSelection(0);
        panel.results->ensurePolished();
        times.push_back(milliseconds(start));
        state.SetIterationTime(times.back() / 1000);
    }
    state.counters["median_ms"] = percentile(times, 50);
    state.counters["p99_ms"] = percentile(times, 99);
}
BENCHMARK(ResultRows)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

}

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
