#pragma once

#include <QKeySequence>
#include <QList>
#include <QString>

// The application's main menu, which holds only an Edit menu. The application shows no menu bar:
// the model says which editing keys the application offers, and Qt's text fields take those keys
// themselves.
namespace EditMenu {

enum class Action { none, undo, redo, cut, copy, paste, selectAll };

// One line of a menu; a line without a title is a separator.
struct Item {
    QString title;
    Action action = Action::none;
    QKeySequence key;
    bool operator==(const Item&) const = default;
};

struct Menu {
    QString title;
    QList<Item> items;
    bool operator==(const Menu&) const = default;
};

// Replaces the application's main menu with one whose only menu is "Edit": Undo, Redo (Ctrl+Shift+Z),
// a separator, Cut, Copy, Paste, Select All, each with Qt's standard key. Main thread only.
void install();

// The application's main menu as last installed: empty before install().
QList<Menu> mainMenu();

}
