#include "Interface/Controls/A11y.h"
#include "SelfTest/Redesign.h"
#include "SelfTest/SelfTest.h"
#include "Shell/Panel.h"

#include <QCoreApplication>
#include <QKeyEvent>

#include <algorithm>

namespace SelfTest {

QStringList texts(QObject* window) {
    QStringList all;
    for (const A11y::Item& item : A11y::items(window)) {
        if (item.role == QLatin1String("AXStaticText"))
            all.append(item.value.isEmpty() ? item.name : item.value);
    }
    return all;
}

QSet<QString> buttons(QObject* window) {
    QSet<QString> names;
    for (const A11y::Item& item : A11y::items(window)) {
        if (A11y::actionable().contains(item.role))
            names.insert(item.name);
    }
    return names;
}

bool has(QObject* window, const QString& text) {
    const std::vector<A11y::Item> items = A11y::items(window);
    return std::any_of(items.begin(), items.end(),
                       [&](const A11y::Item& item) { return item.value.contains(text) || item.name.contains(text); });
}

QString sorted(const QSet<QString>& names) {
    QStringList list(names.begin(), names.end());
    list.sort();
    return describe(list);
}

namespace {

const QString copiedLink = QStringLiteral("https://github.com/acme/api/pull/482");
const QString issueLink = QStringLiteral("https://github.com/acme/api/issues/7");

QString yes(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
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
    wait(0.3);
    check(QStringLiteral("design: with nothing copied, home shows the tip"),
          has(&panel, QStringLiteral("Copy a link and press")) && has(&panel, QStringLiteral("top sites")),
          [&] { return describe(texts(&panel).mid(0, 12)); });

    store.testClipboard = std::optional<QString>(copiedLink);
    store.showHome();
    wait(0.3);
    check(QStringLiteral("design: a copied link gets the card with Choose…"),
          buttons(&panel).contains(QStringLiteral("Choose…")) && !has(&panel, QStringLiteral("Copy a link and press")),
          [&] { return sorted(buttons(&panel)); });

    const bool pressed = A11y::press(u"Choose…", &panel);
    wait(0.3);
    check(QStringLiteral("design: Choose… opens the picker for the copied link"),
          pressed && store.mode() == Mode(Modes::Pick{copiedLink}),
          [&] { return QStringLiteral("pressed ") + yes(pressed) + QStringLiteral(", ") + describe(store.mode()); });

    const std::optional<QString> site = store.pickSite();
    if (site && store.choices().size() >= 2) {
        const auto label = [&](const Choice& choice) {
            return QStringLiteral("Always use ") + choice.profile->name() + QStringLiteral(" for ") + *site;
        };
        const Choice highlighted = store.choices().value(store.selection());
        check(QStringLiteral("design: the picker's checkbox names the profile"),
              highlighted.profile && buttons(&panel).contains(label(highlighted)),
              [&] { return sorted(buttons(&panel)); });

        store.setSelection(1);
        wait(0.2);
        const Choice second = store.choices().at(1);
        const ProfilePtr secondProfile = second.profile;
        check(QStringLiteral("…and follows the highlight"), buttons(&panel).contains(label(second)));

        const bool ticked = A11y::press(label(second), &panel);
        wait(0.1);
        check(QStringLiteral("…and ticks"), ticked && store.alwaysUse(),
              [&] { return QStringLiteral("pressed ") + yes(ticked); });

        store.openChoice(store.choices().at(1), false, false);
        wait(0.3);
        const std::optional<ProfilePtr> rule = prefs.ruleProfile(*site, store.profiles());
        check(QStringLiteral("…and the rule goes to the profile opened"), rule && *rule == secondProfile,
              [&] { return rule && *rule ? (*rule)->name() : QStringLiteral("no rule"); });
        prefs.removeRule(*site);
    }

    store.pick(issueLink, nullptr, std::nullopt);
    wait(0.3);
    const ProfilePtr target = store.choices().size() >= 2 ? store.choices().at(1).profile : nullptr;
    const std::optional<double> before = store.lastOpened ? std::optional(store.lastOpened->at) : std::nullopt;
    // Sent through the application, so that the picker's key monitor sees it first.
    QKeyEvent key(QEvent::KeyPress, Qt::Key_2, Qt::NoModifier, QStringLiteral("2"));
    QCoreApplication::sendEvent(&panel, &key);
    wait(0.3);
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
    wait(0.3);
}

void redesign(Run& run) {
    Redesign group(run);
    Store& store = group.store;
    run.sendToastsTo(nullptr);
    group.work = named(store, QStringLiteral("Work (Acme)"));

    homeAndPickerChecks(group);
    footerChecks(group);
    colourChecks(group);
    settingsTabChecks(group);
    run.sendToastsTo(run.shownToasts);
}

}
