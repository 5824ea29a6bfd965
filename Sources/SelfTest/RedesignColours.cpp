/*
 * Checks the wording of search reasons, the colour modes and the titles of the settings pop-ups.
 * Two searches come first, one that matches and one that cannot, and then the query is cleared.
 * After that each colour mode is set in the preferences and read back from the theme, with the
 * system's display options overridden for a moment to try Automatic both ways. The user's mode is
 * saved before the first change and put back at the end, so a new exit in between would have to
 * restore it.
 */
#include "Interface/Settings/GeneralModel.h"
#include "Platform/DisplayOptions.h"
#include "SelfTest/Redesign.h"
#include "SelfTest/SelfTest.h"
#include "Shell/Panel.h"

#include <QVariantMap>

#include <algorithm>

namespace SelfTest {
namespace {

// The colour pop-ups' title of a mode, as the settings show it.
QString title(ColourMode mode) {
    // Options are matched by the mode's raw value, and a mode that is not among them gives an
    // empty title.
    for (const QVariant& option : GeneralModel::colourModes()) {
        const QVariantMap map = option.toMap();
        if (map.value(QStringLiteral("value")).toString() == rawValue(mode))
            return map.value(QStringLiteral("label")).toString();
    }
    return QString();
}

// Automatic never reaches the theme as such: it becomes fewer when Differentiate Without Colour is
// on and full otherwise. The other modes pass through unchanged.
ColourMode expected(ColourMode mode) {
    if (mode != ColourMode::automatic)
        return mode;
    return DisplayOptions::current().differentiateWithoutColour ? ColourMode::fewer : ColourMode::full;
}

QString caseName(ColourMode mode) {
    return mode == ColourMode::automatic ? QStringLiteral("auto") : rawValue(mode);
}

}

void colourChecks(Redesign& group) {
    Store& store = group.store;
    Prefs& prefs = group.prefs;
    Panel& panel = *group.run.panel;

    store.setQuery(QStringLiteral("github"));
    waitUntil([&] { return has(&panel, QStringLiteral("no visits to this site")); }, 3);
    check(QStringLiteral("design: faded profiles say why"), has(&panel, QStringLiteral("no visits to this site")),
          [&] { return describe(texts(&panel).mid(0, 20)); });

    // True when at least one reason of at least one choice passes the test, so it is false when
    // there are no choices.
    const auto any = [&](const std::function<bool(const QString&)>& test) {
        return std::any_of(store.choices().begin(), store.choices().end(), [&](const Choice& choice) {
            return std::any_of(choice.reasons.begin(), choice.reasons.end(), test);
        });
    };
    // The older wordings the ranking once wrote: "engagement 12", "typed 3×", "… (last used …)".
    const bool internal = any([](const QString& reason) {
        return reason.startsWith(QLatin1String("engagement")) || reason.startsWith(QLatin1String("typed "))
            || reason.contains(QLatin1String("(last used"));
    });
    // Needs one reason in the new wording as well as none in the old, so an empty list fails. A
    // reason starting "typed " counts as old, while one starting "you typed it " counts as new.
    check(QStringLiteral("design: reasons read as phrases"), !internal && any([](const QString& reason) {
              return reason.startsWith(QLatin1String("you typed it "))
                  || reason.startsWith(QLatin1String("password saved, last used"));
          }),
          [&] {
              QStringList each;
              for (const Choice& choice : store.choices())
                  each.append(choice.reasons.join(QStringLiteral(", ")));
              return each.join(QStringLiteral(" | "));
          });

    store.setQuery(QStringLiteral("zzqxv"));
    // What the rail says is read once the panel shows that nothing matched.
    waitFor(QStringLiteral("the panel to show that nothing matches"),
            [&] { return has(&panel, QStringLiteral("Nothing matches “zzqxv”")); });
    check(QStringLiteral("design: with no match at all nothing fades"),
          !has(&panel, QStringLiteral("no visits to this site")) && !has(&panel, QStringLiteral("no matching pages")));

    store.setQuery(QString());
    store.showHome();

    const ColourMode saved = prefs.colourMode();
    for (const ColourMode mode : allColourModes) {
        // Nothing is waited for between setting the mode and checking it, so the theme and the
        // look have to follow within this call.
        prefs.setColourMode(mode);
        check(QStringLiteral("design: colours ") + title(mode) + QStringLiteral(" reach the theme"),
              Colours::mode() == expected(mode) && prefs.look().colours == expected(mode),
              [] { return caseName(Colours::mode()); });
    }

    prefs.setColourMode(ColourMode::automatic);
    const auto automaticHolds = [] {
        return Colours::mode()
            == (DisplayOptions::current().differentiateWithoutColour ? ColourMode::fewer : ColourMode::full);
    };
    // Only one side of the system's setting is seen here, whichever this machine has. The result
    // is combined with the flipped one below, so both have to hold.
    bool automatic = automaticHolds();
    // The other side of the system's setting too; the preferences follow its change at once.
    DisplayOptions::Settings flipped = DisplayOptions::current();
    flipped.differentiateWithoutColour = !flipped.differentiateWithoutColour;
    DisplayOptions::setForTesting(flipped);
    automatic = automatic && automaticHolds();
    // Ends the override, so that the checks after this one read the system's own options again.
    DisplayOptions::setForTesting(std::nullopt);
    check(QStringLiteral("design: Automatic is full colour unless Differentiate Without Colour is on"), automatic);

    // The comparison depends on order: the four colour modes come first, then the five profile
    // orders, each in the order of its own list. A mode or order that is added, renamed or moved
    // has to be changed in wanted too.
    QStringList titles;
    for (const ColourMode mode : allColourModes)
        titles.append(title(mode));
    for (const ProfileOrder order : allProfileOrders)
        titles.append(label(order));
    const QStringList wanted{"Automatic",     "Full Colour",           "Colour-Blind Friendly",
                             "Fewer Colours", "Smart: By Time of Day", "Most Used",
                             "Last Used",     "Open Profiles First",   "Alphabetical"};
    check(QStringLiteral("design: pop-up values in title case"), titles == wanted,
          [&] { return titles.join(QStringLiteral(", ")); });

    prefs.setColourMode(saved);
}

}
