/*
 * Checks how desktop apps get a site's links without a page visit: by claiming the host
 * themselves, or by being named in the site's association document. Stubs stand in for the
 * installed apps, the scheme owners, the document and the pages; a load of the store then sets off
 * the look-ups, and the checks read what it verified, learned and opened. The steps build on each
 * other: Linear is learned, used and turned off, then Vault likewise, and a second load shows that
 * Vault stays off. Two shared counters, filled through the main queue, tell which pages were read
 * and when the second load has got far enough.
 */
#include "Base/Url.h"
#include "DesktopApps/DesktopApps.h"
#include "DesktopApps/SiteAssociation.h"
#include "Platform/MainQueue.h"
#include "SelfTest/Ideas.h"
#include "SelfTest/SelfTest.h"

#include <QHash>

#include <algorithm>

namespace SelfTest {

namespace {

// The app ID in the association document below starts with this team, and that is what ties linear
// to the site: the bundle IDs differ, com.linear.ios there and com.example.linear here.
const QString team = QStringLiteral("ABCDE12345");
const DesktopApp vault{QStringLiteral("com.example.vault"), QStringLiteral("Vault"),
                       QStringLiteral("/Applications/Vault.app")};
const DesktopApp linear{QStringLiteral("com.example.linear"), QStringLiteral("Linear"),
                        QStringLiteral("/Applications/Linear.app")};
// Signed by the same team as linear, so the team alone would let it through; its Installed entry
// is the only one that ends in true.
const DesktopApp helper{QStringLiteral("com.example.linear-helper"), QStringLiteral("Linear Helper"),
                        QStringLiteral("/Applications/Helper.app")};
// Takes the same scheme as linear but is signed by another team, so a match by scheme alone would
// wrongly accept it.
const DesktopApp lookAlike{QStringLiteral("com.example.fake"), QStringLiteral("Linear Clone"),
                           QStringLiteral("/Applications/Fake.app")};

const QString billing = QStringLiteral("https://linear.app/northwind/issue/NW-320/billing-page");
// Two links alike but for v: one is routed while the app is on, the other after it is turned off.
const QString firstVault = QStringLiteral("https://my.vault.example/open/i?v=abc");
const QString secondVault = QStringLiteral("https://my.vault.example/open/i?v=def");

QString kindName(Store::AppOffer::Kind kind) {
    return kind == Store::AppOffer::Kind::opened ? QStringLiteral("opened") : QStringLiteral("offer");
}

// Tells that the page look-up has finished, since a rule for linear appears only once a link
// format was learned.
bool hasLinearLink(const Prefs& prefs) {
    const QList<AppLink>& rules = prefs.appLinks();
    return std::any_of(rules.begin(), rules.end(), [](const AppLink& rule) { return rule.app == linear.bundleID; });
}

// Installs the made-up apps, association document and pages; the pages read are listed, and the
// look-ups of a scheme's app counted.
void installStubs(const std::shared_ptr<QStringList>& pagesRead, const std::shared_ptr<int>& ownersAsked) {
    // Vault has a host pattern and no team, so only its own claim can win it links. linear has a
    // team and a scheme but no host pattern, so it needs the site's document.
    DesktopApps::setInstalled([] {
        return std::vector<DesktopApps::Installed>{
            {vault, {}, {QStringLiteral("*.vault.example")}, std::nullopt, false},
            {linear, {QStringLiteral("linear")}, {}, team, false},
            {helper, {QStringLiteral("linear-helper")}, {}, team, true},
            {lookAlike, {QStringLiteral("linear")}, {}, QStringLiteral("FGHIJ67890"), false},
        };
    });
    // Spotify and zoom are kept because the links learned in the music family are still in the
    // preferences, and a load asks for the owner of each learned scheme.
    const QHash<QString, DesktopApp> owners{{QStringLiteral("linear"), linear},
                                            {QStringLiteral("spotify"), spotifyApp},
                                            {QStringLiteral("zoommtg"), zoomApp}};
    DesktopApps::setOwner([owners, ownersAsked](const QString& scheme) -> std::optional<DesktopApp> {
        // Posted rather than counted on the spot, so that it lands behind the page reads posted
        // earlier: once the count has gone up, those are in the list too.
        MainQueue::post([ownersAsked] { ++*ownersAsked; });
        if (!owners.contains(scheme))
            return std::nullopt;
        return owners.value(scheme);
    });
    // Only these two apps have a place on disk; Spotify and zoom, found by the music family's
    // stub, are not found by this one.
    DesktopApps::setLocate([](const QString& bundleID) -> std::optional<QString> {
        for (const DesktopApp& app : {linear, vault}) {
            if (app.bundleID == bundleID)
                return app.url;
        }
        return std::nullopt;
    });
    SiteAssociation::setFetch([](const QString& host) -> std::optional<QByteArray> {
        // Vault's host gets no document, so its links can't come to it by this way. For linear.app
        // the issue pages are given to the app and /login is kept out.
        if (host != u"linear.app")
            return std::nullopt;
        return QByteArrayLiteral(R"({"applinks":{"details":[{"appIDs":["ABCDE12345.com.linear.ios"],)"
                                 R"("components":[{"/":"/*/issue/*"},{"/":"/login","exclude":true}]}]}})");
    });
    SiteAssociation::setPage([pagesRead](const QString& link) -> std::optional<QString> {
        // Listed before the link is parsed, so a read that yields no page still counts as a read.
        MainQueue::post([pagesRead, link] { pagesRead->append(link); });
        const auto url = Url::parse(link);
        if (!url)
            return std::nullopt;
        return QStringLiteral(R"(<html><head><meta property="og:title" content="x"><meta property="al:ios:url" )"
                              R"(content="linear:/)")
            + url->path() + QStringLiteral(R"("></head></html>)");
    });
}

}

void claimedAppChecks(Ideas& ideas) {
    Store& store = ideas.store;
    Prefs& prefs = ideas.prefs;
    auto pagesRead = std::make_shared<QStringList>();
    auto ownersAsked = std::make_shared<int>(0);

    // The stubs have to be in place before the load, which is what asks them.
    installStubs(pagesRead, ownersAsked);
    store.load(store.index());
    // Claims, verified apps and the learned link don't have to arrive together, so all three are
    // awaited. Running out of the 5 s isn't a failure in itself; the checks below then fail and
    // say what was found.
    waitUntil([&] { return !store.claims().empty() && !store.verified().isEmpty() && hasLinearLink(prefs); }, 5);

    const QList<Store::Verified>& verified = store.verified();
    QStringList verifiedNames;
    for (const Store::Verified& entry : verified)
        verifiedNames.append(entry.app.name);
    const Store::NamedApps& named = store.named();
    check(QStringLiteral("an app the site's own file names, by its signing team, is its app; a look-alike and a "
                         "windowless helper aren't"),
          verifiedNames == QStringList{QStringLiteral("Linear")}
              && verified.first().site.pages() == QStringList{QStringLiteral("linear.app/…/issue/…")}
              && verified.first().site.takes(u"/acme/issue/LIN-1") && !verified.first().site.takes(u"/login")
              && std::none_of(named.begin(), named.end(),
                              [](const DesktopApps::Named& each) { return each.app == helper; }),
          [&] {
              QStringList entries;
              for (const Store::Verified& entry : store.verified())
                  entries.append(entry.app.name + u' ' + describe(entry.site.pages()));
              QStringList namedApps;
              for (const DesktopApps::Named& each : store.named())
                  namedApps.append(each.app.name);
              return u'[' + entries.join(QStringLiteral(", ")) + QStringLiteral("], named ") + describe(namedApps);
          });

    // Up to three reads are allowed, but each must be an issue page: a read of any other would be
    // of a page the document doesn't give to the app. The app is already on here, with no offer
    // accepted.
    check(QStringLiteral("its link format comes from one of your pages the site says it opens, read once, with no "
                         "visit needed"),
          !pagesRead->isEmpty() && pagesRead->size() <= 3
              && std::all_of(pagesRead->begin(), pagesRead->end(),
                             [](const QString& page) { return page.contains(QStringLiteral("/issue/")); })
              && hasLinearLink(prefs) && store.appOn(linear.bundleID),
          [&] { return QStringLiteral("read ") + describe(*pagesRead) + QStringLiteral(", ") + shapes(prefs); });

    const auto kinds = [&] {
        QStringList all;
        for (const Store::AppOffer& offer : *ideas.offers)
            all.append(kindName(offer.kind));
        return all;
    };
    // The Spotify offer from the music family is still in the list and would otherwise be taken
    // for Linear's notice.
    ideas.offers->clear();
    ideas.route(billing);
    // route returns as soon as the link is handed over or a notice comes; the offer may land after
    // that, so both are awaited.
    waitUntil(
        [&] {
            return store.lastDesktop && store.lastDesktop->link.startsWith(QStringLiteral("linear:"))
                && !ideas.offers->isEmpty();
        },
        1);
    check(QStringLiteral("so a Linear issue opens in the app straight away, and a notice says so once, with a way "
                         "back"),
          lastDesktopLink(store) == QStringLiteral("linear://northwind/issue/NW-320/billing-page")
              && kinds() == QStringList{QStringLiteral("opened")} && ideas.offers->first().app.name == u"Linear",
          [&] {
              return lastDesktopLink(store) + QStringLiteral(", offers ") + describe(kinds()) + QStringLiteral(", on ")
                  + (store.appOn(linear.bundleID) ? QStringLiteral("true") : QStringLiteral("false"))
                  + QStringLiteral(", ") + shapes(prefs) + QStringLiteral(", route ")
                  + store.lastRoute().value_or(QStringLiteral("-"));
          });

    ideas.route(QStringLiteral("https://linear.app/northwind/issue/NW-321/next"));
    check(QStringLiteral("…the notice only the first time"), ideas.offers->size() == 1,
          [&] { return QStringLiteral("offers ") + QString::number(ideas.offers->size()); });

    // For a notice of kind opened, act is the way back to the browser, not the way to turn the app
    // on. The test for an empty list keeps first() from being called without an entry; the next
    // check then fails instead.
    if (!ideas.offers->isEmpty())
        ideas.offers->first().act();
    // Being listed in desktopAppsOff records a refusal, which is more than merely not being on.
    check(QStringLiteral("Use the browser instead turns it off for good"),
          !store.appOn(linear.bundleID) && prefs.desktopAppsOff().contains(linear.bundleID));

    ideas.route(firstVault);
    // A claimed link is handed over as the web address itself, with no scheme put in, so the whole
    // link is compared.
    waitUntil([&] { return lastDesktopLink(store) == firstVault; }, 1);
    check(QStringLiteral("an app that claims a site's links takes them from the start"),
          lastDesktopLink(store) == firstVault
              && store.lastRoute() == QStringLiteral("my.vault.example → the Vault app"),
          [&] { return store.lastRoute().value_or(QStringLiteral("-")); });

    store.setAppOn(vault.bundleID, false);
    const std::optional<Choice> got = ideas.route(secondVault);
    // route cleared lastDesktop first, so an empty one speaks of this link and not of firstVault.
    check(QStringLiteral("…and once you turn it off, they go to a browser profile"),
          !store.lastDesktop && ideas.wentToBrowser(got), [&] {
              return store.lastRoute().value_or(QStringLiteral("-")) + QStringLiteral(", ") + describe(store.mode());
          });

    // Both counts are taken before the load, so that only what this load does can change them.
    const qsizetype read = pagesRead->size();
    const int asked = *ownersAsked;
    store.load(store.index());
    // A load looks the apps over again: verified, their pages read when due, then the app of
    // each learned link's scheme asked for last. Once that is asked, any page read is counted.
    waitFor(
        QStringLiteral("the apps to be looked over again after a load"), [&] { return *ownersAsked > asked; }, 5);
    check(QStringLiteral("…and stay off, though the site still vouches for it; its pages aren't read again within "
                         "the week"),
          !store.appOn(vault.bundleID) && pagesRead->size() == read,
          [&] { return QStringLiteral("read ") + QString::number(pagesRead->size()); });

    // These hold nothing of this family: no document, no page, and any bundle ID is found at
    // /Applications. The installed list and the scheme owners stay as set above.
    SiteAssociation::setFetch([](const QString&) { return std::optional<QByteArray>(); });
    SiteAssociation::setPage([](const QString&) { return std::optional<QString>(); });
    DesktopApps::setLocate([](const QString&) { return std::optional<QString>(QStringLiteral("/Applications")); });
}

}
