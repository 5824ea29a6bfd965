#include "Base/Paths.h"
#include "Platform/Files.h"
#include "Platform/PrivateFiles.h"
#include "Platform/UserDefaults.h"
#include "Platform/Workspace.h"
#include "Shell/AppDelegate.h"
#include "Shell/HandOffServer.h"
#include "Shell/Panel.h"
#include "Shell/RunningCopy.h"
#include "Store/PrefsKeys.h"
#include "Support/ChromiumFixtures.h"
#include "Support/ProcessStatus.h"
#include "Support/SimulatedHome.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <future>
#include <mutex>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

using SteadyClock = std::chrono::steady_clock;

// A user's home: a Chromium installed the Linux way with the profiles Default and Work
// ("Profile 1"), whose program runs script; the rule example.com → Work; the published lists in
// the cache, dated now, as `make run` seeds them.
struct UserHome {
    QTemporaryDir dir;
    QString path = dir.path();

    explicit UserHome(const QByteArray& script) {
        for (const QString folder : {"run", ".cache/Brevanto", ".local/share/applications"})
            QDir().mkpath(path + "/" + folder);
        ::chmod(QFile::encodeName(path + "/run").constData(), 0700);
        const QString program = path + "/bin/chromium";
        QDir().mkpath(path + "/bin");
        QFile file(program);
        file.open(QIODevice::WriteOnly);
        file.write("#!/bin/sh\n" + script);
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile entry(path + "/.local/share/applications/chromium.desktop");
        entry.open(QIODevice::WriteOnly);
        entry.write(("[Desktop Entry]\nType=Application\nName=Chromium\nExec=" + program
                     + " %U\nMimeType=text/html;x-scheme-handler/http;x-scheme-handler/https;\n")
                        .toUtf8());
        entry.close();
        QFile state(path + "/.config/chromium/Local State");
        QDir().mkpath(path + "/.config/chromium");
        state.open(QIODevice::WriteOnly);
        state.write(R"({"profile":{"info_cache":{"Default":{"name":"Personal"},"Profile 1":{"name":"Work"}}}})");
        state.close();
        const qint64 anHourAgo = chromeTime(double(QDateTime::currentSecsSinceEpoch() - 3600));
        for (const QString profile : {"Default", "Profile 1"})
            ChromiumHistory(path + "/.config/chromium/" + profile)
                .url(1, "https://github.com/")
                .visit(1, anHourAgo, Transition::link | Transition::whole);
        UserDefaults defaults("com.quorvel.brevanto", path + "/.config/Brevanto");
        defaults.set(PrefsKeys::rules, QVariantMap{{"example.com", "org.chromium.Chromium|Profile 1"}});
        defaults.set(PrefsKeys::firstRunDone, true);
        for (const QFileInfo& seed : QDir(BREVANTO_SEEDS).entryInfoList(QDir::Files)) {
            if (seed.suffix() == "py" || seed.fileName() == "crux-us-seed.csv.gz")
                continue;
            const QString copy = path + "/.cache/Brevanto/" + seed.fileName();
            QFile::copy(seed.filePath(), copy);
            QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
        }
    }

    // What the program reads for its folders; set in this process too, for the in-process case.
    std::vector<std::pair<QByteArray, QByteArray>> environment() const {
        const QByteArray home = QFile::encodeName(path);
        return {{"HOME", home},
                {"TMPDIR", home},
                {"XDG_RUNTIME_DIR", home + "/run"},
                {"XDG_CACHE_HOME", home + "/.cache"},
                {"XDG_CONFIG_HOME", home + "/.config"},
                {"XDG_DATA_HOME", home + "/.local/share"},
                {"XDG_DATA_DIRS", home + "/usr/share"},
                {"BREVANTO_APPLICATION_FOLDERS", ""},
                {"QT_QPA_PLATFORM", "offscreen"},
                // No list is fetched: every download goes to a closed port.
                {"http_proxy", "http://127.0.0.1:9"},
                {"https_proxy", "http://127.0.0.1:9"}};
    }
    void enter() const {
        for (const auto& [name, value] : environment())
            qputenv(name.constData(), value);
        Paths::setForTesting(path, path + "/.cache/Brevanto");
        PrivateFiles::setRuntimeFolderForTesting(path + "/run");
    }
};

double percentile(std::vector<double> values, size_t percent) {
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, values.size() * percent / 100)];
}

void report(benchmark::State& state, const std::vector<double>& milliseconds) {
    if (milliseconds.empty())
        return;
    state.counters["median_ms"] = percentile(milliseconds, 50);
    state.counters["p99_ms"] = percentile(milliseconds, 99);
    state.counters["slowest_ms"] = percentile(milliseconds, 100);
}

// Lines the stand-in browser writes into a named pipe, each with the moment it came. The reading
// thread stays for the life of the process (nothing would wake it), so it shares what it keeps.
class Pipe {
public:
    explicit Pipe(const QString& path) : state_(std::make_shared<State>()) {
        ::mkfifo(QFile::encodeName(path).constData(), 0600);
        // Read and write, so that the pipe never ends between two writers.
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
        std::thread([state = state_, fd] {
            char byte;
            while (::read(fd, &byte, 1) == 1) {
                if (byte != '\n')
                    continue;
                std::lock_guard guard(state->lock);
                state->came.push_back(SteadyClock::now());
                state->changed.notify_all();
            }
        }).detach();
    }
    // The moment the next line came, within the wait.
    std::optional<SteadyClock::time_point> next(std::chrono::seconds wait) {
        std::unique_lock guard(state_->lock);
        if (!state_->changed.wait_for(guard, wait, [this] { return state_->taken < state_->came.size(); }))
            return std::nullopt;
        return state_->came[state_->taken++];
    }

private:
    struct State {
        std::mutex lock;
        std::condition_variable changed;
        std::vector<SteadyClock::time_point> came;
        size_t taken = 0;
    };
    std::shared_ptr<State> state_;
};

// From starting `Brevanto LINK` while the application runs with its index ready, to the stand-in
// browser's start: the start's own launch, the lock, the hand-over, the application's routing and
// the browser's spawn (and the stand-in's shell writing one line).
void LaunchToSpawn(benchmark::State& state) {
    const QTemporaryDir pipes;
    const QString pipePath = pipes.path() + "/spawned";
    UserHome home("printf '%s\\n' \"$*\" > " + QFile::encodeName(pipePath) + "\n");
    Pipe pipe(pipePath);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const auto& [name, value] : home.environment())
        environment.insert(QString::fromLatin1(name), QString::fromLocal8Bit(value));
    QProcess application;
    application.setProcessEnvironment(environment);
    application.start(BREVANTO_EXECUTABLE, {});
    std::vector<QByteArray> texts;
    for (const QString& each : environment.toStringList())
        texts.push_back(each.toLocal8Bit());
    std::vector<char*> envp;
    for (QByteArray& text : texts)
        envp.push_back(text.data());
    envp.push_back(nullptr);
    const auto start = [&](const QByteArray& link) {
        QByteArray executable = BREVANTO_EXECUTABLE;
        QByteArray argument = link;
        char* argv[] = {executable.data(), argument.data(), nullptr};
        pid_t pid = 0;
        ::posix_spawn(&pid, executable.constData(), nullptr, nullptr, argv, envp.data());
        return pid;
    };
    const auto ended = [](pid_t pid) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    };

    // Once the application serves its socket, the first link waits for its first index.
    const QString socket = home.path + "/run/Brevanto/" + RunningCopy::socketName;
    for (int waited = 0; waited < 600 && !QFileInfo::exists(socket); ++waited)
        QThread::msleep(100);
    if (!ended(start("https://example.com/first")) || !pipe.next(std::chrono::seconds(120))) {
        state.SkipWithError("the application never opened the first link");
        return;
    }
    std::vector<double> milliseconds;
    int number = 0;
    for (auto _ : state) {
        const auto began = SteadyClock::now();
        const pid_t pid = start("https://example.com/" + QByteArray::number(++number));
        const auto spawned = pipe.next(std::chrono::seconds(30));
        const bool handed = ended(pid);
        if (!spawned || !handed) {
            state.SkipWithError("a link was not opened");
            break;
        }
        const double elapsed = std::chrono::duration<double, std::milli>(*spawned - began).count();
        milliseconds.push_back(elapsed);
        state.SetIterationTime(elapsed / 1000);
    }
    application.terminate();
    application.waitForFinished(30000);
    report(state, milliseconds);
}
BENCHMARK(LaunchToSpawn)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

struct SpawnClock : Workspace::System {
    std::optional<SteadyClock::time_point> spawned;
    Workspace::Result launch(const QString& application, const QStringList& arguments) override {
        auto result = Workspace::System::launch(application, arguments);
        spawned = SteadyClock::now();
        return result;
    }
};

// Waits, at most two minutes, until the launched application's store has an index.
void waitForIndex(AppDelegate& delegate) {
    QEventLoop loop;
    QObject::connect(&delegate.store(), &Store::indexChanged, &loop, &QEventLoop::quit);
    QTimer::singleShot(std::chrono::minutes(2), &loop, &QEventLoop::quit);
    if (!delegate.store().index())
        loop.exec();
}

// The application's own part, in this process: from a start's connection to the hand-over
// socket to the browser's spawn returning (accepting, the request, the sender, routing, the rule
// and the opening), the index ready.
void HandOffToSpawn(benchmark::State& state) {
    UserHome home("exit 0\n");
    home.enter();
    AppDelegate delegate(AppDelegate::Options{});
    delegate.applicationDidFinishLaunching();
    waitForIndex(delegate);
    if (!delegate.store().index()) {
        state.SkipWithError("no index was installed");
        return;
    }
    const QString socket = home.path + "/run/" + RunningCopy::socketName;
    HandOffServer server(
        RunningCopy::listen(socket), socket,
        [&delegate](const QStringList& links, std::optional<qint32> sender) { delegate.open(links, sender); },
        [&delegate] { delegate.applicationShouldHandleReopen(); });
    const auto clock = std::make_shared<SpawnClock>();
    Workspace::setForTesting(clock);

    std::vector<double> milliseconds;
    int number = 0;
    for (auto _ : state) {
        clock->spawned.reset();
        const QString link = "https://example.com/" + QString::number(++number);
        const auto began = SteadyClock::now();
        auto start = std::async(std::launch::async, [&] { return RunningCopy::handOff(socket, {link}, 10); });
        const auto until = began + std::chrono::seconds(10);
        while (!clock->spawned && SteadyClock::now() < until)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        if (!start.get() || !clock->spawned) {
            state.SkipWithError("a link was not opened");
            break;
        }
        const double elapsed = std::chrono::duration<double, std::milli>(*clock->spawned - began).count();
        milliseconds.push_back(elapsed);
        state.SetIterationTime(elapsed / 1000);
        // The opener's hand-back and whatever the open left for the main loop.
        QCoreApplication::processEvents();
    }
    Workspace::setForTesting();
    report(state, milliseconds);
}
BENCHMARK(HandOffToSpawn)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

// The process's resident memory now, in MiB; 0 when /proc does not say.
double residentMiB() {
    return statusMiB(QStringLiteral("self"), "VmRSS:");
}

// The panel over the simulated world, in this process: from toggle to the panel's first frame
// drawn at home (offscreen, the software renderer), the index ready. The first show, which makes
// the views' items, is counted apart (first_show_ms); each timed one is a warm show after a hide.
// The resident memory idle after launch and that first show is resident_mib.
void PanelToggle(benchmark::State& state) {
    SimulatedHome home;
    AppDelegate::Options simulated;
    simulated.simulated = true;
    AppDelegate delegate(std::move(simulated));
    delegate.applicationDidFinishLaunching();
    waitForIndex(delegate);
    Panel* panel = delegate.panel();
    if (!delegate.store().index() || !panel) {
        state.SkipWithError("no index or no panel");
        return;
    }
    // Toggles the panel and runs the loop until it has drawn a frame (which may come inside the
    // toggle itself); the milliseconds that took, or none after ten seconds without a frame.
    const auto toggleToFrame = [&delegate, panel]() -> std::optional<double> {
        QEventLoop loop;
        bool drawn = false;
        const auto connection = QObject::connect(panel, &QQuickWindow::frameSwapped, &loop, [&] {
            drawn = true;
            loop.quit();
        });
        const auto began = SteadyClock::now();
        delegate.toggle(std::nullopt);
        if (!drawn) {
            QTimer::singleShot(std::chrono::seconds(10), &loop, &QEventLoop::quit);
            loop.exec();
        }
        const double elapsed = std::chrono::duration<double, std::milli>(SteadyClock::now() - began).count();
        QObject::disconnect(connection);
        return drawn && panel->isVisible() ? std::optional(elapsed) : std::nullopt;
    };
    const auto settle = [] {
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
    };
    settle();

    const std::optional<double> first = toggleToFrame();
    if (!first) {
        state.SkipWithError("the panel drew no frame");
        return;
    }
    settle();
    const double resident = residentMiB();

    std::vector<double> milliseconds;
    for (auto _ : state) {
        delegate.toggle(std::nullopt);   // hides it
        settle();
        if (panel->isVisible()) {
            state.SkipWithError("the panel stayed on screen");
            break;
        }
        const std::optional<double> elapsed = toggleToFrame();
        if (!elapsed) {
            state.SkipWithError("the panel drew no frame");
            break;
        }
        milliseconds.push_back(*elapsed);
        state.SetIterationTime(*elapsed / 1000);
        settle();
    }
    report(state, milliseconds);
    state.counters["first_show_ms"] = *first;
    state.counters["resident_mib"] = resident;
}
BENCHMARK(PanelToggle)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

}

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
