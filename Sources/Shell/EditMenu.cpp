/*
 * Holds the application's menu as plain data: install() builds it and mainMenu() returns it,
 * without creating a widget or binding a key.
 */
#include "Shell/EditMenu.h"

#include <QCoreApplication>

namespace EditMenu {

namespace {
QList<Menu> installed;
}

void install() {
    const Menu edit{
        QCoreApplication::translate("EditMenu", "Edit"),
        {
            {QCoreApplication::translate("EditMenu", "Undo"), Action::undo, QKeySequence::Undo},
            {QCoreApplication::translate("EditMenu", "Redo"), Action::redo,
             QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)},
            {},
            {QCoreApplication::translate("EditMenu", "Cut"), Action::cut, QKeySequence::Cut},
            {QCoreApplication::translate("EditMenu", "Copy"), Action::copy, QKeySequence::Copy},
            {QCoreApplication::translate("EditMenu", "Paste"), Action::paste, QKeySequence::Paste},
            {QCoreApplication::translate("EditMenu", "Select All"), Action::selectAll, QKeySequence::SelectAll},
        }};
    // Assigned, not appended, so a second call still leaves one menu. Titles are translated during
    // the call; a translator installed later needs another install().
    installed = {edit};
}

QList<Menu> mainMenu() {
    return installed;
}

}
