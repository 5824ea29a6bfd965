#include "Store/Store.h"

#include "Base/Sites.h"
#include "Base/Text.h"
#include "Base/Url.h"
#include "DesktopApps/AppLinks.h"
#include "Platform/Clock.h"

#include <QHash>

#include <algorithm>

namespace {

constexpr double readEvery = 604800;    // a host's pages are read at most once in this time
constexpr int recentPages = 200;        // the newest visited pages of a host looked at
constexpr qsizetype pagesPerHost = 3;   // pages read, one per first path segment
constexpr qsizetype linksPerPage = 4;   // app links of a page considered

using Owners = QHash<QString, std::optional<DesktopApp>>;   // lower-case scheme → its app

bool hasRuleFor(const QList<AppLink>& rules, const QString& bundleID) {
    return std::any_of(rules.begin(), rules.end(), [&](const AppLink& rule) { return rule.app == bundleID; });
}

std::optional<QString> lowerScheme(const QString& link) {
    const auto url = Url::parse(link);
    if (!url || !url->scheme() || url->scheme()->isEmpty())
        return std::nullopt;
    return Text::lower(*url->scheme());
}

// The address without query and fragment: only that is ever requested, so only that is learned.
QString withoutQuery(const Url& url) {
    QString address = url.toString();
    const auto cut = std::find_if(address.cbegin(), address.cend(), [](QChar c) { return c == u'?' || c == u'#'; });
    address.truncate(cut - address.cbegin());
    return address;
}

// The newest visited pages of the entry's host that its apps take, one per section.
QStringList pagesToRead(const Index& index, const SiteApp& site) {
    QStringList kept;
    QSet<QString> sections;
    for (const QString& address : index.recentPages({site.host}, recentPages)) {
        const auto url = Url::parse(address);
        if (!url || !site.takes(url->path()))
            continue;
        const QString section = url->path().split(u'/', Qt::SkipEmptyParts).value(0);
        if (sections.contains(section))
            continue;
        sections.insert(section);
        kept.append(withoutQuery(*url));
        if (kept.size() == pagesPerHost)
            break;
    }
    return kept;
}

// The store's domain claims and verified entries are what the app is trusted for.
bool trustedOn(const Store& store, const QString& bundleID, const QString& host) {
    const QString site = siteOf(host);
    for (const DesktopApps::Claim& claim : store.claims()) {
        if (claim.app.bundleID != bundleID)
            continue;
        if (claim.covers(host))
            return true;
        for (const QString& domain : claim.domains) {
            if (siteOf(domain.startsWith(QStringLiteral("*.")) ? domain.mid(2) : domain) == site)
                return true;
        }
    }
    const QList<Store::Verified>& verified = store.verified();
    return std::any_of(verified.begin(), verified.end(), [&](const Store::Verified& entry) {
        return entry.app.bundleID == bundleID && siteOf(entry.site.host) == site;
    });
}

void siblingWalk(Store& store, const Owners& owners) {
    Prefs& prefs = store.prefs();
    const QList<Store::Verified> verified = store.verified();
    for (const Store::Verified& entry : verified) {
        const QString& bundleID = entry.app.bundleID;
        const QList<AppLink> rules = prefs.appLinks();
        for (const AppLink& rule : rules) {
            if (rule.app != bundleID || hostOf(rule.example) != entry.site.host)
                continue;
            const auto own = AppLinks::link(rule.example, {rule});
            if (!own)
                continue;
            for (const AppLinks::Sibling& sibling : AppLinks::siblings(rule.example, own->link, entry.site)) {
                if (AppLinks::link(sibling.page, prefs.appLinks()))
                    continue;
                const auto scheme = lowerScheme(sibling.link);
                const std::optional<DesktopApp> owner = scheme ? owners.value(*scheme) : std::nullopt;
                if (!owner || owner->bundleID != bundleID)
                    continue;
                const auto learned = AppLinks::learn(sibling.page, sibling.link, *owner, Clock::now(),
                                                     store.siteWords(sibling.page, bundleID));
                if (learned)
                    prefs.setAppLinks(AppLinks::adding(*learned, prefs.appLinks(), false));
            }
        }
    }
}

// The rest of a hand-off, once the scheme's app is known.
void learnHandOff(Store& store, const QString& page, const QString& link, const QString& scheme, const DesktopApp& app,
                  const std::optional<QString>& only, bool merge) {
    const QString& bundleID = app.bundleID;
    if (only && *only != bundleID)
        return;
    const QString host = hostOf(page).value_or(QString());
    if (host.isEmpty())
        return;
    Prefs& prefs = store.prefs();
    // An app taking links only because it vouches for other sites would take this site's links
    // unasked: no offer could come first. Such an app learns only on its own sites.
    if (!trustedOn(store, bundleID, host) && !prefs.desktopApps().contains(bundleID) && store.vouched(bundleID))
        return;
    const auto rule = AppLinks::learn(page, link, app, Clock::now(), store.siteWords(page, bundleID));
    if (!rule)
        return;
    const bool hadRule = hasRuleFor(prefs.appLinks(), bundleID);
    prefs.setAppLinks(AppLinks::adding(*rule, prefs.appLinks(), merge));
    if (only)
        return;
    store.learnSiblings();
    // Claimed or verified for the site: vouched, so on already. Switched off: it stays off.
    if (store.appOn(bundleID) || prefs.desktopAppsOff().contains(bundleID))
        return;
    // The browser was already told to open this app's links here without asking.
    if (const IndexPtr& index = store.index()) {
        const QSet<QString> allowed = index->appsAllowed().value(scheme);
        if (allowed.contains(QStringLiteral("*")) || allowed.contains(host)) {
            TextSet on = prefs.desktopApps();
            on.insert(bundleID);
            prefs.setDesktopApps(on);
            return;
        }
    }
    // Otherwise the user decides, once: the links learned wait, off, until the offer is taken.
    if (hadRule)
        return;
    Store::AppOffer offer;
    offer.app = app;
    offer.site = siteOf(host);
    offer.kind = Store::AppOffer::Kind::offer;
    offer.act = [weak = store.weak_from_this(), bundleID] {
        if (const auto alive = weak.lock())
            alive->setAppOn(bundleID, true);
    };
    emit store.showAppOffer(offer);
}

}

struct Store::PageRead {
    QList<Verified> entries;
    double now = 0;
    IndexPtr index;
    qsizetype next = 0;   // the next entry
    QString app;          // the bundle identifier of the entry being read
    QStringList pages;    // its pages still to read
    std::function<void()> done;
};

void Store::readAppPages(const QList<Verified>& entries, double now, std::function<void()> done) {
    if (!prefs_->appLookups() || !index_) {
        if (done)
            done();
        return;
    }
    auto run = std::make_shared<PageRead>();
    run->entries = entries;
    run->now = now;
    run->index = index_;
    run->done = std::move(done);
    readPages(run);
}

void Store::readPages(const std::shared_ptr<PageRead>& run) {
    for (;;) {
        // Look-ups switched off meanwhile: nothing more is requested.
        if (!prefs_->appLookups()) {
            run->pages.clear();
            run->next = run->entries.size();
        }
        if (!run->pages.isEmpty()) {
            const QString page = run->pages.takeFirst();
            // Each named link with the app that owns its scheme, found off the main thread.
            auto named = std::make_shared<std::vector<std::pair<QString, std::optional<DesktopApp>>>>();
            offMain(
                [named, page] {
                    const auto text = SiteAssociation::page()(page);
                    if (!text)
                        return;
                    for (const QString& link : AppLinks::named(*text).mid(0, linksPerPage)) {
                        if (const auto scheme = lowerScheme(link))
                            named->emplace_back(link, DesktopApps::owner(*scheme));
                    }
                },
                [named, run, page](Store& store) {
                    for (const auto& [link, owner] : *named) {
                        if (!owner || owner->bundleID != run->app)
                            continue;
                        const auto rule =
                            AppLinks::learn(page, link, *owner, Clock::now(), store.siteWords(page, run->app));
                        if (rule)
                            store.prefs_->setAppLinks(AppLinks::adding(*rule, store.prefs_->appLinks(), true));
                    }
                    store.readPages(run);
                });
            return;
        }
        if (run->next >= run->entries.size()) {
            if (run->done)
                run->done();
            return;
        }
        const Verified& entry = run->entries[run->next++];
        run->app = entry.app.bundleID;
        const QString& host = entry.site.host;
        if (hasRuleFor(prefs_->appLinks(), run->app))
            continue;
        if (const auto read = prefs_->appPageRead(host); read && run->now - *read < readEvery)
            continue;
        // Noted before any request, so a host whose pages all fail waits its week too.
        prefs_->setAppPageRead(host, run->now);
        run->pages = pagesToRead(*run->index, entry.site);
    }
}

void Store::learnSiblings(std::function<void()> done) {
    // The schemes whose apps the walk asks about: those of the templates' own app links.
    QSet<QString> schemes;
    for (const Verified& entry : verified_) {
        for (const AppLink& rule : prefs_->appLinks()) {
            if (rule.app != entry.app.bundleID || hostOf(rule.example) != entry.site.host)
                continue;
            if (const auto own = AppLinks::link(rule.example, {rule}))
                if (const auto scheme = lowerScheme(own->link))
                    schemes.insert(*scheme);
        }
    }
    if (schemes.isEmpty()) {
        if (done)
            done();
        return;
    }
    auto owners = std::make_shared<Owners>();
    offMain(
        [owners, schemes] {
            for (const QString& scheme : schemes)
                owners->insert(scheme, DesktopApps::owner(scheme));
        },
        [owners, done = std::move(done)](Store& store) {
            siblingWalk(store, *owners);
            if (done)
                done();
        });
}

std::optional<QSet<QString>> Store::siteWords(const QString& page, const QString& bundleID) const {
    const auto url = Url::parse(page);
    if (!url)
        return std::nullopt;
    const auto host = hostOf(*url);
    if (!host || host->isEmpty())
        return std::nullopt;
    for (const Verified& entry : verified_) {
        if (entry.app.bundleID == bundleID && entry.site.host == *host)
            return entry.site.words(url->percentEncodedPath());
    }
    return std::nullopt;
}

void Store::learnAppLink(const QString& page, const QString& link, const std::optional<QString>& only, bool merge,
                         const ProfilePtr& from) {
    // Only a connection that identified its browser profile may teach.
    if (!from)
        return;
    const auto scheme = lowerScheme(link);
    if (!scheme)
        return;
    auto owner = std::make_shared<std::optional<DesktopApp>>();
    offMain([owner, scheme = *scheme] { *owner = DesktopApps::owner(scheme); },
            [owner, page, link, scheme = *scheme, only, merge](Store& store) {
                if (*owner)
                    learnHandOff(store, page, link, scheme, **owner, only, merge);
            });
}
