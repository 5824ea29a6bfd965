#include "Interface/Controls/A11y.h"
#include "Interface/Controls/WindowFit.h"
#include "Interface/QmlModule.h"
#include "Interface/Settings/SettingsGeometry.h"
#include "Interface/Settings/SettingsModel.h"
#include "Interface/Settings/SettingsTabs.h"
#include "Interface/Settings/SettingsWindow.h"
#include "Links/Opener.h"
#include "SelfTest/Families.h"
#include "SelfTest/SelfTest.h"

#include <QCoreApplication>
#include <QHash>
#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

#include <cmath>
#include <memory>
#include <utility>

namespace SelfTest {

namespace {

// The sentence the Links tab adds to a permission row until the system allows it, without its
// leading blank; and the note a row shows in place of a facility this system lacks.
const QString accessibilityHint =
    QStringLiteral("Already on in that list? Select Brevanto there, click −, then click Allow again.");
const QString unavailableNote = QStringLiteral("Not available on Linux.");
const QString windowRow = QStringLiteral("Bring an open window forward");

QString number(double value) {
    const QString text = QString::number(value, 'g', 15);
    return text.contains(u'.') || text.contains(u'e') ? text : text + QStringLiteral(".0");
}

QString yes(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Whether the row for bringing a window forward asks for the permission, as a screen-reader user
// reads it: the note that the facility is missing here, or the hint to allow it again.
bool asksForAccessibility(QQuickWindow& window) {
    const QQuickItem* found = settingsRow(window.contentItem(), windowRow);
    if (!found)
        return false;
    for (const QString& read : readWithin(window, *found)) {
        if (read.contains(accessibilityHint) || read.contains(unavailableNote))
            return true;
    }
    return false;
}

// The height a settings view of its own, at the tab and 640 points wide, asks for once laid out.
double fittingHeight(Run& run, const QString& tab) {
    QQmlEngine engine;
    QmlModule::prepare(engine);
    SettingsModel model(*run.store, *run.prefs, [] {});
    const std::unique_ptr<QQuickItem> made(
        QmlModule::create(engine, u"Settings/SettingsView.qml",
                          {{QStringLiteral("settings"), QVariant::fromValue(&model)}, {QStringLiteral("start"), tab}}));
    QQuickItem* view = made.get();
    if (!view)
        return 0;
    view->setWidth(SettingsGeometry::width);
    // Laid out once a pass, after a turn of the loop, leaves its height as the pass before did.
    double last = -1;
    waitUntil(
        [&] {
            WindowFit::polishAll(view);
            const double height = view->implicitHeight();
            return std::exchange(last, height) == height;
        },
        2);
    return view->implicitHeight();
}

// The window shows the tab and has ended its switch: no animation runs, and its height is what
// its content asks for.
bool settled(SettingsWindow& window, const QString& tab) {
    return window.current() == tab && !window.switching() && std::abs(window.height() - window.contentHeight()) < 1;
}

void sendKey(QQuickWindow& window, int key, Qt::KeyboardModifiers modifiers, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QCoreApplication::sendEvent(&window, &press);
}

}

QQuickItem* settingsRow(QQuickItem* item, const QString& label) {
    if (!item || !item->isVisible())
        return nullptr;
    if (item->property("shownDesc").isValid() && item->property("label").toString() == label)
        return item;
    for (QQuickItem* child : item->childItems()) {
        if (QQuickItem* found = settingsRow(child, label))
            return found;
    }
    return nullptr;
}

QStringList readWithin(QQuickWindow& window, const QQuickItem& item) {
    // The row itself is no element: what it shows is what stands within its bounds.
    const QRectF bounds(item.mapToGlobal(QPointF(0, 0)), QSizeF(item.width(), item.height()));
    QStringList read;
    for (const A11y::Item& each : A11y::items(&window)) {
        if (bounds.contains(each.frame.center()))
            read.append(each.name + each.value);
    }
    return read;
}

std::unique_ptr<SettingsWindow> settingsWindowChecks(Run& run) {
    auto owned = std::make_unique<SettingsWindow>(
        *run.store, *run.prefs, [] {}, QStringLiteral("General"));
    SettingsWindow* window = owned.get();
    park(*window);
    waitFor(QStringLiteral("the settings window to show"), [&] { return window->isExposed() && window->root(); });

    QStringList names;
    for (const SettingsTabs::Tab& tab : SettingsTabs::tabs(run.store->index()))
        names.append(tab.name);
    QStringList visits = names;
    for (auto name = names.crbegin(); name != names.crend(); ++name)
        visits.append(*name);

    QHash<QString, double> heights;
    int switchTotal = 0;
    for (const QString& tab : visits) {
        const QString prefix = QStringLiteral("settings › ") + tab;
        // The tab's button as the bar lays it out, found by its name; then the switch's
        // animation to its end and the view's report of its size applied.
        if (!click(*window, QStringLiteral("tab-") + tab))
            check(prefix + QStringLiteral(": the tab bar has its button"), false);
        waitFor(prefix + QStringLiteral(" to be shown at its height"), [&] { return settled(*window, tab); });

        const Knobs knobs = switchKnobs(*window);
        check(prefix + QStringLiteral(": every switch draws its knob"), knobs.knobless == 0, [&] {
            return QString::number(knobs.knobless) + QStringLiteral(" of ") + QString::number(knobs.switches)
                + QStringLiteral(" without one");
        });
        switchTotal += knobs.switches;

        if (tab == QLatin1String("Links")) {
            const bool allowed = Opener::mayClickMenus();
            const bool shown = asksForAccessibility(*window);
            check(QStringLiteral("settings › Links: Accessibility asks for Allow exactly when macOS hasn't allowed it"),
                  shown != allowed, [&] {
                      return QStringLiteral("macOS allows it: ") + yes(allowed) + QStringLiteral(", row asks: ")
                          + yes(shown);
                  });
        }

        const double fitting = fittingHeight(run, tab);
        const double height = window->height();
        heights.insert(tab, height);
        check(prefix + QStringLiteral(": the window fits its content"), std::abs(fitting - height) < 5, [&] {
            return QStringLiteral("window ") + number(height) + QStringLiteral(", content ") + number(fitting);
        });
        audit(*window, prefix);
    }

    QSet<double> different;
    for (const double height : std::as_const(heights))
        different.insert(height);
    check(QStringLiteral("settings tabs switched"), different.size() >= 2, [&] {
        QStringList entries;
        for (const QString& name : names) {
            if (heights.contains(name))
                entries.append(u'"' + name + QStringLiteral("\": ") + number(heights.value(name)));
        }
        return u'[' + entries.join(QStringLiteral(", ")) + u']';
    });

    // The visits end on the first tab: the next one is Links, and a step back returns.
    sendKey(*window, Qt::Key_Tab, Qt::ControlModifier, QStringLiteral("\t"));
    waitUntil([&] { return settled(*window, QStringLiteral("Links")); }, 2);
    const double afterNext = window->height();
    sendKey(*window, Qt::Key_BraceLeft, Qt::ControlModifier | Qt::ShiftModifier, QStringLiteral("{"));
    waitUntil([&] { return settled(*window, QStringLiteral("General")); }, 2);
    const double afterBack = window->height();
    const auto near = [&](double height, const QString& tab) {
        return heights.contains(tab) && std::abs(height - heights.value(tab)) < 5;
    };
    check(QStringLiteral("⌃Tab and ⌘⇧[ switch settings tabs"),
          near(afterNext, QStringLiteral("Links")) && near(afterBack, QStringLiteral("General")), [&] {
              for (const QString& tab : {QStringLiteral("Links"), QStringLiteral("General")}) {
                  if (!heights.contains(tab))
                      return QStringLiteral("no height for ") + tab;
              }
              return QStringLiteral("after ⌃Tab ") + number(afterNext) + QStringLiteral(" (Links ")
                  + number(heights.value(QStringLiteral("Links"))) + QStringLiteral("), after ⌘⇧[ ") + number(afterBack)
                  + QStringLiteral(" (General ") + number(heights.value(QStringLiteral("General"))) + u')';
          });

    check(QStringLiteral("settings: the knob check found switches"), switchTotal > 0);
    return owned;
}

}
