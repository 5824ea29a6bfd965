/*
 * Sets up a store with preferences of its own and a socket bridge on top of it, then turns their
 * callbacks into printed lines and typed lines into actions. The constructor installs its hooks
 * before it serves, because serving may begin at once if the store already has an index. The
 * command loop reads standard input on a thread of its own but hands each line to the main queue,
 * where it acts on the state the hooks fill in: the last notice and the switch that makes openings
 * fail.
 */
#include "Brevanto/BridgeHarness.h"

#include "Base/Paths.h"
#include "Brevanto/CLI.h"
#include "Bridge/ExtensionSockets.h"
#include "Bridge/HostManifests.h"
#include "BridgeServer/ExtensionBridge.h"
#include "BrowserData/SimulationSwitch.h"
#include "DesktopApps/DesktopApps.h"
#include "Links/Opener.h"
#include "Platform/BuildInfo.h"
#include "Platform/MainQueue.h"
#include "Platform/UserDefaults.h"
#include "Store/Prefs.h"
#include "Store/Store.h"

#include <QCoreApplication>

#include <atomic>
#include <csignal>
#include <iostream>
#include <optional>
#include <string>
#include <thread>

namespace BridgeHarness {
namespace {

// Made-up apps own the schemes that begin "sim-"; nothing else has an owner.
std::optional<DesktopApp> simulatedOwner(const QString& scheme) {
    // The match is case-sensitive. For "sim-notes" the identifier becomes "sim.sim-notes" and,
    // with the first four characters dropped, the name becomes "Sim notes".
    if (!scheme.startsWith(QStringLiteral("sim-")))
        return std::nullopt;
    return DesktopApp{QStringLiteral("sim.") + scheme, QStringLiteral("Sim ") + scheme.mid(4),
                      QStringLiteral("/Applications")};
}

}

struct Harness::State {
    Print print;
    std::shared_ptr<Prefs> prefs;
    std::shared_ptr<Store> store;
    std::shared_ptr<ExtensionBridge> bridge;
    std::optional<Store::KeptNotice> kept;   // the last kept-link notice
    std::atomic<bool> opensFail = false;     // read where the opener runs
};

Harness::Harness(Print print) : state_(std::make_shared<State>()) {
    State& state = *state_;
    state.print = std::move(print);
    // The ".simulate" suffix keeps these preferences apart from those stored under the plain
    // identifier.
    state.prefs = std::make_shared<Prefs>(std::make_shared<UserDefaults>(
        BuildInfo::bundleIdentifier + QStringLiteral(".simulate"), Paths::preferences()));
    state.store = Store::make(state.prefs);
    state.bridge = ExtensionBridge::make(state.store);

    // The hooks hold the state weakly: the store may outlive the harness in work still running.
    const std::weak_ptr<State> weak = state_;
    state.bridge->onHello = [weak](const ProfilePtr& profile) {
        if (const auto alive = weak.lock())
            alive->print(QStringLiteral("hello from ")
                         + (profile ? profile->label() : QStringLiteral("an unknown profile")));
    };
    // The store is also the context object, so the connection ends with it.
    QObject::connect(state.store.get(), &Store::showKept, state.store.get(), [weak](const Store::KeptNotice& notice) {
        const auto alive = weak.lock();
        if (!alive)
            return;
        // A newer notice replaces the older one, so "open" acts on the latest.
        alive->kept = notice;
        // One arg call fills all four places in a single pass, so a "%2" inside a site or a reason
        // is not taken for a placeholder. A missing profile leaves its name empty.
        alive->print(QStringLiteral("notice: kept %1 in %2: %3; offers %4")
                         .arg(notice.site, notice.here ? notice.here->name() : QString(), notice.why,
                              notice.instead ? notice.instead->name() : QString()));
    });
    DesktopApps::setOwner(simulatedOwner);
    Simulation::setOpenOutcome([weak](const Profile& profile, const std::optional<QString>& url) -> Opener::Outcome {
        const auto alive = weak.lock();
        // A failure returns before the print, so an "opened" line stands for an opening that
        // worked. Once the state is gone, openings still succeed, silently.
        if (alive && alive->opensFail)
            return Opener::Failed{QStringLiteral("the test said so")};
        if (alive)
            alive->print(QStringLiteral("opened ") + url.value_or(QStringLiteral("a window")) + QStringLiteral(" in ")
                         + profile.label());
        return Opener::Opened{};
    });
    // Both settings are emptied at each start, so nothing saved by an earlier run decides where
    // links go.
    state.prefs->setAppLinks({});
    state.prefs->setDesktopApps({});
    QObject::connect(state.store.get(), &Store::showAppOffer, state.store.get(), [weak](const Store::AppOffer& offer) {
        if (const auto alive = weak.lock())
            alive->print(QStringLiteral("offer: ") + offer.site + QStringLiteral(" opened ") + offer.app.name);
    });

    const auto serve = [weak](const IndexPtr& index) {
        const auto alive = weak.lock();
        if (!alive)
            return;
        BrowserExtension::install(index->browsers(), QCoreApplication::applicationFilePath());
        // Writing to a socket whose other end has closed raises SIGPIPE, which by default ends the
        // process; ignored, the write fails with an error instead.
        std::signal(SIGPIPE, SIG_IGN);
        const QString path = BrowserExtension::socketPath();
        alive->bridge->listen(path, false);
        // The Safari socket is served only outside the simulated world, which the harness never leaves.
        alive->print(QStringLiteral("bridge ready on ") + path);
    };
    if (const IndexPtr index = state.store->index()) {
        serve(index);
    } else {
        // Queued before the refresh is asked for, so the callback is in place whenever the index
        // arrives.
        state.store->waiting.push_back(serve);
        state.store->refresh(0, Store::Priority::userInitiated);
    }
}

Harness::~Harness() = default;

void Harness::command(const QString& line) {
    if (line == QStringLiteral("open")) {
        // A notice may carry no move, and there may be no notice yet; "open" then does nothing but
        // is still answered. The notice is kept afterwards, so a second "open" calls the same move
        // again.
        if (state_->kept && state_->kept->move)
            state_->kept->move();
    } else if (line == QLatin1String(failOpens)) {
        state_->opensFail = true;
    } else if (line == QStringLiteral("opens work")) {
        state_->opensFail = false;
    } else {
        return;
    }
    state_->print(QStringLiteral("did: ") + line);
}

int run(const QString& executable) {
    // QCoreApplication keeps references to argc and argv, so they and the text they point to must
    // outlive it; static storage sees to that.
    static QByteArray name = executable.toLocal8Bit();
    static char* argv[] = {name.data(), nullptr};
    static int argc = 1;
    QCoreApplication application(argc, argv);

    Simulation::setKeepOpenProfiles(true);
    static std::unique_ptr<Harness> harness;   // for the life of the process
    harness = std::make_unique<Harness>([](const QString& line) { CLI::writeLine(stdout, line); });

    // Every line is handled on the main queue, in order; the end of the input ends only this.
    std::thread([] {
        std::string line;
        while (std::getline(std::cin, line)) {
            // getline removes the line feed but leaves the carriage return of a CRLF ending;
            // "open\r" would match no command.
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            MainQueue::post([line = QString::fromStdString(line)] { harness->command(line); });
        }
    }).detach();
    return application.exec();
}

}
