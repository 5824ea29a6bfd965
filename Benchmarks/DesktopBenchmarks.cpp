// The program users run, on an X desktop of its own (Xvfb, which draws in software, a session
// bus, openbox and a tray host), measured from outside: its resident memory after launch, after
// the panel showed once and after 40 more shows and hides with a search; and the share of one core
// it takes over 10 s idle, with the setup window showing and with no window. The program is
// BREVANTO_RELEASE_PROGRAM when set, else this build's.

#include "Simulation/PopularSites.h"
#include "Support/ProcessStatus.h"
#include "Support/TestHome.h"
#include "Support/XDesktop.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QPoint>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <optional>
#include <unistd.h>

namespace {

bool eventually(const std::function<bool()>& holds, double seconds = 30) {
    return XDesktop::eventually(holds, seconds);
}

// The desktop and the program on it; everything it started ends with it.
class Desktop {
public:
    ~Desktop() {
        if (program_)
            XDesktop::end(*program_);
    }

    bool ready() const { return desktop_.ready(); }
    const QString& problem() const { return desktop_.problem(); }
    bool start(const QString& program, const QStringList& arguments, const QProcessEnvironment& extra) {
        QProcessEnvironment environment = desktop_.environment();
        for (const QString& key : extra.keys())
            environment.insert(key, extra.value(key));
        // What the program says goes to the benchmark's own error output, read or not.
        program_ = XDesktop::started(program, arguments, environment, QProcess::ForwardedErrorChannel);
        return program_ != nullptr;
    }
    qint64 pid() const { return program_ ? program_->processId() : 0; }
    bool running() const { return program_ && program_->state() == QProcess::Running; }

    QString run(const QString& tool, const QStringList& arguments) const { return desktop_.run(tool, arguments); }
    // A visible window of the program with this title.
    QString named(const QString& title) const {
        return run("xdotool", {"search", "--onlyvisible", "--name", title}).section(u'\n', 0, 0);
    }
    // Whether the panel shows: the program's undecorated window 640 wide.
    bool panelShown() const {
        const QString found = run("xdotool", {"search", "--onlyvisible", "--pid", QString::number(pid())});
        for (const QString& id : found.split(u'\n', Qt::SkipEmptyParts)) {
            const QString info = run("xwininfo", {"-id", id});
            if (info.contains("Map State: IsViewable") && info.contains("Override Redirect State: yes")
                && (info.contains(QRegularExpression("Width: 6[46]0\\b"))))
                return true;
        }
        return false;
    }
    // Clicks the middle of the program's tray icon, wherever the tray host put it.
    void clickTray() const {
        QPoint centre(XDesktop::width - 12, 12);
        const QString found = run("xdotool", {"search", "--onlyvisible", "--pid", QString::number(pid())});
        for (const QString& id : found.split(u'\n', Qt::SkipEmptyParts)) {
            const QString info = run("xwininfo", {"-id", id});
            const auto number = [&](const char* label) {
                return QRegularExpression(QStringLiteral("%1:\\s+(-?\\d+)").arg(QLatin1String(label)))
                    .match(info)
                    .captured(1)
                    .toInt();
            };
            if (number("Width") <= 48 && number("Height") <= 48)
                centre = QPoint(number("Absolute upper-left X") + number("Width") / 2,
                                number("Absolute upper-left Y") + number("Height") / 2);
        }
        run("xdotool", {"mousemove", QString::number(centre.x()), QString::number(centre.y()), "click", "1"});
    }

private:
    XDesktop desktop_;
    std::unique_ptr<QProcess> program_;
};

double residentMiB(qint64 pid) {
    return statusMiB(QString::number(pid), "VmRSS:");
}

// User and system time of the process so far, in seconds.
double cpuSeconds(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    // Fields 14 and 15 of the file; the list starts at field 3.
    if (fields.size() < 13)
        return 0;
    return (fields[11].toDouble() + fields[12].toDouble()) / double(::sysconf(_SC_CLK_TCK));
}

// The share of one core the process takes over the seconds, in per cent.
double corePercent(qint64 pid, double seconds) {
    const double before = cpuSeconds(pid);
    QThread::msleep(qint64(seconds * 1000));
    return 100 * (cpuSeconds(pid) - before) / seconds;
}

QString programUnderTest() {
    const QString named = qEnvironmentVariable("BREVANTO_RELEASE_PROGRAM");
    return named.isEmpty() ? QStringLiteral(BREVANTO_EXECUTABLE) : named;
}

// The simulated world's first launch: setup shows; it is closed, the panel shown from the tray
// icon and hidden with Escape, then 40 times more with a search typed each time.
void IdleOnTheDesktop(benchmark::State& state) {
    for (auto _ : state) {
        TestHome home;
        Simulation::installSeedLists(QStringLiteral(BREVANTO_SEEDS));
        QProcessEnvironment environment;
        environment.insert("HOME", home.path());
        environment.insert("TMPDIR", home.makeFolder("tmp"));
        // Private, as a session's runtime folder is: the program keeps its lock and socket there.
        const QString runtime = home.makeFolder("run");
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        environment.insert("XDG_RUNTIME_DIR", runtime);
        environment.insert("BV_LOGS", home.makeFolder("logs"));
        Desktop desktop;
        if (!desktop.ready()) {
            state.SkipWithError(("the desktop did not start: " + desktop.problem()).toStdString().c_str());
            return;
        }
        if (!desktop.start(programUnderTest(), {"--simulate"}, environment)) {
            state.SkipWithError("the program did not start");
            return;
        }
        QString setup;
        if (!eventually([&] { return !(setup = desktop.named("Set Up Brevanto")).isEmpty(); }, 120)) {
            state.SkipWithError("setup did not show");
            return;
        }
        QThread::msleep(5000);   // the first index and the views settle
        const double withSetup = corePercent(desktop.pid(), 10);

        // Closed as the user closes it, through the window manager (Alt+F4 in openbox).
        desktop.run("xdotool", {"windowactivate", "--sync", setup});
        desktop.run("xdotool", {"key", "alt+F4"});
        if (!eventually([&] { return desktop.named("Set Up Brevanto").isEmpty(); })) {
            state.SkipWithError("setup did not close");
            return;
        }
        QThread::msleep(5000);
        const double launched = residentMiB(desktop.pid());
        const double idle = corePercent(desktop.pid(), 10);

        const auto showAndHide = [&](bool search) {
            // A click in the moment the window manager hands the focus on can go unheeded.
            bool shown = false;
            for (int click = 0; click < 3 && !shown; ++click) {
                desktop.clickTray();
                shown = eventually([&] { return desktop.panelShown(); }, 5);
            }
            if (!shown)
                return false;
            if (search)
                desktop.run("xdotool", {"type", "--delay", "60", "git"});
            QThread::msleep(300);
            // Escape clears a search first, then hides the panel.
            for (int key = 0; key < 3; ++key) {
                desktop.run("xdotool", {"key", "Escape"});
                if (eventually([&] { return !desktop.panelShown(); }, 2))
                    return true;
            }
            return false;
        };
        if (!showAndHide(false)) {
            state.SkipWithError("the panel did not show and hide");
            return;
        }
        QThread::msleep(3000);
        const double firstPanel = residentMiB(desktop.pid());
        for (int cycle = 0; cycle < 40; ++cycle) {
            if (!showAndHide(true)) {
                state.SkipWithError("the panel did not show and hide");
                return;
            }
        }
        QThread::msleep(3000);
        const double cycles = residentMiB(desktop.pid());
        if (!desktop.running()) {
            state.SkipWithError("the program ended");
            return;
        }
        state.counters["resident_launch_MiB"] = launched;
        state.counters["resident_first_panel_MiB"] = firstPanel;
        state.counters["resident_40_cycles_MiB"] = cycles;
        state.counters["cpu_idle_no_window_pct"] = idle;
        state.counters["cpu_idle_setup_pct"] = withSetup;
    }
}
BENCHMARK(IdleOnTheDesktop)->Iterations(1)->Unit(benchmark::kSecond);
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
