#pragma once

#include <QKeySequence>
#include <QList>
#include <QString>

#include <QPalette>

class Prefs;
class QMenu;

// The small menu a right-click or Control-click on the menu-bar icon pops up. It is made afresh
// for every pop-up, so its state line and its switch always match the current setting.
namespace StatusMenu {

enum class Action { none, toggleRouting, openPanel, openSettings, quit };

// One line of the menu; a line without a title is a separator.
struct Item {
    QString title;
    bool enabled = false;
    Action action = Action::none;
    QKeySequence key;
    bool operator==(const Item&) const = default;
};

// What the menu's choices reach: the application delegate.
class Target {
public:
    virtual ~Target() = default;
    virtual void menuToggleRouting() = 0;
    virtual void menuOpenPanel() = 0;
    virtual void menuOpenSettings() = 0;
};

// The menu's lines for the current routing switch: the state line (disabled), the switch, "Open
// Panel", "Settings…" (Ctrl+,) and "Quit Brevanto" (Ctrl+Q), separated in three groups.
QList<Item> make(const Prefs& prefs);

// The menu's colours in the appearance the windows follow: the application's palette where it is
// as dark as that (dark), else a palette of that appearance.
QPalette palette(bool dark);

// Fills menu with the lines; a chosen line calls target, and "Quit Brevanto" quits the
// application. The target must outlive the menu.
void fill(QMenu& menu, const QList<Item>& items, Target& target);

}
