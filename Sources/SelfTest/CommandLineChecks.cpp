/*
 * Routes a command line's sign-in link for a site chosen as quiet, expects the picker, picks a
 * profile and routes the same link again to see that the pick is remembered. It then routes a
 * shared music link and compares the address that came out with the one without its query. Each
 * route follows the same steps: show home, note the landing, route, wait. The landing has to be
 * noted before routing, because the wait measures against it.
 */
#include "Ranking/SignInLinks.h"
#include "SelfTest/Families.h"
#include "SelfTest/SelfTest.h"

#include <QSet>
#include <algorithm>

#include <unistd.h>

namespace SelfTest {
namespace {

QString frontLink(const QString& site) {
    return QStringLiteral("https://") + site + u'/';
}

// A site where no profile is signed in and none was used in the last quarter hour: the public
// sites first, then every profile's top sites; Google's when none qualifies.
QString quietSite(const IndexPtr& index) {
    QStringList candidates{QStringLiteral("google.com"),    QStringLiteral("weather.com"),
                           QStringLiteral("wikipedia.org"), QStringLiteral("youtube.com"),
                           QStringLiteral("amazon.com"),    QStringLiteral("reddit.com")};
    if (!index)
        return candidates.front();
    for (const ProfilePtr& profile : index->profiles()) {
        // A site may end up listed twice; a repeat is reached only after its first copy was
        // refused, so it does no harm.
        for (const Index::TopSite& top : index->topSites(profile, 100))
            candidates.append(top.site);
    }
    for (const QString& site : candidates) {
        const Service service = index->forURL(frontLink(site), {});
        const bool signedIn = std::any_of(service.candidates.begin(), service.candidates.end(),
                                          [](const Candidate& each) { return each.status == u"signed in"; });
        if (!signedIn && recentVisitors(index->profiles(), site, 900).empty())
            return site;
    }
    return candidates.front();
}

}

void commandLineChecks(Run& run) {
    Store& store = *run.store;
    const QString quiet = quietSite(store.index());
    const QString link = QStringLiteral("https://") + quiet
        + QStringLiteral("/login/cli?next=/login/cli/7c3e9a52-1f4b-4d8e-a6c0-93b2e5f17d48");
    // This process is the sender of both sign-in routes, so the second request differs from the
    // first in nothing but the pick made between them.
    const qint32 self = qint32(::getpid());

    store.showHome();
    Landing before = landing(run);
    store.route({.url = link, .sender = self});
    waitForLink(run, before);
    const bool asked = std::holds_alternative<Modes::Pick>(store.mode());
    check(QStringLiteral("command-line sign-in asks"), asked, [&] {
        QString opened = QStringLiteral("-");
        if (!run.shownToasts->isEmpty()) {
            const Choice& last = run.shownToasts->last();
            opened = (last.profile ? last.profile->name() : QString()) + QStringLiteral(": ") + last.status + u' '
                + describe(last.reasons);
        }
        return describe(store.mode()) + QStringLiteral(", opened ") + opened;
    });

    // The profiles that already count as candidates for the site's front page, used below to find
    // one that doesn't.
    QSet<const Profile*> own;
    if (store.index()) {
        for (const Candidate& each : store.index()->forURL(frontLink(quiet), {}).candidates)
            own.insert(each.profile.get());
    }
    std::optional<Choice> pick;
    if (asked) {
        const QList<Choice>& choices = store.choices();
        // A profile outside own is preferred: if the link opens there the second time, the site's
        // candidates do not explain it.
        auto found = std::find_if(choices.begin(), choices.end(), [&](const Choice& each) {
            return each.profile && !own.contains(each.profile.get());
        });
        // When every profile on offer is a candidate already, one known by name is taken; without
        // it pick stays empty and the second check is left out.
        if (found == choices.end())
            found = std::find_if(choices.begin(), choices.end(), [](const Choice& each) {
                return each.profile && each.profile->name() == u"Client (Northwind)";
            });
        if (found != choices.end())
            pick = *found;
    }
    if (pick) {
        before = landing(run);
        store.openChoice(*pick, false, false, {});
        waitForLink(run, before);
        store.showHome();
        // Noted again, so the opening of the pick itself is not taken for the outcome of the
        // second route.
        before = landing(run);
        store.route({.url = link, .sender = self});
        waitForLink(run, before);
        const bool noHistory = !own.contains(pick->profile.get());
        const bool askedAgain = std::holds_alternative<Modes::Pick>(store.mode());
        const ProfilePtr shown = run.lastToastProfile();
        check(QStringLiteral("…then remembers the pick (") + pick->profile->name() + QStringLiteral(" for ") + quiet
                  + (noHistory ? QStringLiteral(", no history there") : QString()) + u')',
              !askedAgain && shown && shown == pick->profile, [&] {
                  if (askedAgain)
                      return QStringLiteral("asked again");
                  return shown ? shown->name() : QStringLiteral("nothing opened");
              });
    }

    store.showHome();
    before = landing(run);
    store.route({.url = QStringLiteral(
                     "https://open.spotify.com/track/4uLU6hMCjMI75M1A2tKUQC?si=a1b2c3d4e5&utm_source=copy-link")});
    waitForLink(run, before);
    std::optional<QString> wentOut;
    // The picker is looked at first: while it waits, lastOpened can still be about an earlier
    // link.
    if (const auto* picking = std::get_if<Modes::Pick>(&store.mode()))
        wentOut = picking->url;
    else if (store.lastOpened)
        wentOut = store.lastOpened->choice.url;
    check(QStringLiteral("tracking removed"),
          wentOut == QStringLiteral("https://open.spotify.com/track/4uLU6hMCjMI75M1A2tKUQC"),
          [&] { return wentOut.value_or(QStringLiteral("nothing opened")); });
}

}
