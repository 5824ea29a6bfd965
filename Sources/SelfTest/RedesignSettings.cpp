#include "Interface/Controls/A11y.h"
#include "Interface/Settings/LinksModel.h"
#include "Interface/Settings/SettingsWindow.h"
#include "SelfTest/Redesign.h"
#include "SelfTest/SelfTest.h"

#include <QQuickItem>

namespace SelfTest {

int sws(QQuickItem* item) {
    if (!item)
        return 0;
    int count = item->inherits("QQuickSwitch") ? 1 : 0;
    for (QQuickItem* child : item->childItems())
        count += sws(child);
    return count;
}

namespace {

QString yes(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

}

void settingsTabChecks(Redesign& group) {
    Prefs& prefs = group.prefs;
    const struct {
        QString tab;
        QStringList expected;
        int recorders;
    } tabs[] = {
        {QStringLiteral("General"), {"Profile order", "Colours", "Open Setup"}, 1},
        // The recorder for moving a Chrome tab shows only where Chrome can be scripted.
        {QStringLiteral("Links"),
         {"Route links to the right profile", "Say where each link went"},
         LinksModel().scripting() ? 2 : 1},
    };
    for (const auto& each : tabs) {
        // A settings view of its own at the tab, laid out whole.
        auto* window = new SettingsWindow(
            *group.run.store, prefs, [] {}, each.tab);
        park(*window);
        wait(0.4);

        QSet<QString> names;
        int recorders = 0;
        for (const A11y::Item& item : A11y::items(window)) {
            if (A11y::actionable().contains(item.role))
                names.insert(item.name);
            recorders += item.help == QLatin1String("Click to record a new shortcut");
        }
        const QStringList shown = texts(window);
        QStringList missing;
        for (const QString& text : each.expected) {
            if (!names.contains(text) && !shown.contains(text))
                missing.append(text);
        }
        const QString prefix = QStringLiteral("design: settings › ") + each.tab;
        check(prefix + QStringLiteral(" has ") + each.expected.join(QStringLiteral(", ")), missing.isEmpty(),
              [&] { return QStringLiteral("missing ") + describe(missing); });
        check(prefix + QStringLiteral(" has its shortcut recorders"), recorders == each.recorders,
              [&] { return QString::number(recorders); });
        const int switches = sws(window->contentItem());
        check(prefix + QStringLiteral(" uses system switches"), switches > 1,
              [&] { return QString::number(switches) + QStringLiteral(" switches"); });

        if (each.tab == QLatin1String("Links")) {
            check(QStringLiteral("design: Links has the default browser"),
                  names.contains(QStringLiteral("Set as Default"))
                      || shown.contains(QStringLiteral("Brevanto is your default browser")),
                  [&] { return sorted(names); });
            const bool pressed = A11y::press(u"Route links to the right profile", window);
            wait(0.2);
            check(QStringLiteral("design: the Links switch turns routing off"), pressed && prefs.routingOff(),
                  [&] { return QStringLiteral("pressed ") + yes(pressed); });
            prefs.setRoutingOff(false);
        } else {
            const bool before = prefs.pageSearch();
            const bool pressed = A11y::press(u"Search pages you visited", window);
            wait(0.2);
            check(QStringLiteral("design: a General switch changes its setting"),
                  pressed && prefs.pageSearch() != before, [&] { return QStringLiteral("pressed ") + yes(pressed); });
            prefs.setPageSearch(before);
        }
        window->close();
        window->deleteLater();
    }
    wait(0.1);
}

}
