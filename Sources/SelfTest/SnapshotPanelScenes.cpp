/*
 * Walks the run's one store and its preferences through the panel's states and pictures each one.
 * panelScenes changes the clipboard, query, problem or choices and then calls shot, which builds
 * the panel anew on the same store, so a picture shows whatever the store holds at that moment.
 * State carries over from scene to scene, so the order matters: a rule, a switch or a banner is
 * put back or replaced before a later picture would show it.
 */
#include "BrowserData/Discovery.h"
#include "Interface/Panel/ContentView.h"
#include "SelfTest/SelfTest.h"
#include "SelfTest/Snapshot.h"
#include "SelfTest/SnapshotPanelViews.h"

#include <QList>

#include <algorithm>

namespace Snapshot {

namespace {

// The four kinds of banner, as the panel shows them.
Problem launchFailed(const ProfilePtr& last) {
    // The profile must not be null, since its browser and name are read here. The bold part and
    // the text form one sentence, so the text begins with a space.
    Problem problem;
    problem.bold = QStringLiteral("Opened in ") + last->browser().name() + QStringLiteral("'s last-used profile");
    problem.text = QStringLiteral(" instead of ") + last->name()
        + QStringLiteral(": the profile no longer exists. Try again or pick another profile.");
    // The choice to retry holds the same profile and no link.
    problem.retry = Choice::of(last, std::nullopt, QString());
    return problem;
}

// The remaining three banners have fixed words and need no profile, so they are drawn even when
// the store lists none. Each sets a flag of its own where the failed launch sets a retry.
Problem readingBlocked() {
    Problem problem;
    problem.bold = QStringLiteral("Couldn't read Chrome · Work.");
    problem.text = QStringLiteral(" Picks there are guesses.");
    problem.privacy = true;
    return problem;
}

Problem browserUpdated() {
    Problem problem;
    problem.bold = QStringLiteral("Can't find Chrome's profiles any more after it updated to 154.0.");
    problem.text = QStringLiteral(" Links there may open in the wrong profile until this is fixed.");
    problem.broken = true;
    return problem;
}

Problem historyStopped() {
    Problem problem;
    problem.bold = QStringLiteral("Chrome stopped saving history for Foolish.");
    problem.text = QStringLiteral(" Quit Chrome and open it again. Meanwhile, picks there go by its open and "
                                  "recently closed tabs.");
    problem.stale = true;
    return problem;
}

// A host of no real site, its rule sending it to the last profile so that home scrolls to it.
const QString exampleHost = QStringLiteral("example.com");

}

// The returned function keeps its own shared hold on the store and preferences, so it can outlive
// this call and be run again: shot runs it twice, light then dark, and each run makes a new item.
View panelView(Shots& shots, std::shared_ptr<Store> store) {
    return [store = std::move(store), prefs = shots.sharedPrefs()](QQmlEngine& engine) {
        const auto nothing = [] {};
        return ContentView::make(engine, store, prefs, nothing, nothing);
    };
}

void panelScenes(Shots& shots) {
    Store& store = shots.store();
    Prefs& prefs = shots.prefs();
    const View panel = panelView(shots, shots.sharedStore());

    // The pasteboard holds nothing: no copied link shows.
    store.testClipboard = std::optional<QString>();
    shots.shot(QStringLiteral("home"), panel);

    // The main loop gets 0.3 s after each flip of the switch, so work the change queues there can
    // run before the next view is made.
    prefs.setRoutingOff(true);
    pass(0.3);
    shots.shot(QStringLiteral("home-routing-off"), panel);
    prefs.setRoutingOff(false);
    pass(0.3);

    store.testClipboard = std::optional<QString>(QStringLiteral("https://github.com/acme/api/pull/482"));
    store.showHome();
    shots.shot(QStringLiteral("home-clipboard"), panel);

    // Moves the selection one card on, wrapping at the end: with three profiles and selection 2,
    // (2 + 1) % 3 gives 0. The count is at least 1 because a remainder by zero is undefined when
    // no profile is listed.
    const int count = std::max(1, int(store.profiles().size()));
    store.setSelection((store.selection() + 1) % count);
    shots.shot(QStringLiteral("home-clipboard-other"), panel);

    if (!store.profiles().empty()) {
        // The rule has to exist before showHome and the picture, and it is removed straight
        // afterwards so that no later scene is drawn with it.
        prefs.setRule(exampleHost, *store.profiles().back());
        store.testClipboard =
            std::optional<QString>(QStringLiteral("https://") + exampleHost + QStringLiteral("/report"));
        store.showHome();
        shots.shot(QStringLiteral("home-clipboard-scrolled"), panel);
        prefs.removeRule(exampleHost);
    }

    store.testClipboard = std::optional<QString>();
    store.showHome();
    store.setQuery(QStringLiteral("github"));
    shots.shot(QStringLiteral("search"), panel);

    store.setQuery(QStringLiteral("sptify"));
    shots.shot(QStringLiteral("search-none"), panel);

    prefs.setPageSearch(true);
    // This index is built with page search on, after the preference is set to match.
    store.load(std::make_shared<const Index>(discoverBrowsers(), true, QList<TakenBack>()));
    store.setQuery(QString());
    store.setQuery(QStringLiteral("lisbon"));
    shots.shot(QStringLiteral("search-pages"), panel);

    store.setQuery(QStringLiteral("roadmap"));
    shots.shot(QStringLiteral("search-pages-only"), panel);

    // A matched site's headline above profile results and pages.
    store.setQuery(QStringLiteral("github"));
    shots.shot(QStringLiteral("search-pages-site"), panel);
    // Only the preference goes back; the index loaded above stays in the store for the scenes that
    // follow.
    prefs.setPageSearch(false);
    store.setQuery(QString());

    if (!store.profiles().empty()) {
        const ProfilePtr last = store.profiles().back();
        store.setFailed(last);
        store.setProblem(launchFailed(last));
        store.setQuery(QStringLiteral("github"));
        shots.shot(QStringLiteral("launch-failed"), panel);
        // Clears the failed mark only. The banner itself stays until the next setProblem replaces
        // it.
        store.setFailed(nullptr);
    }

    // showHome runs once for the next three banners; after it only the problem changes, each
    // replacing the one before, and the last is cleared ahead of the picker.
    store.setProblem(readingBlocked());
    store.showHome();
    shots.shot(QStringLiteral("reading-blocked"), panel);

    store.setProblem(browserUpdated());
    shots.shot(QStringLiteral("browser-updated"), panel);

    store.setProblem(historyStopped());
    shots.shot(QStringLiteral("history-stopped"), panel);
    store.setProblem(std::nullopt);

    // A picker needs a card: without a profile the link opens in a browser instead.
    if (!store.profiles().empty()) {
        store.pick(QStringLiteral("https://github.com/acme/roadmap/issues/1"), nullptr, QStringLiteral("Slack"));
        shots.shot(QStringLiteral("picker"), panel);

        // A copy of the list, not a reference, so the original can be put back after the picture.
        // Doubling repeats the cards in order: four choices become eight.
        const QList<Choice> choices = store.choices();
        store.setChoices(choices + choices);
        shots.shot(QStringLiteral("picker-many"), panel);
        store.setChoices(choices);
    }

    // A store that has no index yet, over the same preferences; the run's store is untouched.
    {
        const std::shared_ptr<Store> loading = Store::make(shots.sharedPrefs());
        shots.shot(QStringLiteral("loading"), panelView(shots, loading));
    }

    toastScenes(shots);
    // Comes last because it may load other indexes into the run's store and pick a different link.
    guessScene(shots);
}

}
