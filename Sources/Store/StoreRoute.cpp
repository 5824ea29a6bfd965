/*
 * Carries an arriving link from its sender to the place where it opens. route names the source app
 * and has a short link expanded in the background, routeExpanded cleans the result and refuses
 * anything but web links, and decide then picks between a plain browser, a desktop app, a browser
 * profile and asking the user. The Routed value travels by copy through these steps, since several
 * of them finish later. Background and app callbacks return through MainQueue and a weak pointer,
 * so store state is touched there and a link whose store has gone is dropped.
 */
#include "Store/Store.h"

#include "Base/Paths.h"
#include "Base/Sites.h"
#include "Base/Url.h"
#include "BrowserData/Discovery.h"
#include "DesktopApps/AppLinks.h"
#include "Links/BrowserTabs.h"
#include "Links/CleanLink.h"
#include "Links/LinkOrigin.h"
#include "Links/Opener.h"
#include "Links/ShortLinks.h"
#include "Platform/Bundle.h"
#include "Platform/Clock.h"
#include "Platform/Log.h"
#include "Platform/MainQueue.h"
#include "Platform/UserDefaults.h"
#include "Ranking/ProfileOrder.h"
#include "Store/PrefsKeys.h"

#include <cmath>

namespace {

const QString routeLog = QStringLiteral("route");

constexpr double cleanLimit = 0.1;     // seconds a link may spend being cleaned
constexpr double expandLimit = 1.0;    // seconds a short link may spend being expanded
constexpr double recentWindow = 900;   // a visit this recent makes a sign-in link belong there

// decideRanked compares this with Candidate::status letter for letter, so a candidate whose status
// is worded otherwise does not count as signed in.
const QString signedIn = QStringLiteral("signed in");

// Two programs without a bundle identifier cannot be told apart, so they count as the same.
bool sameApp(const std::optional<QString>& a, const std::optional<QString>& b) {
    return a == b;
}

// What the system's activation policy would say of an app, read from its bundle; an app
// installed as a desktop entry is a regular one.
enum class Policy { regular, accessory, prohibited };

// The default browser before this application took its place, as setup remembered it.
std::optional<QString> previousBrowser() {
    // Suite and key must stay the ones makeDefaultBrowser writes to. A stored value that is not a
    // string counts as none.
    const auto stored =
        UserDefaults(UserDefaults::standardSuite(), Paths::preferences()).value(PrefsKeys::previousBrowser);
    if (stored && stored->typeId() == QMetaType::QString)
        return stored->toString();
    return std::nullopt;
}

// A bundle without a readable info dictionary counts as regular. The background-only key is tested
// first, so a bundle that sets both keys is prohibited, not accessory.
Policy policyOf(const QString& location) {
    const auto info = Bundle::infoDictionary(location);
    if (!info)
        return Policy::regular;
    if (info->value(QStringLiteral("LSBackgroundOnly")).toBool())
        return Policy::prohibited;
    if (info->value(QStringLiteral("LSUIElement")).toBool())
        return Policy::accessory;
    return Policy::regular;
}

}

QString Store::noProfileYet() {
    return tr("No browser profile was found yet; open a browser once and Brevanto will find it.");
}

// The system accessories that isSource accepts; others under the system folders are passed over,
// and the search goes on to the next process.
const QStringList Store::systemSources = {QStringLiteral("com.apple.Spotlight"),
                                          QStringLiteral("com.apple.notificationcenterui")};

void Store::World::open(const ProfilePtr& profile, const std::optional<QString>& url, bool privately,
                        Opener::Completion completion) {
    Opener::open(profile, url, privately, std::move(completion));
}

void Store::World::openClaimed(const QString& link, DesktopApps::Done done) {
    DesktopApps::openClaimed(link, done);
}

bool Store::World::switchToTab(const Profile& profile, const QString& link) {
    return Opener::switchToTab(profile, link);
}

bool Store::World::closeTab(const QString& bundleID, const Opener::TabRef& tab) {
    return Opener::closeTab(bundleID, tab);
}

// The leading :: picks the free function. Without it the name would resolve to this method, which
// would call itself without end; the same holds for recentVisitors, lineage, installedBrowsers and
// linkFromCommandLine below.
std::optional<QString> Store::World::expandShortLink(const QString& link, double timeout) {
    return ::expandShortLink(link, timeout);
}

std::vector<RecentVisitor> Store::World::recentVisitors(const std::vector<ProfilePtr>& profiles, const QString& site,
                                                        double within) {
    return ::recentVisitors(profiles, site, within);
}

QList<qint32> Store::World::lineage(qint32 pid) {
    return ::lineage(pid);
}

std::optional<Activation::App> Store::World::runningApp(qint32 pid) {
    return Activation::runningApp(pid);
}

std::vector<BrowserPtr> Store::World::installedBrowsers() {
    return ::installedBrowsers();
}

bool Store::World::linkFromCommandLine(std::optional<qint32> sender, std::optional<qint32> frontmost) {
    return ::linkFromCommandLine(sender, frontmost);
}

void Store::route(const Arrival& arrival) {
    // The source is read at once: the sender and its parents may exit while a short link expands.
    Routed routed{arrival};
    // A copied link has no sending app to look up, so its name, bundle identifier and icon are not
    // filled in here.
    if (!routed.copied) {
        routed.app = sourceApp(routed.sender);
        // The test source replaces just the name and the identifier; the app and the icon still
        // come from the real lookup.
        if (testSource) {
            routed.name = testSource->name;
            routed.bundleID = testSource->app;
        } else if (routed.app) {
            if (!routed.app->name.isEmpty())
                routed.name = routed.app->name;
            routed.bundleID = routed.app->bundleID;
        }
        if (routed.app)
            routed.icon = routed.app->location;
    }
    // A link that needs no expansion goes on within this call, so it can overtake a short link
    // that arrived before it.
    if (!prefs_->expandShortLinks() || !isShortLink(arrival.url)) {
        routeExpanded(std::move(routed));
        return;
    }
    // The expansion waits on the network; other links go on meanwhile.
    world_->background(Priority::userInitiated, [weak = weak_from_this(), world = world_, routed] {
        const std::optional<QString> expanded = world->expandShortLink(routed.url, expandLimit);
        // Back to the main queue before the store is locked: the background part uses its own
        // copies of the world and the link, not the store.
        MainQueue::post([weak, routed, expanded] {
            const auto store = weak.lock();
            if (!store)
                return;
            Routed unshortened = routed;
            // When expansion fails or runs out of time, the short link itself is routed on, so the
            // link is not lost.
            unshortened.url = expanded.value_or(routed.url);
            store->routeExpanded(std::move(unshortened));
        });
    });
}

// Cleaning comes after expansion, so it works on the real destination and not on the short
// address, and before the scheme test, so that the test sees the very link that would be opened.
void Store::routeExpanded(Routed routed) {
    if (prefs_->cleanLinks())
        routed.url = cleanLink(routed.url, cleanLimit);

    // This also catches a short link that expanded to something other than http or https.
    if (!isWebLink(routed.url)) {
        Log::info(routeLog, QStringLiteral("not a web link, not opened"));
        Problem problem;
        problem.bold = tr("Brevanto only opens web links.");
        problem.text = tr(" An app sent it something else (not an http or https link), so nothing was opened.");
        setProblem(problem);
        emit showPanel();
        return;
    }

    // The link is captured by value, so it stays whole whenever the index is ready and the
    // callback runs.
    withIndex([routed](Store& store, const Index& index) { store.decide(index, routed); });
}

// Second entry for a link that an app refused or the user took back from one. With declined set,
// decide skips desktop apps altogether, not just the one named, so the link cannot bounce between
// apps. It enters after expansion and cleaning, which the link has already been through.
void Store::routeWithoutApps(Routed routed, const QString& declined) {
    routed.declined = declined;
    withIndex([routed](Store& store, const Index& index) { store.decide(index, routed); });
}

// Credits the first process in the sender's lineage that is a source of links and not this
// application. A helper inside a bundle is skipped this way and the regular app that started it
// gets the credit. If none qualifies, or there is no sender, the app in front is taken.
std::optional<Activation::App> Store::sourceApp(std::optional<qint32> sender) {
    const std::optional<QString> own = world_->bundleIdentifier();
    // Used for the log lines alone, where 0 stands for a link without a sender.
    const qint32 senderNumber = sender.value_or(0);
    if (sender) {
        for (const qint32 pid : world_->lineage(*sender)) {
            const auto app = world_->runningApp(pid);
            if (!app || !isSource(*app) || sameApp(app->bundleID, own))
                continue;
            Log::info(routeLog,
                      QStringLiteral("link from %1 (sender %2)")
                          .arg(app->name.isEmpty() ? QStringLiteral("?") : app->name)
                          .arg(senderNumber));
            return app;
        }
    }
    // Being in front itself says nothing about the source, so this application gives way to
    // lastActive. If it has no identifier of its own, a front app without one is taken for it too.
    // If nothing is in front and this application does have an identifier, the result stays empty
    // and the log says "nobody".
    std::optional<Activation::App> chosen = Activation::frontmost();
    if (chosen && chosen->bundleID && own && *chosen->bundleID == *own)
        chosen = lastActive;   // the panel was in front: credit the app the user was in before
    else if ((!chosen || !chosen->bundleID) && !own)
        chosen = lastActive;
    Log::info(routeLog,
              QStringLiteral("link from %1 (was in front; sender %2)")
                  .arg(chosen && !chosen->name.isEmpty() ? chosen->name : QStringLiteral("nobody"))
                  .arg(senderNumber));
    return chosen;
}

// Decides whether a process can be credited with a link. An app without a known location is
// refused, because both its nesting and its policy are read from the path.
bool Store::isSource(const Activation::App& app) {
    if (!app.location || app.location->isEmpty())
        return false;
    // The nesting test drops the last four characters first, so an ending slash does no harm:
    // "/Applications/A.app/" becomes "/Applications/A." and passes, while
    // "/Applications/A.app/Contents/B.app" still holds ".app/" and is refused. The min keeps
    // chopped within its allowed range when a path is shorter than four characters.
    const QString& path = *app.location;
    // An app inside another app's bundle (a helper, a login item) is not where links come from.
    if (path.chopped(std::min<qsizetype>(4, path.size())).contains(u".app/"))
        return false;
    switch (policyOf(path)) {
    case Policy::regular:
        return true;
    case Policy::prohibited:
        return false;
    // Menu bar apps and the like may send links, but under the system's own folders an accessory
    // must have an identifier listed in systemSources.
    case Policy::accessory:
        if (path.startsWith(u"/System/") || path.startsWith(u"/Library/Apple/"))
            return app.bundleID && systemSources.contains(*app.bundleID);
        return true;
    }
    return false;
}

// Chooses a browser when no profile is to be picked: the remembered one if the index has it, else
// the browser of the most recently used profile, else the first listed. Null means the index has
// no browser to offer.
BrowserPtr Store::plainBrowser(const Index& index, const std::optional<QString>& previous) {
    // A profile gives its browser as a reference, while callers need the shared pointer; the two
    // are matched by address, so a browser object from another index is not found.
    const auto browserOf = [&index](const Browser& browser) -> BrowserPtr {
        for (const BrowserPtr& each : index.browsers()) {
            if (each.get() == &browser)
                return each;
        }
        return nullptr;
    };
    if (previous) {
        for (const BrowserPtr& browser : index.browsers()) {
            if (browser->bundleID() == *previous)
                return browser;
        }
    }
    const double now = Clock::now();
    const auto order =
        ordered(index.profiles(), ProfileOrder::lastUsed, index.usage(), {}, now, Clock::zoneOffset(now));
    if (!order.empty()) {
        if (BrowserPtr browser = browserOf(order.front()->browser()))
            return browser;
    }
    return index.browsers().empty() ? nullptr : index.browsers().front();
}

// The same preference as plainBrowser for the case without profiles, where usage can't order
// anything: the remembered browser if still installed, else the first one, else null.
BrowserPtr Store::fallbackBrowser(const std::vector<BrowserPtr>& installed, const std::optional<QString>& previous) {
    if (previous) {
        for (const BrowserPtr& browser : installed) {
            if (browser->bundleID() == *previous)
                return browser;
        }
    }
    return installed.empty() ? nullptr : installed.front();
}

// previousBrowser runs in the capture list, thus on the calling thread before the work is handed
// over. The background part just searches, and the opening happens back on the main queue.
void Store::openWithoutProfile(const QString& url) {
    // Finding the browsers reads the applications folders: off the main thread.
    world_->background(Priority::userInitiated,
                       [weak = weak_from_this(), world = world_, url, previous = previousBrowser()] {
                           const BrowserPtr browser = fallbackBrowser(world->installedBrowsers(), previous);
                           MainQueue::post([weak, url, browser] {
                               if (const auto store = weak.lock())
                                   store->openedWithoutProfile(url, browser);
                           });
                       });
}

// Each of the two failures sets the problem and the last route before it emits showPanel, so a
// slot that runs during the signal finds them in place.
void Store::openedWithoutProfile(const QString& url, const BrowserPtr& browser) {
    if (!browser) {
        Log::info(routeLog, QStringLiteral("no browser found, not opened"));
        Problem problem;
        problem.bold = tr("No web browser was found, so the link wasn't opened.");
        problem.text = tr(" Install one and open it once; Brevanto will find it.");
        setProblem(problem);
        setLastRoute(tr("didn't open %1").arg(shortForm(url)));
        emit showPanel();
        return;
    }
    // openPlain returns an error text on failure and nothing on success, so a value here means
    // that the link did not open.
    if (const auto error = Opener::openPlain(url, *browser)) {
        Problem problem;
        problem.bold = tr("Couldn't open %1").arg(browser->name());
        problem.text = tr(": %1. %2").arg(*error, noProfileYet());
        setProblem(problem);
        setLastRoute(tr("didn't open in %1").arg(browser->name()));
        emit showPanel();
        return;
    }
    setLastRoute(tr("%1 → %2").arg(shortForm(url), browser->name()));
    emit showOpenedPlainly(browser->name(), browser->app());
}

QString Store::shortForm(const QString& url) {
    const auto parsed = Url::parse(url);
    if (!parsed)
        return url;
    if (parsed->scheme() && parsed->scheme()->compare(u"file", Qt::CaseInsensitive) == 0) {
        const QStringList parts = parsed->path().split(u'/', Qt::SkipEmptyParts);
        return parts.isEmpty() ? QStringLiteral("/") : parts.last();
    }
    if (const auto host = hostOf(*parsed); host && !host->isEmpty())
        return *host;
    return url;
}

// Ranks the profiles for a link and weighs in what the user taught. A caller that already holds
// the Service passes it as ahead, which saves the index lookup but not the boost. A link without a
// host has no site to learn under, so its ranking is returned unboosted.
Service Store::ranked(const Index& index, const QString& url, const std::optional<QString>& source,
                      const Service* ahead) const {
    const Service service = ahead ? *ahead : index.forURL(url, open_);
    const auto host = hostOf(url);
    if (!host)
        return service;
    const QString site = siteOfHost(*host);
    const auto pathPick = prefs_->pathPick(site, url, index.profiles());
    const Prefs& prefs = *prefs_;
    // The callback refers to locals of this method, so it must not be kept beyond the call to
    // boosted.
    return service.boosted([&prefs, &site, &source, &url](
                               const ProfilePtr& profile) { return prefs.learnedBoost(*profile, site, source, url); },
                           open_, pathPick);
}

// Settles the link in a fixed order: routing off, the user's wish to be asked, desktop apps, then
// the ranking. Source, icon and copied flag are stored first, because later steps outside this
// call, such as undo, read the source from the store.
void Store::decide(const Index& index, const Routed& routed) {
    routeSource = routed.name;
    routeIcon = routed.icon;
    routeCopied = routed.copied;
    const QString& link = routed.url;

    // With routing off but no browser to be found, the link falls through to the normal decision.
    if (prefs_->routingOff()) {
        if (const BrowserPtr browser = plainBrowser(index, previousBrowser())) {
            lastPlain = LastPlain{link, browser};
            setLastRoute(tr("%1 → %2 · routing is off").arg(shortForm(link), browser->name()));
            Opener::openPlain(link, *browser);
            refreshOpen();
            return;
        }
    }
    if (routed.asking && prefs_->holdToAsk()) {
        // The order of the two tests matters: decideApps may open the link itself, so it must not
        // run for a link that was declined. It returns true once it has taken charge, and the
        // ranking must then stay out.
        ask(link, routed.name);
    } else if (routed.declined || !decideApps(routed)) {
        decideRanked(index, routed);
    }
    refreshOpen();
}

// Desktop apps: one that claims the site, then a learned app link whose app is installed.
bool Store::decideApps(const Routed& routed) {
    // True means the link is taken care of, though perhaps not opened yet. The claiming app
    // answers later, so the method returns before the outcome is known, and a refusal brings the
    // link back through routeWithoutApps.
    const QString& link = routed.url;
    if (const auto host = hostOf(link)) {
        for (const DesktopApps::Claim& claim : claims()) {
            if (!appOn(claim.app.bundleID) || !claim.covers(*host))
                continue;
            world_->openClaimed(link, [weak = weak_from_this(), app = claim.app, routed](bool took) {
                MainQueue::post([weak, app, routed, took] {
                    const auto store = weak.lock();
                    if (!store)
                        return;
                    if (!took) {
                        store->routeWithoutApps(routed, app.bundleID);
                        return;
                    }
                    // Recorded only after the app accepted, so a refused link leaves no trace here
                    // of having gone to the app.
                    store->lastDesktop = LastDesktop{app.bundleID, routed.url};
                    store->setLastRoute(tr("%1 → the %2 app").arg(shortForm(routed.url), app.name));
                    store->toldOpened(app, routed);
                });
            });
            return true;
        }
    }

    // Rules of apps that are switched off are removed before matching, so such a rule cannot be
    // the one found and hide another that would apply.
    QList<AppLink> allowed;
    for (const AppLink& rule : prefs_->appLinks()) {
        if (appOn(rule.app))
            allowed.append(rule);
    }
    const auto found = AppLinks::link(link, allowed);
    if (!found)
        return false;
    const auto bundle = DesktopApps::locate(found->rule.app);
    if (!bundle)
        return false;   // the app is gone: the link goes to a browser profile
    lastDesktop = LastDesktop{found->rule.app, found->link};
    setLastRoute(tr("%1 → the %2 app").arg(shortForm(link), found->rule.appName));
    const DesktopApp app{found->rule.app, found->rule.appName, *bundle};
    // A learned app that fails to start leads to the question, with the web link and not the app's
    // form of it. A refused claim, in contrast, goes on to the ranking.
    DesktopApps::open(found->link, *bundle, [weak = weak_from_this(), app, routed](bool started) {
        MainQueue::post([weak, app, routed, started] {
            const auto store = weak.lock();
            if (!store)
                return;
            if (started)
                store->toldOpened(app, routed);
            else
                store->ask(routed.url, routed.name);
        });
    });
    return true;
}

// The rules, the sign-in links and the ranking, in that order.
void Store::decideRanked(const Index& index, const Routed& routed) {
    const QString& link = routed.url;
    // A copy, since sign-in links may boost it again below. site refers into this object: after
    // that assignment it reads the new service's site, so the object must outlive every use of it,
    // visitors included.
    Service service = ranked(index, link, routed.name);
    const QString& site = service.site;

    // The site's rule is tested before the app's: if one rule sends a site to profile A and
    // another sends the source app's links to profile B, the link opens in A.
    if (const auto profile = prefs_->ruleProfile(site, index.profiles())) {
        openIn(*profile, link, tr("your rule"), {tr("always %1").arg(site)});
        return;
    }
    if (const auto match = prefs_->appRule(routed.bundleID, routed.name, index.profiles())) {
        openIn(match->profile, link, tr("your rule"), {tr("always from %1").arg(match->rule.name)});
        return;
    }

    // Captures service by reference, so a call after the second boost looks at the new candidates.
    const auto hasSignedIn = [&service] {
        return std::any_of(service.candidates.begin(), service.candidates.end(),
                           [](const Candidate& candidate) { return candidate.status == signedIn; });
    };
    const bool appSignIn = isAppSignInLink(link);
    if (appSignIn) {
        // For an app's sign-in link, a leader whose status is openNowReason is not taken as an
        // answer; the user is asked instead.
        if (!service.candidates.isEmpty() && service.candidates.front().status == openNowReason) {
            ask(link, routed.name);
            return;
        }
        if (hasSignedIn()) {
            QSet<const Profile*> signedInProfiles;
            for (const Candidate& candidate : service.candidates) {
                if (candidate.status == signedIn)
                    signedInProfiles.insert(candidate.profile.get());
            }
            // Signed-in profiles get 1.0 and the others 0.3, without a reason text. With A and B
            // signed in and C not, the values are 1.0, 1.0 and 0.3, so C is put back rather than
            // removed here.
            service = service.boosted(
                [&signedInProfiles](const ProfilePtr& profile) {
                    return Service::Learned{signedInProfiles.contains(profile.get()) ? 1.0 : 0.3, std::nullopt};
                },
                open_, std::nullopt);
        }
    }

    // Looked up at most once: it reads the browsers' history databases.
    std::optional<std::vector<RecentVisitor>> recent;
    // The optional, not the vector, records that the lookup ran, so an empty result is kept as
    // well and the databases are not read again.
    const auto visitors = [&]() -> const std::vector<RecentVisitor>& {
        if (!recent)
            recent = world_->recentVisitors(index.profiles(), site, recentWindow);
        return *recent;
    };
    const bool signIn = looksLikeSignInLink(link);
    // A sign-in link started from a command line, with no profile known to be signed in. An
    // earlier pick for the site decides first, then a recent visit, and failing both the user is
    // asked.
    if (!appSignIn && signIn && !hasSignedIn()) {
        std::optional<qint32> front;
        if (routed.app && routed.app->pid > 0)
            front = qint32(routed.app->pid);
        if (world_->linkFromCommandLine(routed.sender, front)) {
            // Candidates come first to keep their rank, then all profiles, so that one the ranking
            // left out can still be found. Duplicates do no harm: a profile that failed the test
            // once fails it again.
            std::vector<ProfilePtr> tried;
            for (const Candidate& candidate : service.candidates)
                tried.push_back(candidate.profile);
            tried.insert(tried.end(), index.profiles().begin(), index.profiles().end());
            for (const ProfilePtr& profile : tried) {
                // Asked for the site alone, without source or link. The test relies on how
                // learnedBoost words its reason: if that text changes or gets translated, picks
                // are no longer recognized here.
                const auto boost = prefs_->learnedBoost(*profile, site, std::nullopt, std::nullopt);
                if (!boost.reason || !boost.reason->startsWith(u"you picked"))
                    continue;
                // Stays empty for a profile that is not among the candidates.
                QString status;
                for (const Candidate& candidate : service.candidates) {
                    if (candidate.profile == profile) {
                        status = candidate.status;
                        break;
                    }
                }
                openIn(profile, link, status, {tr("you picked it for %1 sign-ins").arg(site)});
                return;
            }
            // With a recent visitor there is no need to ask; the next block opens the link there.
            if (visitors().empty()) {
                ask(link, routed.name);
                return;
            }
        }
    }
    // An authorization request is no sign-in step of its own, but it belongs where the user was too.
    if ((signIn || appSignIn) && !visitors().empty()) {
        // The first entry is taken as the latest visit, so recentVisitors has to list the most
        // recent one first.
        const RecentVisitor& latest = visitors().front();
        // A time that is not finite counts as just now, because converting it to an integer would
        // be undefined. 150 seconds read "2 min ago", 59 read "just now".
        const double ago = std::isfinite(latest.ago) ? latest.ago : 0;
        const QString reason = ago >= 60
            ? tr("you were on %1 here %2 min ago").arg(site, QString::number(qint64(std::floor(ago / 60))))
            : tr("you were on %1 here just now").arg(site);
        openIn(latest.profile, link, tr("just visited"), {reason});
        return;
    }

    // The leader is opened without asking only if there is one and the ranking is sure of it.
    if (service.candidates.isEmpty() || service.unsure()) {
        ask(link, routed.name);
        return;
    }
    const Candidate& top = service.candidates.front();
    openIn(top.profile, link, top.status, top.reasons);
}

void Store::openIn(const ProfilePtr& profile, const QString& url, const QString& status, const QStringList& reasons) {
    openChoice(Choice::of(profile, url, status, reasons), true, false);
}

// The one-time notice that a link went to an app, unless the user switched the app on or was told.
void Store::toldOpened(const DesktopApp& app, const Routed& routed) {
    if (prefs_->desktopApps().contains(app.bundleID))
        return;
    TextSet told = prefs_->desktopAppsTold();
    if (told.contains(app.bundleID))
        return;
    told.insert(app.bundleID);
    // Stored before the offer is emitted, so the notice comes once for each app even if the user
    // leaves it unanswered.
    prefs_->setDesktopAppsTold(told);
    AppOffer offer;
    offer.app = app;
    offer.site = siteOf(hostOf(routed.url).value_or(QString()));
    offer.kind = AppOffer::Kind::opened;
    offer.act = tellOpened(app, routed);
    emit showAppOffer(offer);
}

// Builds the notice's action: it switches the app off for later links and sends this one through
// the browser ranking. The link is kept by value because the user may answer long after routing
// has ended.
std::function<void()> Store::tellOpened(const DesktopApp& app, const Routed& routed) {
    return [weak = weak_from_this(), bundleID = app.bundleID, routed] {
        const auto store = weak.lock();
        if (!store)
            return;
        store->setAppOn(bundleID, false);
        store->routeWithoutApps(routed, bundleID);
    };
}
