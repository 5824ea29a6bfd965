#include "Store/Store.h"

#include "Base/Http.h"
#include "Base/Sites.h"
#include "Bridge/BrowserExtension.h"
#include "Links/CleanLink.h"
#include "Platform/Clock.h"
#include "Platform/Log.h"
#include "Platform/MainQueue.h"

#include <algorithm>

namespace {

const QString routeLog = QStringLiteral("route");

constexpr double cleanLimit = 0.1;      // seconds a link may spend being cleaned
constexpr double replyMargin = 0.3;     // seconds kept back from the deadline for the redirect check's answer
constexpr double redirectFloor = 0.2;   // with no more than this left after the margin, no redirect check
constexpr double redirectLimit = 1.0;   // the longest a redirect check may take

// Why a clicked link stays in its profile, as the browser shows it; translated where used.
const char* const turnedOff = QT_TRANSLATE_NOOP("Store", "it's turned off in Brevanto › Settings › Extension");
const char* const routingOff = QT_TRANSLATE_NOOP("Store", "routing is turned off in Brevanto");
const char* const notFound = QT_TRANSLATE_NOOP("Store", "Brevanto hasn't found this profile yet");
const char* const notWeb = QT_TRANSLATE_NOOP("Store", "it isn't a web link");
const char* const sameSite = QT_TRANSLATE_NOOP("Store", "it's on the same site as the page");
const char* const signIn = QT_TRANSLATE_NOOP("Store", "it's a sign-in link");
const char* const tooLong = QT_TRANSLATE_NOOP("Store", "Brevanto took too long to decide");

// The site of a link's host: its registrable site when public, else the host itself; none
// without a host.
std::optional<QString> siteOfLink(const QString& link) {
    const auto host = hostOf(link);
    if (!host || host->isEmpty())
        return std::nullopt;
    return siteOfHost(*host);
}

// Why links clicked in browsers are not moved, by the two preferences that say so.
std::optional<QString> linksOff(bool moving, bool routingStopped) {
    if (!moving)
        return Store::tr("Moving links is turned off in Brevanto › Settings › Extension.");
    if (routingStopped)
        return Store::tr("Routing is turned off in Brevanto's tray menu.");
    return std::nullopt;
}

// Why a click stays before anything of its link is read: a switch says so, or its profile is not
// known; nothing when it goes on.
std::optional<QString> stayedAtOnce(bool moving, bool routingStopped, bool inProfile) {
    if (!moving)
        return Store::tr(turnedOff);
    if (routingStopped)
        return Store::tr(routingOff);
    if (!inProfile)
        return Store::tr(notFound);
    return std::nullopt;
}

// A link a browser may hand over: http or https with a host. A file link, which the system's own
// road accepts, names something on this computer and is never moved out of a browser.
bool movable(const QString& link) {
    return isWebLink(link) && Http::isWebScheme(link);
}

}

// The steps of one verdict. What the extension asked stays unchanged through the wait for the
// index and through the redirect check; each path ends in exactly one done.
struct Store::BrowserVerdict {
    using Click = BrowserClick;
    using ClickPtr = std::shared_ptr<const Click>;

    // The three forms of the link a verdict works with.
    struct Forms {
        QString received;   // as the extension sent it: tested, and recorded as taken back
        QString cleaned;    // always cleaned: compared, ranked and checked for redirects
        QString toOpen;     // what a move opens: the cleaned form while cleaning is on
        std::shared_ptr<const ClickedLink::Ahead> ahead;   // the cleaned form ranked on its way in
    };

    static void stay(const Click& click, const QString& why) { click.done(BrowserLinkResult::stayed(why)); }

    static void start(Store& store, const QString& link, const ClickPtr& click,
                      const std::optional<ClickedLink>& prepared = std::nullopt) {
        const Prefs& prefs = *store.prefs_;
        if (const auto why = stayedAtOnce(prefs.browserLinks(), prefs.routingOff(), click->inProfile.has_value()))
            return stay(*click, *why);

        const ClickedLink clicked = prepared && prepared->received == link && prepared->page == click->page
            ? *prepared
            : ClickedLink::of(link, click->page);
        Forms forms{link, clicked.cleaned, link, clicked.ahead};
        if (prefs.cleanLinks())
            forms.toOpen = forms.cleaned;
        if (!clicked.receivedMovable || !(prefs.cleanLinks() ? clicked.cleanedMovable : clicked.receivedMovable))
            return stay(*click, Store::tr(notWeb));

        if (clicked.samePageSite) {
            // A loaded link is the browser's committed address, its redirects followed already:
            // it lands there, and fetching it again would repeat what the click did (a one-time
            // link spent, an action taken twice).
            if (click->loaded)
                return stay(*click, Store::tr(sameSite));
            return checkRedirect(store, forms.cleaned, click);
        }

        if (clicked.signIn)
            return stay(*click, Store::tr(signIn));

        // The deadline is not moved: a verdict decided after it no longer moves the link.
        store.withIndex([forms, click](Store& live, const Index& index) { decide(live, index, forms, *click); });
    }

    // A link back to the page's own site, not loaded yet, stays unless its redirects lead
    // elsewhere; then the verdict is taken afresh for where they lead.
    static void checkRedirect(Store& store, const QString& cleaned, const ClickPtr& click) {
        const double remaining = click->deadline - Clock::now() - replyMargin;
        if (!(remaining > redirectFloor))
            return stay(*click, Store::tr(sameSite));
        const double timeout = std::min(remaining, redirectLimit);
        store.world_->background(
            Priority::userInitiated,
            // The verdict's callbacks belong to the main thread: the job hands its hold on them
            // over, so that they are never let go on the worker.
            [weak = store.weak_from_this(), world = store.world_, cleaned, timeout, click]() mutable {
                std::optional<QString> target;
                // A check that fails in any way finds no redirect: the link stays, and done still runs.
                try {
                    target = world->resolveRedirect(cleaned, timeout, siteOfLink);
                } catch (...) {
                    target.reset();
                }
                MainQueue::post([weak, target, click = std::move(click)] {
                    const auto live = weak.lock();
                    if (!live || !target)
                        return stay(*click, Store::tr(sameSite));
                    Log::info(routeLog, QStringLiteral("browser link: the page's own redirect leads to another site"));
                    start(*live, *target, click);
                });
            });
    }

    static void decide(Store& store, const Index& index, const Forms& forms, const Click& click) {
        const auto& profiles = index.profiles();
        const auto found = std::find_if(profiles.begin(), profiles.end(),
                                        [&](const ProfilePtr& profile) { return profile->key() == *click.inProfile; });
        if (found == profiles.end())
            return stay(click, Store::tr(notFound));
        const ProfilePtr here = BrowserExtension::container(click.container, *found, profiles);

        // The ranking made on the link's way in stands while its index and open profiles are the
        // store's; else it is made now.
        const auto& ahead = forms.ahead;
        const bool aheadHolds = ahead && ahead->index.get() == &index && ahead->open && *ahead->open == store.open_;
        // The browser stands as the link's source app, so that picks learned for its links apply.
        const Service service =
            store.ranked(index, forms.cleaned, here->browser().name(), aheadHolds ? &ahead->service : nullptr);
        const QString& site = service.site;
        const Prefs& prefs = *store.prefs_;

        if (const auto rule = prefs.ruleProfile(site, profiles)) {
            if (*rule == here)
                return stay(click, Store::tr("your rule opens %1 in %2").arg(site, here->name()));
            return move(store, here,
                        Choice::of(*rule, forms.toOpen, Store::tr("your rule"), {Store::tr("always %1").arg(site)}),
                        forms, click);
        }

        const Service::Decision decision = service.decide(here, prefs.browserLinksFollowPath());
        if (const auto* moving = std::get_if<Service::Move>(&decision)) {
            const Candidate& to = moving->candidate;
            return move(store, here, Choice::of(to.profile, forms.toOpen, to.status, to.reasons), forms, click);
        }
        const auto& staying = std::get<Service::Stay>(decision);
        Log::info(routeLog, QStringLiteral("browser link stayed in %1: %2").arg(here->label(), Log::privateValue));
        if (staying.instead && prefs.browserLinkNotices()) {
            const Candidate& better = *staying.instead;
            KeptNotice notice;
            notice.site = site;
            notice.here = here;
            notice.why = staying.reason;
            notice.instead = better.profile;
            notice.move =
                moveLater(store, here, Choice::of(better.profile, forms.toOpen, better.status, better.reasons),
                          forms.received, click.close);
            emit store.showKept(notice);
        }
        stay(click, staying.reason);
    }

    // Tells the toast where the link came from: the browser profile it was clicked in.
    static void fromBrowser(Store& store, const ProfilePtr& here) {
        store.routeSource = here->label();
        const QString& app = here->browser().app();
        store.routeIcon = app.isEmpty() ? std::nullopt : std::optional(app);
        store.routeCopied = false;
    }

    static void move(Store& store, const ProfilePtr& here, const Choice& choice, const Forms& forms,
                     const Click& click) {
        if (!(Clock::now() < click.deadline))
            return stay(click, Store::tr(tooLong));
        Log::info(routeLog,
                  QStringLiteral("browser link moved from %1 to %2").arg(here->label(), choice.profile->label()));
        fromBrowser(store, here);
        store.openChoice(choice, true, false, click.reopen);
        // The answer waits neither for the opening (a failure calls reopen, then raises the
        // banner) nor for the record below, which writes the preferences to disk; both happen in
        // this same turn of the main thread.
        click.done(BrowserLinkResult::moved(choice.profile, forms.toOpen));
        // The visit it already made there must not count for the profile it left.
        if (click.loaded)
            store.tookBack(forms.received, here);
    }

    // The Move of a kept notice: may run long after the verdict, on what it captured, with no
    // deadline; the link had loaded by then, so it is always recorded as taken back.
    static std::function<void()> moveLater(Store& store, const ProfilePtr& here, const Choice& choice,
                                           const QString& received, std::function<void()> close) {
        return [weak = store.weak_from_this(), here, choice, received, close = std::move(close)] {
            const auto live = weak.lock();
            if (!live)
                return;
            fromBrowser(*live, here);
            live->openChoice(choice, true, false);
            if (close)
                close();
            live->tookBack(received, here);
        };
    }
};

Store::ClickedLink Store::ClickedLink::of(const QString& link, const std::optional<QString>& page) {
    ClickedLink clicked;
    clicked.received = link;
    clicked.page = page;
    clicked.cleaned = cleanLink(link, cleanLimit);
    clicked.receivedMovable = movable(link);
    clicked.cleanedMovable = movable(clicked.cleaned);
    clicked.samePageSite = page && siteOfLink(*page) == siteOfLink(clicked.cleaned);
    clicked.signIn = isAppSignInLink(clicked.cleaned) || looksLikeSignInLink(clicked.cleaned);
    return clicked;
}

Store::ClickedLink Store::ClickedLink::of(const QString& link, const std::optional<QString>& page,
                                          const Published::View& view) {
    ClickedLink clicked = of(link, page);
    // Only a link the verdict goes on to rank: a web link off the page's site, no sign-in.
    const bool ranks = clicked.receivedMovable && clicked.cleanedMovable && !clicked.samePageSite && !clicked.signIn;
    if (ranks && view.index && view.open)
        clicked.ahead = std::make_shared<const Ahead>(
            Ahead{view.index, view.open, view.index->forURL(clicked.cleaned, *view.open)});
    return clicked;
}

std::optional<QString> Store::World::resolveRedirect(const QString& link, double timeout, const SiteOfLink& site) {
    return ::resolveRedirect(link, timeout, site);
}

void Store::browserLink(const QString& link, const std::optional<QString>& page,
                        const std::optional<QString>& inProfile, std::optional<qint64> container, bool loaded,
                        double deadline, std::function<void()> close, std::function<void()> reopen,
                        std::function<void(const BrowserLinkResult&)> done, const std::optional<ClickedLink>& clicked) {
    auto click = std::make_shared<BrowserVerdict::Click>();
    click->page = page;
    click->inProfile = inProfile;
    click->container = container;
    click->loaded = loaded;
    click->deadline = deadline;
    click->close = std::move(close);
    click->reopen = std::move(reopen);
    click->done = std::move(done);
    BrowserVerdict::start(*this, link, click, clicked);
}

QString Store::tookTooLong() {
    return Store::tr(tooLong);
}

std::optional<QString> Store::browserLinksOff() const {
    return linksOff(prefs_->browserLinks(), prefs_->routingOff());
}

Store::Unprofiled Store::unprofiled(const Published::View& view) {
    const QString why = *stayedAtOnce(view.browserLinks, view.routingOff, false);
    return {BrowserLinkResult::stayed(why), linksOff(view.browserLinks, view.routingOff)};
}
