/*
 * Makes the run's panel and drives it through the time before setup is done: losing and regaining
 * focus, home, then the picker for a link. Focus changes are made by calling the panel's own
 * methods, and home and picker are told apart by the frame's width. The setup checks run next, and
 * first-run setup is marked done only after them.
 */
#include "Interface/Panel/ContentView.h"
#include "Interface/Panel/PanelGeometry.h"
#include "Interface/WindowTraits.h"
#include "SelfTest/Families.h"
#include "SelfTest/SelfTest.h"
#include "Shell/Panel.h"

#include <QQmlEngine>

namespace SelfTest {

void firstRunChecks(Run& run) {
    Store& store = *run.store;
    Prefs& prefs = *run.prefs;

    // The content and the panel are both made with this engine, so it has to exist before them.
    run.engine = std::make_shared<QQmlEngine>();
    QQuickItem* content = ContentView::make(
        *run.engine, run.store, run.prefs, [] {}, [] {});
    run.panel = std::make_shared<Panel>(*run.engine, content);
    Panel& panel = *run.panel;
    park(panel);
    waitFor(QStringLiteral("the panel to show"), [&] { return panel.isExposed(); });

    panel.sticky = true;
    panel.resignKey();
    check(QStringLiteral("first run stays when another app takes the focus"),
          panel.isVisible() && panel.traits().level == WindowTraits::normalLevel);

    panel.requestActivate();
    panel.becomeKey();
    check(QStringLiteral("…and floats again when you come back to it"),
          panel.traits().level == WindowTraits::floatingLevel, [&] { return QString::number(panel.traits().level); });
    panel.sticky = false;

    check(QStringLiteral("the panel shows home before setup is done"),
          !prefs.firstRunDone() && panel.frameGeometry().width() > 600,
          [&] { return describe(QSizeF(panel.frameGeometry().size())); });

    store.pick(roadmapLink, nullptr, std::nullopt);
    settle(panel);
    // Less than one unit of difference still counts as the picker's width.
    check(QStringLiteral("a link before setup is done gets the picker"),
          std::abs(panel.frameGeometry().width() - PanelGeometry::pickerWidth) < 1,
          [&] { return describe(QSizeF(panel.frameGeometry().size())); });
    store.showHome();
    settle(panel);

    setupChecks(run);

    prefs.setFirstRunDone(true);
    store.showHome();
    settle(panel);
}

}
