#include "Store/Store.h"

#include "Bridge/BrowserExtension.h"
#include "Bridge/HostManifests.h"
#include "BrowserData/Discovery.h"
#include "BrowserData/FileStamps.h"
#include "BrowserData/OpenProfiles.h"
#include "Links/CleanRules.h"
#include "Links/ShortLinks.h"
#include "Platform/Bundle.h"
#include "Platform/Clock.h"
#include "Platform/Log.h"
#include "Platform/MainQueue.h"
#include "Platform/UserDefaults.h"
#include "Store/PrefsKeys.h"

#include <QFileInfo>
#include <QThreadPool>

#include <exception>

namespace {

const QString routeLog = QStringLiteral("route");

constexpr double rebuildAge = 1800;     // an index this old is rebuilt at the next check
constexpr double otherFilesAge = 600;   // other files' changes count only for an index this old
constexpr double openCheckGap = 2;      // open-profile checks are further apart than this

// The pool runs higher numbers first, so a build a link waits for overtakes the timer's work.
int poolPriority(Store::Priority priority) {
    return priority == Store::Priority::userInitiated ? 1 : 0;
}

QHash<QString, QString> toHash(const TextMap& map) {
    QHash<QString, QString> hash;
    for (auto entry = map.begin(); entry != map.end(); ++entry)
        hash.insert(entry.key(), entry.value());
    return hash;
}

TextMap toMap(const QHash<QString, QString>& hash) {
    TextMap map;
    for (auto entry = hash.begin(); entry != hash.end(); ++entry)
        map.insert(entry.key(), entry.value());
    return map;
}

}

void Store::World::background(Priority priority, std::function<void()> work) {
    QThreadPool::globalInstance()->start(
        [work = std::move(work)] {
            try {
                work();
            } catch (const std::exception& error) {
                Log::error(routeLog, QStringLiteral("background work failed: %1").arg(QString::fromUtf8(error.what())));
            } catch (...) {
                Log::error(routeLog, QStringLiteral("background work failed"));
            }
        },
        poolPriority(priority));
}

std::vector<BrowserPtr> Store::World::discover() {
    return discoverBrowsers();
}

Store::Stamp Store::World::stamps(const std::vector<BrowserPtr>& browsers) {
    const double history = filesStamp(browsers, historyFiles());
    return Stamp{history, filesStamp(browsers, otherFiles())};
}

IndexPtr Store::World::build(const std::vector<BrowserPtr>& browsers, bool pages, const QList<TakenBack>& takenBack) {
    return std::make_shared<const Index>(browsers, pages, takenBack);
}

OpenMap Store::World::openProfiles(const std::vector<BrowserPtr>& browsers) {
    return ::openProfiles(browsers);
}

BrowserCheck Store::World::checkBrowsers(const std::vector<BrowserPtr>& browsers, const QHash<QString, QString>& seen) {
    return ::checkBrowsers(browsers, seen);
}

void Store::World::refreshLists(bool cleanRules, bool shortLinks) {
    // Each list limits its own downloads; both block their thread while they fetch.
    if (cleanRules)
        background(Priority::utility, [] { CleanRules::refresh(); });
    if (shortLinks)
        background(Priority::utility, [] { ShortLinks::refresh(); });
}

std::optional<QString> Store::World::bundleIdentifier() {
    return Bundle::mainIdentifier();
}

std::optional<QString> Store::World::executable() {
    const QString path = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

void Store::refresh(double ifOlderThan, Priority qos) {
    // Whoever adds to waiting asks for a build next; while builds fail, the oldest work goes.
    if (waiting.size() > waitingAtMost) {
        const size_t dropped = waiting.size() - waitingAtMost;
        waiting.erase(waiting.begin(), waiting.begin() + std::ptrdiff_t(dropped));
        Log::error(
            routeLog,
            QStringLiteral("requests waiting for the browsers' data: %1 dropped, the oldest first").arg(dropped));
    }
    if (index_ && ifOlderThan > Clock::now() - index_->builtAt()) {
        refreshOpen();
        return;
    }
    if (building_)
        return;   // the running build will serve
    building_ = true;
    const bool pages = prefs_->pageSearch();
    const QList<TakenBack> takenBack = prefs_->takenBack();
    world_->refreshLists(prefs_->cleanLinks(), prefs_->expandShortLinks());

    // The build holds the store until it hands back, so the work waiting for it is served.
    world_->background(qos, [self = shared_from_this(), world = world_, pages, takenBack]() mutable {
        std::optional<Built> built;
        try {
            Built result;
            result.browsers = world->discover();
            // Stamped before the build, so a file that changes meanwhile changes the next stamp.
            result.stamp = world->stamps(result.browsers);
            result.index = world->build(result.browsers, pages, takenBack);
            result.open = world->openProfiles(result.browsers);
            if (result.index)
                built = std::move(result);
        } catch (const std::exception& error) {
            Log::error(routeLog, QStringLiteral("index build failed: %1").arg(QString::fromUtf8(error.what())));
        } catch (...) {
            Log::error(routeLog, QStringLiteral("index build failed"));
        }
        MainQueue::post([self = std::move(self), built = std::move(built)]() mutable {
            if (built) {
                self->install(std::move(*built));
                return;
            }
            // Nothing to install: the next request may try again, and the waiting work waits for it.
            self->building_ = false;
        });
    });
}

void Store::World::prepareSearch(const IndexPtr& index) {
    // Without a pool (no application object), the first search does it.
    QThreadPool* pool = QThreadPool::globalInstance();
    if (index && pool)
        pool->start([index] { index->prepareSearch(); }, poolPriority(Priority::utility) - 1);
}

void Store::install(Built built) {
    stamp_ = built.stamp;
    setIndex(built.index);
    world_->prepareSearch(built.index);
    setOpen(built.open);
    openCheckedAt_ = Clock::now();
    building_ = false;

    const BrowserCheck check = world_->checkBrowsers(built.browsers, toHash(prefs_->browserVersions()));
    prefs_->setBrowserVersions(toMap(check.versions));

    const IndexPtr index = index_;
    std::optional<Problem> blocked;
    if (!index->unreadable().empty())
        blocked = unreadableProblem(*index);
    std::optional<QString> broken;
    if (!check.problems.isEmpty())
        broken = check.problems.first();
    std::optional<QString> dismissed;
    if (const auto stored = prefs_->d().value(PrefsKeys::blockedDismissed);
        stored && stored->typeId() == QMetaType::QString)
        dismissed = stored->toString();
    setProblem(banner(problem_, blocked, broken, staleProblem(*index), dismissed));

    updateResults();

    // Page search switched on while this build ran without it.
    if (prefs_->pageSearch() && !index->hasPages()) {
        MainQueue::post(this, [this] { refresh(0, Priority::userInitiated); });
    }

    // Work added while these run waits for the next build.
    std::vector<Waiting> served;
    served.swap(waiting);
    for (const Waiting& work : served)
        work(index);
}

void Store::refreshIfChanged() {
    if (!index_ || building_) {
        refresh(0, Priority::userInitiated);
        return;
    }
    const double age = Clock::now() - index_->builtAt();
    if (age >= rebuildAge) {
        refresh(0, Priority::utility);
        return;
    }
    world_->background(Priority::utility,
                       [weak = weak_from_this(), world = world_, browsers = index_->browsers(), age] {
                           const Stamp now = world->stamps(browsers);
                           MainQueue::post([weak, now, age] {
                               const auto store = weak.lock();
                               if (!store)
                                   return;
                               // Exact comparisons: an older stamp (a file put back from a copy) is a change too.
                               if (now.history != store->stamp_.history)
                                   store->refresh(0, Priority::utility);
                               else if (now.other != store->stamp_.other && age >= otherFilesAge)
                                   store->refresh(0, Priority::utility);
                               else
                                   store->refreshOpen();
                           });
                       });
}

void Store::refreshOpen() {
    if (!index_ || checkingOpen_ || Clock::now() - openCheckedAt_ <= openCheckGap)
        return;
    checkingOpen_ = true;
    world_->background(Priority::utility, [weak = weak_from_this(), world = world_, browsers = index_->browsers()] {
        std::optional<OpenMap> open;
        try {
            open = world->openProfiles(browsers);
        } catch (const std::exception& error) {
            Log::error(routeLog, QStringLiteral("open-profile check failed: %1").arg(QString::fromUtf8(error.what())));
        } catch (...) {
            Log::error(routeLog, QStringLiteral("open-profile check failed"));
        }
        // The flag is cleared on every path, or no check would ever run again.
        MainQueue::post([weak, browsers, open = std::move(open)] {
            const auto store = weak.lock();
            if (!store)
                return;
            // A build installed meanwhile brought its own profiles and checked them: a map of
            // the old ones would list a profile twice and lose its ties.
            if (open && store->index_ && store->index_->browsers() == browsers) {
                store->setOpen(*open);
                store->openCheckedAt_ = Clock::now();
            }
            store->checkingOpen_ = false;
        });
    });
}

void Store::load(const IndexPtr& index) {
    if (!index)
        return;
    setIndex(index);
    world_->prepareSearch(index);
    setOpen(world_->openProfiles(index->browsers()));
}

void Store::pageSearchSwitched(bool on) {
    // Only a value different from the last one reacted to counts; the first always does.
    if (pageSearchSeen_ == on)
        return;
    pageSearchSeen_ = on;
    if (on && index_ && !index_->hasPages())
        refresh(0, Priority::userInitiated);
    updateResults();
}

void Store::installExtensionHost() {
    if (!prefs_->browserLinks() || !index_)
        return;
    // A program started outside a bundle sets nothing up: no browser should start it.
    if (!world_->bundleIdentifier())
        return;
    const auto executable = world_->executable();
    if (!executable)
        return;
    for (const BrowserPtr& browser : BrowserExtension::install(index_->browsers(), *executable))
        Log::info(routeLog, QStringLiteral("extension host set up for %1").arg(browser->name()));
    for (const BrowserPtr& browser : BrowserExtension::offerFromStore(index_->browsers()))
        Log::info(routeLog, QStringLiteral("extension offered from the store in %1").arg(browser->name()));
}

void Store::extensionVersion(const ProfilePtr& profile, const std::optional<QString>& version, const QString& minimum) {
    if (saidOlderExtension || problem_ || !profile || !version || !BrowserExtension::olderVersion(*version, minimum))
        return;
    const QString& browser = profile->browser().name();
    Problem problem;
    switch (profile->browser().family()) {
    case Family::chromium:
        problem.text = tr(" %1 does it by itself within a day. To do it now, open its Extensions page, turn on "
                          "Developer mode and click Update.")
                           .arg(browser);
        break;
    case Family::firefox:
        problem.text = tr(" %1 does it by itself within a day. To do it now, open Add-ons and Themes, click the "
                          "gear and choose Check for Updates.")
                           .arg(browser);
        break;
    case Family::safari:
        return;
    }
    saidOlderExtension = true;
    problem.bold = tr("%1 hasn't updated the Brevanto extension in %2 yet.").arg(browser, profile->name());
    setProblem(problem);
}
