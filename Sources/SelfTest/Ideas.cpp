/*
 * Runs the ideas checks against the run's own store: it finds three profiles, then calls the check
 * families in a fixed order, and supplies the helpers that route links and word failures. route
 * and asked start from home with no notices, hand the link to the store and wait, at most 2 s, for
 * something a user would see. Store, preferences and the two lists are shared by the families, so
 * what one teaches or turns off is still there for the next.
 */
#include "SelfTest/Ideas.h"

#include "SelfTest/SelfTest.h"
#include "Shell/StatusMenu.h"

#include <cstdio>
#include <functional>

namespace SelfTest {

bool Ideas::wentToBrowser(const std::optional<Choice>& got) const {
    // A desktop app isn't ruled out here; callers test lastDesktop themselves where that matters.
    return got || std::holds_alternative<Modes::Pick>(store.mode());
}

std::optional<Choice> Ideas::route(const QString& link, const std::optional<Store::TestSource>& from, bool copied) {
    toasts->clear();
    store.showHome();
    // What this link does is told apart from what an earlier one did.
    store.lastDesktop.reset();
    store.lastPlain.reset();
    // lastOpened isn't cleared like the two above, so its time is noted: a different time, or a
    // first one, tells a new opening.
    const std::optional<double> opened = store.lastOpened ? std::optional(store.lastOpened->at) : std::nullopt;
    store.testSource = from;
    if (copied) {
        store.testClipboard = std::optional<QString>(link);
        store.openClipboard();
        // Replaced at once, so the link isn't left behind for a later clipboard read.
        store.testClipboard = std::optional<QString>();
    } else {
        store.route({.url = link});
    }
    // Until the link has gone somewhere: a notice, the picker, a browser, an app.
    waitUntil(
        [&] {
            // Any one of the five ends the wait. A link that does nothing takes the full 2 s and
            // then returns like one that gave no notice.
            return !toasts->isEmpty() || std::holds_alternative<Modes::Pick>(store.mode()) || store.lastDesktop
                || store.lastPlain || (store.lastOpened && std::optional(store.lastOpened->at) != opened);
        },
        2);
    store.testSource = std::nullopt;
    return toasts->isEmpty() ? std::nullopt : std::optional(toasts->last());
}

bool Ideas::asked(const QString& link) {
    toasts->clear();
    store.showHome();
    store.testSource = slack;
    store.route({.url = link, .asking = true});
    waitUntil([&] { return !toasts->isEmpty() || std::holds_alternative<Modes::Pick>(store.mode()); }, 2);
    store.testSource = std::nullopt;
    // The picker must hold this very link, and a notice beside it fails the check.
    return store.mode() == Mode(Modes::Pick{link}) && toasts->isEmpty();
}

QString Ideas::nameOf(const std::optional<Choice>& choice) {
    // A choice without a profile reads the same as no choice.
    return choice && choice->profile ? choice->profile->name() : QStringLiteral("nothing");
}

QString lastDesktopLink(const Store& store) {
    return store.lastDesktop ? store.lastDesktop->link : QStringLiteral("-");
}

QString shapes(const Prefs& prefs) {
    QStringList all;
    for (const AppLink& rule : prefs.appLinks())
        all.append(rule.shape());
    return describe(all);
}

QString names(const std::vector<ProfilePtr>& profiles) {
    QStringList all;
    for (const ProfilePtr& profile : profiles)
        all.append(profile->name());
    return describe(all);
}

QString optionalText(const std::optional<QString>& text) {
    // Keeps a missing text (nil) apart from one that is there but empty.
    return text ? QStringLiteral("Optional(\"") + *text + QStringLiteral("\")") : QStringLiteral("nil");
}

QStringList menuTitles(const Prefs& prefs) {
    QStringList titles;
    for (const StatusMenu::Item& item : StatusMenu::make(prefs))
        titles.append(item.title);
    return titles;
}

std::optional<double> openedAt(const Store& store) {
    return store.lastOpened ? std::optional(store.lastOpened->at) : std::nullopt;
}

namespace {

// Safari has a profile named Personal too, and the profiles' order follows the time of day: the
// group's is Chrome's, which opens private windows and which its rules file names.
ProfilePtr chromePersonal(const Store& store) {
    for (const ProfilePtr& profile : store.profiles()) {
        if (profile->name() == u"Personal" && profile->browser().bundleID() == u"com.google.Chrome")
            return profile;
    }
    return nullptr;
}

}

bool ideas(Run& run) {
    Ideas group(run);
    Store& store = group.store;
    run.sendToastsTo(group.toasts);

    group.work = named(store, QStringLiteral("Work (Acme)"));
    group.personal = chromePersonal(store);
    group.client = named(store, QStringLiteral("Client (Northwind)"));
    for (const auto& [profile, name] : {std::pair{group.work, "Work (Acme)"}, std::pair{group.personal, "Personal"},
                                        std::pair{group.client, "Client (Northwind)"}}) {
        // The families compare with these profiles and dereference them, so a missing one ends the
        // group before any check.
        if (!profile) {
            std::fprintf(stderr, "The simulated browsers have no profile named \"%s\".\n", name);
            return false;
        }
    }

    if (!ruleChecks(group))
        return false;
    // The order matters: musicAppChecks connects the offers list that claimedAppChecks reads, and
    // teaches app links whose schemes the stubs there still answer for.
    routingOffChecks(group);
    holdChecks(group);
    musicAppChecks(group);
    claimedAppChecks(group);
    rulesFileChecks(group);
    ownLinkChecks(group);
    shortcutChecks(group);

    // The end of the group: a rule later groups find, home, and the notices shown as before.
    group.prefs.setRule(QStringLiteral("example.com"), *group.personal);
    store.showHome();
    run.sendToastsTo(run.shownToasts);
    return true;
}

}
