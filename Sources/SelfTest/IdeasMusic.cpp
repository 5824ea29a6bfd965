/*
 * Checks how the store learns a desktop app's links from pages that hand off to it, and when it
 * then uses the app. The examples come in step by step: nothing learned, one track, the app turned
 * on, one album, an unknown scheme, a meeting. After each the same kind of link is routed and must
 * go to the browser or to the app. Rules, offers and apps turned on add up from step to step, so
 * the counts hold only in this order.
 */
#include "Base/Sites.h"
#include "DesktopApps/DesktopApps.h"
#include "SelfTest/Ideas.h"
#include "SelfTest/SelfTest.h"

#include <QHash>

namespace SelfTest {

namespace {

const QString player = QStringLiteral("https://open.spotify.com");
// The link routed below and the app address expected for it; the examples taught use other IDs, so
// a rule that only repeats its example fails.
const QString track = player + QStringLiteral("/track/4uLU6hMCjMI75M1A2tKUQC");
const QString trackApp = QStringLiteral("spotify://track/4uLU6hMCjMI75M1A2tKUQC");
const QString firstAlbum = player + QStringLiteral("/album/1DFixLWuPkv3KT3TnV35m3");
const QString firstAlbumApp = QStringLiteral("spotify://album/1DFixLWuPkv3KT3TnV35m3");
// The number after /j/ becomes confno. The meeting taught below is on acme.zoom.us and has a pwd;
// this one must come out with its own host and no pwd.
const QString plainMeeting = QStringLiteral("https://zoom.us/j/85012345678");
const QString plainMeetingApp = QStringLiteral("zoommtg://zoom.us/join?action=join&confno=85012345678&browser=chrome");

// Hands the page's app link over as the profile's browser would, and lets the store's look-up of
// the scheme's app land: until its app links change, at most 2 s.
void handOff(Ideas& ideas, const QString& page, const QString& link, const ProfilePtr& from) {
    // A copy of the rules as they were; a page that teaches nothing leaves them equal and the wait
    // runs its full 2 s.
    const QList<AppLink> before = ideas.prefs.appLinks();
    ideas.store.learnAppLink(page, link, std::nullopt, true, from);
    waitUntil([&] { return ideas.prefs.appLinks() != before; }, 2);
}

}

void musicAppChecks(Ideas& ideas) {
    Store& store = ideas.store;
    Prefs& prefs = ideas.prefs;

    const QHash<QString, DesktopApp> apps{{QStringLiteral("spotify"), spotifyApp},
                                          {QStringLiteral("zoommtg"), zoomApp}};
    // A scheme outside the table has no owner, which is what the vnd.nothing page relies on.
    DesktopApps::setOwner([apps](const QString& scheme) -> std::optional<DesktopApp> {
        if (!apps.contains(scheme))
            return std::nullopt;
        return apps.value(scheme);
    });
    DesktopApps::setLocate([apps](const QString& bundleID) -> std::optional<QString> {
        for (const DesktopApp& app : apps) {
            if (app.bundleID == bundleID)
                return app.url;
        }
        return std::nullopt;
    });
    // Not disconnected at the end: claimedAppChecks reads further offers from the same list. The
    // lambda holds a share of the list, so it stays valid as long as the connection.
    QObject::connect(&store, &Store::showAppOffer, &store,
                     [offers = ideas.offers](const Store::AppOffer& offer) { offers->append(offer); });

    std::optional<Choice> got = ideas.route(track);
    check(QStringLiteral("a Spotify link goes to a browser profile while nothing is learned"), ideas.wentToBrowser(got),
          [&] { return describe(store.mode()); });

    handOff(ideas, player + QStringLiteral("/track/7ouMYWpwJ422jRcDASZB7P?si=x"),
            QStringLiteral("spotify://track/7ouMYWpwJ422jRcDASZB7P"), ideas.personal);
    QStringList offered;
    for (const Store::AppOffer& offer : *ideas.offers)
        offered.append(offer.app.name);
    // One rule and one offer, with the app not yet among those turned on: learning alone changes
    // nothing about where links go.
    check(QStringLiteral("a page handing off to Spotify teaches its links, and offers the app once"),
          prefs.appLinks().size() == 1 && offered == QStringList{QStringLiteral("Spotify")}
              && ideas.offers->first().site == siteOf(u"open.spotify.com")
              && !prefs.desktopApps().contains(spotifyApp.bundleID),
          [&] { return shapes(prefs) + QStringLiteral(", offers ") + QString::number(ideas.offers->size()); });

    got = ideas.route(track);
    check(QStringLiteral("…and until you say so, its links still go to a browser profile"), ideas.wentToBrowser(got),
          [&] { return describe(store.mode()); });

    // Accepting this offer is what turns the app on; the test for an empty list keeps first()
    // valid.
    if (!ideas.offers->isEmpty())
        ideas.offers->first().act();
    got = ideas.route(track);
    check(QStringLiteral("turned on, it opens in the Spotify app: no profile, no picker"),
          !got && store.mode() == Mode(Modes::Home{}) && lastDesktopLink(store) == trackApp
              && store.lastRoute() == QStringLiteral("open.spotify.com → the Spotify app"),
          [&] {
              return describe(store.mode()) + QStringLiteral(", ") + store.lastRoute().value_or(QStringLiteral("-"));
          });

    // Each goes to a browser profile: a link that went nowhere is no pass.
    got = ideas.route(player + QStringLiteral("/search/lanterns"));
    check(QStringLiteral("…not the site's other pages"), !store.lastDesktop && ideas.wentToBrowser(got),
          [&] { return lastDesktopLink(store) + QStringLiteral(", ") + describe(store.mode()); });

    got = ideas.route(firstAlbum);
    check(QStringLiteral("…nor albums, until a page shows how"), !store.lastDesktop && ideas.wentToBrowser(got),
          [&] { return lastDesktopLink(store) + QStringLiteral(", ") + describe(store.mode()); });

    handOff(ideas, player + QStringLiteral("/album/2noRn2Aes5aoNVsU6iWThc"),
            QStringLiteral("spotify://album/2noRn2Aes5aoNVsU6iWThc"), ideas.personal);
    ideas.route(firstAlbum);
    // The rule count stays at 1 because the album widens the track rule instead of adding one
    // beside it, and the offer count because the app is already on.
    check(QStringLiteral("a second example makes it one rule for tracks and albums, with no second offer"),
          lastDesktopLink(store) == firstAlbumApp && prefs.appLinks().size() == 1 && ideas.offers->size() == 1,
          [&] { return lastDesktopLink(store) + QStringLiteral(", ") + shapes(prefs); });

    handOff(ideas, QStringLiteral("https://www.example.com/watch/abc123"), QStringLiteral("vnd.nothing://watch/abc123"),
            ideas.personal);
    check(QStringLiteral("a link type no app here opens teaches nothing"), prefs.appLinks().size() == 1,
          [&] { return shapes(prefs); });

    handOff(ideas, QStringLiteral("https://acme.zoom.us/j/91234567890?pwd=Qx7m#success"),
            QStringLiteral("zoommtg://acme.zoom.us/join?action=join&confno=91234567890&pwd=Qx7m&browser=chrome"),
            ideas.work);
    ideas.route(plainMeeting);
    // No offer is accepted here: zoom is among the apps turned on by learning alone, and the one
    // offer counted is still Spotify's.
    check(QStringLiteral("a meeting app the browser already opens without asking is on once learned"),
          lastDesktopLink(store) == plainMeetingApp && prefs.desktopApps().contains(zoomApp.bundleID)
              && ideas.offers->size() == 1,
          [&] { return lastDesktopLink(store) + QStringLiteral(", offers ") + QString::number(ideas.offers->size()); });

    // From here no app is found on disk, while the zoom rule and its setting stay. The link has a
    // pwd as the taught one had, so its form is no reason to refuse it.
    DesktopApps::setLocate([](const QString&) { return std::optional<QString>(); });
    got = ideas.route(plainMeeting + QStringLiteral("?pwd=k"));
    check(QStringLiteral("…and an app no longer on this Mac doesn't take its links"),
          !store.lastDesktop && ideas.wentToBrowser(got),
          [&] { return lastDesktopLink(store) + QStringLiteral(", ") + describe(store.mode()); });
}

}
