/*
 * Opens a settings window at the General tab and another at the Links tab, and checks what each
 * shows through its accessibility items. For each tab it looks for the expected texts, counts the
 * shortcut recorders and the switches, then presses one switch and sees whether the preference
 * follows. Changed preferences are put back before the window is closed. The windows are deleted
 * later by the event loop, so the function ends by waiting until all of them are gone.
 */
#include "Interface/Controls/A11y.h"
#include "Interface/Settings/SettingsWindow.h"
#include "SelfTest/Redesign.h"
#include "SelfTest/SelfTest.h"

#include <QPointer>
#include <QQuickItem>

#include <algorithm>

namespace SelfTest {

int switchCount(QQuickItem* item) {
    if (!item)
        return 0;
    // The item itself counts too, and the walk follows the visual children, so switches nested at
    // any depth are included.
    int count = item->inherits("QQuickSwitch") ? 1 : 0;
    for (QQuickItem* child : item->childItems())
        count += switchCount(child);
    return count;
}

namespace {

QString yes(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

const QString movedTab = QStringLiteral("Move tab to another profile");
const QString unavailableNote = QStringLiteral("Not available on Linux.");

}

void settingsTabChecks(Redesign& group) {
    Prefs& prefs = group.prefs;
    // The texts may be the name of a control or a plain label. The last number is how many
    // shortcut recorders the tab should have.
    const struct {
        QString tab;
        QStringList expected;
        int recorders;
    } tabs[] = {
        {QStringLiteral("General"), {"Profile order", "Colours", "Open Setup"}, 1},
        {QStringLiteral("Links"), {"Route links to the right profile", "Say where each link went"}, 2},
    };
    // These pointers turn null when their window is deleted, which is what the wait at the end
    // relies on.
    QList<QPointer<SettingsWindow>> made;
    for (const auto& each : tabs) {
        // A settings view of its own at the tab, laid out whole.
        auto* window = new SettingsWindow(
            *group.run.store, prefs, [] {}, each.tab);
        made.append(window);
        park(*window);
        // The items are read once below, so the window has to be exposed, have its root and list
        // at least one item before that.
        waitFor(QStringLiteral("the settings window at ") + each.tab + QStringLiteral(" to show"),
                [&] { return window->isExposed() && window->root() && !A11y::items(window).empty(); });

        QSet<QString> names;
        int recorders = 0;
        for (const A11y::Item& item : A11y::items(window)) {
            if (A11y::actionable().contains(item.role))
                names.insert(item.name);
            // The comparison adds 1 for a match and 0 otherwise, so recorders are counted by their
            // help text.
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
        // Where nothing can move a browser's tab, the row for it shows the note that it is not
        // available in place of its recorder: that counts, and the line says so.
        QString instead;
        // Only a shortfall of exactly one is looked into. Links expects 2, so with 1 found the row
        // is read, and the note in it raises the count to 2. Without the row or the note the count
        // stays at 1 and the check fails.
        if (each.tab == QLatin1String("Links") && recorders == each.recorders - 1) {
            const QQuickItem* row = settingsRow(window->contentItem(), movedTab);
            const QStringList read = row ? readWithin(*window, *row) : QStringList();
            if (std::any_of(read.begin(), read.end(),
                            [](const QString& text) { return text.contains(unavailableNote); })) {
                ++recorders;
                instead = QStringLiteral(" (") + movedTab + QStringLiteral(": ") + unavailableNote + u')';
            }
        }
        check(prefix + QStringLiteral(" has its shortcut recorders") + instead, recorders == each.recorders,
              [&] { return QString::number(recorders); });
        const int switches = switchCount(window->contentItem());
        check(prefix + QStringLiteral(" uses system switches"), switches > 1,
              [&] { return QString::number(switches) + QStringLiteral(" switches"); });

        if (each.tab == QLatin1String("Links")) {
            check(QStringLiteral("design: Links has the default browser"),
                  names.contains(QStringLiteral("Set as Default"))
                      || shown.contains(QStringLiteral("Brevanto is your default browser")),
                  [&] { return sorted(names); });
            // The preference is the reverse of the switch: pressing the switch while routing is on
            // should make routingOff true.
            const bool pressed = A11y::press(u"Route links to the right profile", window);
            waitUntil([&] { return prefs.routingOff(); }, 1);
            check(QStringLiteral("design: the Links switch turns routing off"), pressed && prefs.routingOff(),
                  [&] { return QStringLiteral("pressed ") + yes(pressed); });
            prefs.setRoutingOff(false);
        } else {
            // This switch may start on or off, so the check asks only that the value differs from
            // the one read here, which is then put back. Any tab other than Links takes this
            // branch, so a new entry in the table would need this switch too.
            const bool before = prefs.pageSearch();
            const bool pressed = A11y::press(u"Search pages you visited", window);
            waitUntil([&] { return prefs.pageSearch() != before; }, 1);
            check(QStringLiteral("design: a General switch changes its setting"),
                  pressed && prefs.pageSearch() != before, [&] { return QStringLiteral("pressed ") + yes(pressed); });
            prefs.setPageSearch(before);
        }
        window->close();
        window->deleteLater();
    }
    // deleteLater only takes effect once events are processed, so this wait keeps the windows from
    // lingering into later checks.
    waitFor(QStringLiteral("the settings windows to go"), [&] {
        return std::all_of(made.begin(), made.end(),
                           [](const QPointer<SettingsWindow>& window) { return window.isNull(); });
    });
}

}
