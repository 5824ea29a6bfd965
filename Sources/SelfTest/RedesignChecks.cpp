/*
 * Drives the home view and the picker through the panel's accessibility items and real key events,
 * and runs the whole redesign group. The helpers at the top read a window's texts and button
 * names, and the other stretches of the group use them too. The home and picker stretch goes from
 * an empty clipboard to a copied link, its picker, the rule made by the checkbox and the 2 key.
 * Each step starts from the state the one before it left, so their order matters. At the end it
 * removes what it taught the preferences and returns to home for the footer checks.
 */
#include "Interface/Controls/A11y.h"
#include "Interface/Panel/PickerKeys.h"
#include "SelfTest/Redesign.h"
#include "SelfTest/SelfTest.h"
#include "Shell/Panel.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QQuickItem>

#include <algorithm>

namespace SelfTest {

// Takes an item's value and falls back on its name when the value is empty.
QStringList texts(QObject* window) {
    QStringList all;
    for (const A11y::Item& item : A11y::items(window)) {
        if (item.role == QLatin1String("AXStaticText"))
            all.append(item.value.isEmpty() ? item.name : item.value);
    }
    return all;
}

// Being a set, it holds a name once even when several controls share it.
QSet<QString> buttons(QObject* window) {
    QSet<QString> names;
    for (const A11y::Item& item : A11y::items(window)) {
        if (A11y::actionable().contains(item.role))
            names.insert(item.name);
    }
    return names;
}

// Matches part of a value or name, whatever the item's role, so a phrase is found inside a longer
// sentence.
bool has(QObject* window, const QString& text) {
    const std::vector<A11y::Item> items = A11y::items(window);
    return std::any_of(items.begin(), items.end(),
                       [&](const A11y::Item& item) { return item.value.contains(text) || item.name.contains(text); });
}

// A set has no fixed order, so the names are sorted to make failure messages comparable between
// runs.
QString sorted(const QSet<QString>& names) {
    QStringList list(names.begin(), names.end());
    list.sort();
    return describe(list);
}

namespace {

// The two links differ, so comparing the picker's url tells a picker for the second link from one
// left over from the first.
const QString copiedLink = QStringLiteral("https://github.com/acme/api/pull/482");
const QString issueLink = QStringLiteral("https://github.com/acme/api/issues/7");

QString yes(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Whether the panel shows the picker for the link and its monitor listens for the keys.
bool pickerTakesKeys(Panel& panel, const QString& link) {
    const QQuickItem* picker = findItem(panel, QStringLiteral("PickerDialog"));
    const auto* keys = picker ? picker->findChild<PickerKeys*>() : nullptr;
    return keys && keys->listening() && picker->property("url").toString() == link;
}

// The profile of the last choice opened; null before the first.
ProfilePtr lastProfile(const Store& store) {
    return store.lastOpened ? store.lastOpened->choice.profile : nullptr;
}

}

void homeAndPickerChecks(Redesign& group) {
    Store& store = group.store;
    Prefs& prefs = group.prefs;
    Panel& panel = *group.run.panel;

    store.testClipboard = std::optional<QString>();
    store.setQuery(QString());
    store.showHome();
    const auto tipShown = [&] {
        return has(&panel, QStringLiteral("Copy a link and press")) && has(&panel, QStringLiteral("top sites"));
    };
    waitUntil(tipShown, 3);
    check(QStringLiteral("design: with nothing copied, home shows the tip"), tipShown(),
          [&] { return describe(texts(&panel).mid(0, 12)); });

    store.testClipboard = std::optional<QString>(copiedLink);
    store.showHome();
    // Both halves are needed: the button has to be there and the tip for an empty clipboard has to
    // be gone.
    const auto cardShown = [&] {
        return buttons(&panel).contains(QStringLiteral("Choose…"))
            && !has(&panel, QStringLiteral("Copy a link and press"));
    };
    waitUntil(cardShown, 3);
    check(QStringLiteral("design: a copied link gets the card with Choose…"), cardShown(),
          [&] { return sorted(buttons(&panel)); });

    const bool pressed = A11y::press(u"Choose…", &panel);
    waitUntil([&] { return store.mode() == Mode(Modes::Pick{copiedLink}) && pickerTakesKeys(panel, copiedLink); }, 3);
    check(QStringLiteral("design: Choose… opens the picker for the copied link"),
          pressed && store.mode() == Mode(Modes::Pick{copiedLink}),
          [&] { return QStringLiteral("pressed ") + yes(pressed) + QStringLiteral(", ") + describe(store.mode()); });

    const std::optional<QString> site = store.pickSite();
    // The steps below move the highlight to index 1, so with fewer than two choices, or no site,
    // they are skipped and not counted as failures.
    if (site && store.choices().size() >= 2) {
        // For a profile named Work (Acme) and the site github.com this gives "Always use Work
        // (Acme) for github.com". It reads the choice's profile, which must not be null.
        const auto label = [&](const Choice& choice) {
            return QStringLiteral("Always use ") + choice.profile->name() + QStringLiteral(" for ") + *site;
        };
        // An index out of range gives an empty choice here, which is why its profile is tested
        // before label is called.
        const Choice highlighted = store.choices().value(store.selection());
        waitUntil([&] { return highlighted.profile && buttons(&panel).contains(label(highlighted)); }, 3);
        check(QStringLiteral("design: the picker's checkbox names the profile"),
              highlighted.profile && buttons(&panel).contains(label(highlighted)),
              [&] { return sorted(buttons(&panel)); });

        store.setSelection(1);
        const Choice second = store.choices().at(1);
        const ProfilePtr secondProfile = second.profile;
        waitUntil([&] { return buttons(&panel).contains(label(second)); }, 3);
        check(QStringLiteral("…and follows the highlight"), buttons(&panel).contains(label(second)));

        const bool ticked = A11y::press(label(second), &panel);
        waitUntil([&] { return store.alwaysUse(); }, 3);
        check(QStringLiteral("…and ticks"), ticked && store.alwaysUse(),
              [&] { return QStringLiteral("pressed ") + yes(ticked); });

        // Opens the second choice while the checkbox is ticked, which is what should turn the tick
        // into a rule for the site.
        store.openChoice(store.choices().at(1), false, false);
        // Looks the rule up afresh on every call, so the wait sees it as soon as it is stored.
        const auto ruleOf = [&] { return prefs.ruleProfile(*site, store.profiles()); };
        waitUntil([&] { return ruleOf() == std::optional(secondProfile); }, 3);
        const std::optional<ProfilePtr> rule = ruleOf();
        check(QStringLiteral("…and the rule goes to the profile opened"), rule && *rule == secondProfile,
              [&] { return rule && *rule ? (*rule)->name() : QStringLiteral("no rule"); });
        // Leaves the site without a rule for the checks that follow, which use another link on the
        // same host.
        prefs.removeRule(*site);
    }

    store.pick(issueLink, nullptr, std::nullopt);
    // The key goes to the picker's monitor, which listens once the picker for the link shows.
    waitFor(QStringLiteral("the picker for ") + issueLink + QStringLiteral(" to take the keys"),
            [&] { return pickerTakesKeys(panel, issueLink); });
    // The 2 key stands for index 1. The profile is read before the key is sent, and it stays null
    // with fewer than two choices, which fails the check below.
    const ProfilePtr target = store.choices().size() >= 2 ? store.choices().at(1).profile : nullptr;
    // The steps above may already have opened this same profile, so the profile alone proves
    // nothing. The opening time has to change as well, and going from no opening to a first one
    // counts as a change.
    const std::optional<double> before = store.lastOpened ? std::optional(store.lastOpened->at) : std::nullopt;
    // Sent through the application, so that the picker's key monitor sees it first.
    QKeyEvent key(QEvent::KeyPress, Qt::Key_2, Qt::NoModifier, QStringLiteral("2"));
    QCoreApplication::sendEvent(&panel, &key);
    waitUntil([&] { return store.lastOpened && std::optional(store.lastOpened->at) != before; }, 3);
    const std::optional<double> after = store.lastOpened ? std::optional(store.lastOpened->at) : std::nullopt;
    check(QStringLiteral("design: 2 in the picker opens the second card"),
          target && after != before && lastProfile(store) == target, [&] {
              const ProfilePtr opened = lastProfile(store);
              return opened ? opened->name() : QStringLiteral("nothing");
          });

    // The picks above taught GitHub's site; they must not steer later checks.
    QList<Learned> kept = prefs.learned();
    kept.removeIf([](const Learned& entry) { return entry.site == QLatin1String("github.com"); });
    prefs.setLearned(kept);
    store.testClipboard = std::optional<QString>();
    store.showHome();
    // The footer checks read the home view's rail.
    waitFor(QStringLiteral("the panel to show home"),
            [&] { return has(&panel, QStringLiteral("Copy a link and press")); });
}

void redesign(Run& run) {
    Redesign group(run);
    Store& store = group.store;
    // The toast target is null while the stretches run and is set back to the run's own list at
    // the end. An early return added between the two would have to restore it.
    run.sendToastsTo(nullptr);
    // Set before the stretches run, because the footer checks look for this profile's open action
    // in the rail.
    group.work = named(store, QStringLiteral("Work (Acme)"));

    homeAndPickerChecks(group);
    footerChecks(group);
    colourChecks(group);
    settingsTabChecks(group);
    run.sendToastsTo(run.shownToasts);
}

}
