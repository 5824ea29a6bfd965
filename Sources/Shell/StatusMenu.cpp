/*
 * Builds the status menu in two steps: make() turns the routing setting into plain lines, and
 * fill() turns such lines into menu actions that call the target or quit. The lines hold no
 * widgets, so they can be compared on their own. palette() is independent of both and picks
 * colours for a light or dark appearance.
 */
#include "Shell/StatusMenu.h"

#include "Store/Prefs.h"

#include <QAction>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMenu>

namespace StatusMenu {

QList<Item> make(const Prefs& prefs) {
    // Read once, so that the state line and the switch below it agree.
    const bool off = prefs.routingOff();
    return {
        {off ? QCoreApplication::translate("StatusMenu", "Routing is off: links open in your browser as they are")
             : QCoreApplication::translate("StatusMenu", "Routing is on: links go to the right profile"),
         false,
         Action::none,
         {}},
        {off ? QCoreApplication::translate("StatusMenu", "Turn Routing On")
             : QCoreApplication::translate("StatusMenu", "Turn Routing Off"),
         true,
         Action::toggleRouting,
         {}},
        {},
        {QCoreApplication::translate("StatusMenu", "Open Panel"), true, Action::openPanel, {}},
        {QCoreApplication::translate("StatusMenu", "Settings…"), true, Action::openSettings,
         QKeySequence(Qt::CTRL | Qt::Key_Comma)},
        {},
        {QCoreApplication::translate("StatusMenu", "Quit Brevanto"), true, Action::quit,
         QKeySequence(Qt::CTRL | Qt::Key_Q)},
    };
}

QPalette palette(bool dark) {
    const QPalette own = QGuiApplication::palette();
    // A window lightness below 0.5 counts as dark. A white window (1.0) with dark asked for gives
    // false == true, so a palette is built; with light asked for, the application's own is
    // returned.
    if ((own.color(QPalette::Window).lightnessF() < 0.5) == dark)
        return own;
    struct Colours {
        QRgb window, text, base, disabled, highlight;
    };
    const Colours colours = dark ? Colours{0x2B2B30, 0xECECF0, 0x1E1E22, 0x85858C, 0x2F7DE1}
                                 : Colours{0xF4F4F6, 0x1C1C1E, 0xFFFFFF, 0x9A9AA0, 0x2F7DE1};
    QPalette made;
    made.setColor(QPalette::Window, QColor(colours.window));
    made.setColor(QPalette::Button, QColor(colours.window));
    made.setColor(QPalette::Base, QColor(colours.base));
    made.setColor(QPalette::AlternateBase, QColor(colours.window));
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        // Without a group, setColor covers all groups, Disabled included, so the disabled colour
        // has to be set after it.
        made.setColor(role, QColor(colours.text));
        made.setColor(QPalette::Disabled, role, QColor(colours.disabled));
    }
    made.setColor(QPalette::Highlight, QColor(colours.highlight));
    made.setColor(QPalette::HighlightedText, QColor(Qt::white));
    return made;
}

void fill(QMenu& menu, const QList<Item>& items, Target& target) {
    for (const Item& item : items) {
        // Tested first, so a line without a title becomes a separator whatever its other fields
        // say.
        if (item.title.isEmpty()) {
            menu.addSeparator();
            continue;
        }
        QAction* action = menu.addAction(item.title);
        action->setEnabled(item.enabled);
        action->setShortcut(item.key);
        // Copies the action but refers to the target: the list of lines may go once the menu is
        // filled, the target may not. With the menu as context, the connection ends with it.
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
