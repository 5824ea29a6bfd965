#include "Store/Store.h"

#include "Base/Text.h"
#include "Platform/Clock.h"
#include "Platform/Log.h"
#include "Platform/MainQueue.h"

#include <algorithm>
#include <exception>

namespace {

const QString appsLog = QStringLiteral("apps");

constexpr double cacheLifetime = 604800;   // an association document is fetched again after this
constexpr qsizetype hostsPerApp = 6;       // hosts looked up for one name-matched app

// The first entry of the app's team decides: it verifies the app on its host only when it
// names pages, not just "/*".
void confirm(QList<Store::Verified>& result, const DesktopApps::Named& candidate, const QList<SiteApp>& apps) {
    const auto first =
        std::find_if(apps.begin(), apps.end(), [&](const SiteApp& entry) { return entry.team == *candidate.team; });
    if (first != apps.end() && !first->include.isEmpty() && !first->pages().isEmpty())
        result.append(Store::Verified{candidate.app, *first});
}

}

struct Store::AppCheck {
    struct Lookup {
        DesktopApps::Named candidate;
        QString host;
    };
    std::vector<Lookup> lookups;   // in order: each candidate's site, then its other hosts
    std::size_t next = 0;
    QList<Verified> result;
    double now = 0;
};

void Store::offMain(std::function<void()> ask, std::function<void(Store&)> answer) {
    world_->background(
        Priority::utility, [weak = weak_from_this(), ask = std::move(ask), answer = std::move(answer)]() mutable {
            try {
                ask();
            } catch (const std::exception& error) {
                Log::error(appsLog,
                           QStringLiteral("desktop-app look-up failed: %1").arg(QString::fromUtf8(error.what())));
            } catch (...) {
                Log::error(appsLog, QStringLiteral("desktop-app look-up failed"));
            }
            MainQueue::post([weak, answer = std::move(answer)] {
                if (const auto store = weak.lock())
                    answer(*store);
            });
        });
}

void Store::findApps() {
    if (!index_)
        return;
    struct Scan {
        bool done = false;
        InstalledApps installed;
        NamedApps named;
    };
    auto scan = std::make_shared<Scan>();
    const IndexPtr index = index_;
    offMain(
        [scan, sites = index->visitedSites()] {
            scan->installed = DesktopApps::installed();
            scan->named = DesktopApps::named(scan->installed, sites);
            scan->done = true;
        },
        [scan, index](Store& store) {
            if (!scan->done)
                return;
            // An unchanged list is not assigned again, so observers hear of real changes only.
            if (scan->installed != store.installed_)
                store.setInstalled(scan->installed);
            if (scan->named != store.named_)
                store.setNamed(scan->named);
            store.verify(scan->named, [index](const QString& site) { return index->hosts(site); });
        });
}

bool Store::appOn(const QString& bundleID) const {
    if (prefs_->desktopAppsOff().contains(bundleID))
        return false;
    if (prefs_->desktopApps().contains(bundleID))
        return true;
    return vouched(bundleID);
}

void Store::setAppOn(const QString& bundleID, bool on) {
    TextSet allowed = prefs_->desktopApps();
    TextSet forbidden = prefs_->desktopAppsOff();
    if (on) {
        forbidden.remove(bundleID);
        prefs_->setDesktopAppsOff(forbidden);
        allowed.insert(bundleID);
        prefs_->setDesktopApps(allowed);
    } else {
        allowed.remove(bundleID);
        prefs_->setDesktopApps(allowed);
        forbidden.insert(bundleID);
        prefs_->setDesktopAppsOff(forbidden);
    }
}

bool Store::vouched(const QString& bundleID) const {
    const auto claimsIt = [&](const DesktopApps::Claim& claim) { return claim.app.bundleID == bundleID; };
    const std::vector<DesktopApps::Claim> all = claims();
    if (std::any_of(all.begin(), all.end(), claimsIt))
        return true;
    const bool isVerified = std::any_of(verified_.begin(), verified_.end(),
                                        [&](const Verified& entry) { return entry.app.bundleID == bundleID; });
    if (!isVerified)
        return false;
    // A verified app is trusted once the store knows how to turn the site's links into its own.
    const QList<AppLink>& rules = prefs_->appLinks();
    return std::any_of(rules.begin(), rules.end(), [&](const AppLink& rule) { return rule.app == bundleID; });
}

void Store::verify(const NamedApps& named, HostsOf hosts) {
    auto run = std::make_shared<AppCheck>();
    for (const DesktopApps::Named& candidate : named) {
        if (!candidate.team)
            continue;
        QStringList others;
        for (const QString& host : hosts(candidate.site)) {
            if (host != candidate.site)
                others.append(host);
        }
        std::sort(others.begin(), others.end(),
                  [](const QString& a, const QString& b) { return Text::plainLess(a, b); });
        others.prepend(candidate.site);
        for (const QString& host : others.mid(0, hostsPerApp))
            run->lookups.push_back(AppCheck::Lookup{candidate, host});
    }
    if (run->lookups.empty()) {
        if (!verified_.isEmpty())
            setVerified({});
        return;
    }
    run->now = Clock::now();
    MainQueue::post(this, [this, run] { checkHosts(run); });
}

// One host after another; a host whose cached entry will not do is fetched off the main thread
// and the walk goes on when the answer is back.
void Store::checkHosts(const std::shared_ptr<AppCheck>& run) {
    while (run->next < run->lookups.size()) {
        const AppCheck::Lookup& lookup = run->lookups[run->next];
        const bool lookUp = prefs_->appLookups();
        // With look-ups off a stale entry still counts: it is all there is.
        if (const auto cached = prefs_->siteApps(lookup.host);
            cached && (run->now - cached->at < cacheLifetime || !lookUp)) {
            confirm(run->result, lookup.candidate, cached->apps);
            ++run->next;
            continue;
        }
        if (!lookUp) {
            ++run->next;
            continue;
        }
        auto apps = std::make_shared<QList<SiteApp>>();
        offMain(
            [apps, host = lookup.host] {
                if (const auto data = SiteAssociation::fetch()(host))
                    *apps = SiteAssociation::parse(*data, host);
            },
            [run, apps](Store& store) {
                const AppCheck::Lookup& done = run->lookups[run->next];
                // A failure is remembered too, so the host is not asked again for a week.
                store.prefs_->setSiteApps(done.host, *apps, run->now);
                confirm(run->result, done.candidate, *apps);
                ++run->next;
                store.checkHosts(run);
            });
        return;
    }
    if (run->result != verified_)
        setVerified(run->result);
    readAppPages(run->result, run->now, [weak = weak_from_this()] {
        if (const auto store = weak.lock())
            store->learnSiblings();
    });
}
