#include "Shell/StatusMenu.h"

#include "Store/Prefs.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>

namespace StatusMenu {

QList<Item> make(const Prefs& prefs) {
    const bool off = prefs.routingOff();
    return {
        {off ? QStringLiteral("Routing is off: links open in your browser as they are")
             : QStringLiteral("Routing is on: links go to the right profile"),
         false,
         Action::none,
         {}},
        {off ? QStringLiteral("Turn Routing On") : QStringLiteral("Turn Routing Off"), true, Action::toggleRouting, {}},
        {},
        {QStringLiteral("Open Panel"), true, Action::openPanel, {}},
        {QStringLiteral("Settings…"), true, Action::openSettings, QKeySequence(Qt::CTRL | Qt::Key_Comma)},
        {},
        {QStringLiteral("Quit Brevanto"), true, Action::quit, QKeySequence(Qt::CTRL | Qt::Key_Q)},
    };
}

void fill(QMenu& menu, const QList<Item>& items, Target& target) {
    for (const Item& item : items) {
        if (item.title.isEmpty()) {
            menu.addSeparator();
            continue;
        }
        QAction* action = menu.addAction(item.title);
        action->setEnabled(item.enabled);
        action->setShortcut(item.key);
        QObject::connect(action, &QAction::triggered, &menu, [&target, chosen = item.action] {
            switch (chosen) {
            case Action::none:
                break;
            case Action::toggleRouting:
                target.menuToggleRouting();
                break;
            case Action::openPanel:
                target.menuOpenPanel();
                break;
            case Action::openSettings:
                target.menuOpenSettings();
                break;
            case Action::quit:
                QCoreApplication::quit();
                break;
            }
        });
    }
}

}
