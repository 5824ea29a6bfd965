#include "Shell/EditMenu.h"

namespace EditMenu {

namespace {
QList<Menu> installed;
}

void install() {
    const Menu edit{QStringLiteral("Edit"),
                    {
                        {QStringLiteral("Undo"), Action::undo, QKeySequence::Undo},
                        {QStringLiteral("Redo"), Action::redo, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)},
                        {},
                        {QStringLiteral("Cut"), Action::cut, QKeySequence::Cut},
                        {QStringLiteral("Copy"), Action::copy, QKeySequence::Copy},
                        {QStringLiteral("Paste"), Action::paste, QKeySequence::Paste},
                        {QStringLiteral("Select All"), Action::selectAll, QKeySequence::SelectAll},
                    }};
    installed = {edit};
}

QList<Menu> mainMenu() {
    return installed;
}

}
