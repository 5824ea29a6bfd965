/*
 * Checks that links arriving while the picker is up wait their turn, and that a sign-in link opens
 * in the client's profile with notices on or off. The first half fills the queue, then closes the
 * picker to bring the queued link forward. The second half takes a landing, routes a link and
 * waits for the store to move on from that landing.
 */
#include "SelfTest/Families.h"
#include "SelfTest/SelfTest.h"

namespace SelfTest {

// Records when a link was last opened and how many toasts have been shown, so that two landings
// can be compared.
Landing landing(const Run& run) {
    const Store& store = *run.store;
    return {store.lastOpened ? std::optional(store.lastOpened->at) : std::nullopt, run.shownToasts->size()};
}

// Ends on the first of three outcomes: the picker shows, the toast count changes or the opening
// time changes. Take the landing before routing the link, and leave pick mode first, or the wait
// ends at once.
void waitForLink(const Run& run, const Landing& since, double seconds) {
    const Store& store = *run.store;
    waitUntil(
        [&] {
            const Landing now = landing(run);
            return std::holds_alternative<Modes::Pick>(store.mode()) || now.toasts != since.toasts
                || now.openedAt != since.openedAt;
        },
        seconds);
}

void queueChecks(Run& run) {
    Store& store = *run.store;
    Prefs& prefs = *run.prefs;
    const QString roadmap = QStringLiteral("https://www.notion.so/acme/Roadmap");
    const QString linear = QStringLiteral("https://linear.app/acme/issue/ENG-1");
    const QString signIn = QStringLiteral("https://www.notion.so/loginwithemail?token=qmtvrxnwpkzjhyflcsbdgoeiua");
    const QString slack = QStringLiteral("Slack");
    const QString client = QStringLiteral("Client (Northwind)");

    store.showHome();
    store.pick(roadmap, nullptr, std::nullopt);
    waitUntil([&] { return store.mode() == Mode(Modes::Pick{roadmap}); }, 1);
    store.panelVisible = true;
    // Three asks should leave one entry: linear is queued once though asked twice, and roadmap is
    // left out because the picker already shows it.
    store.ask(linear, slack);
    store.ask(linear, slack);
    store.ask(roadmap, slack);
    waitUntil([&] { return !store.queued().isEmpty(); }, 1);
    QStringList queued;
    for (const Store::Queued& each : store.queued())
        queued.append(each.url);
    check(QStringLiteral("a link that comes in while the picker is up waits its turn"),
          store.mode() == Mode(Modes::Pick{roadmap}) && queued == QStringList{linear},
          [&] { return describe(store.mode()) + QStringLiteral(", queued ") + describe(queued); });

    store.panelClosed();
    waitUntil([&] { return store.mode() == Mode(Modes::Pick{linear}); }, 1);
    check(QStringLiteral("…and gets the picker when this one closes"),
          store.mode() == Mode(Modes::Pick{linear}) && store.queued().isEmpty() && store.pickSource() == slack,
          [&] { return describe(store.mode()); });

    store.panelVisible = false;
    store.showHome();
    Landing before = landing(run);
    store.route({.url = signIn + QStringLiteral("907")});
    waitForLink(run, before);
    const ProfilePtr signedIn = run.lastToastProfile();
    check(QStringLiteral("sign-in link → ") + client, signedIn && signedIn->name() == client,
          [&] { return signedIn ? signedIn->name() : QStringLiteral("nothing opened"); });

    // Taken before the link is routed, so that a difference of 0 means no notice came. The wait
    // below then has to end through the opening time.
    const qsizetype count = run.shownToasts->size();
    prefs.setShowToast(false);
    store.showHome();
    before = landing(run);
    store.route({.url = signIn + QStringLiteral("518")});
    waitForLink(run, before);
    const auto& last = store.lastOpened;
    const bool openedThere = last && last->choice.profile && last->choice.profile->name() == client;
    check(QStringLiteral("with “Say where each link went” off, a link opens without a notice"),
          run.shownToasts->size() == count && openedThere, [&] {
              return QString::number(run.shownToasts->size() - count) + QStringLiteral(" notices, opened ")
                  + (last && last->choice.profile ? last->choice.profile->name() : QStringLiteral("nothing"));
          });
    prefs.setShowToast(true);
}

}
