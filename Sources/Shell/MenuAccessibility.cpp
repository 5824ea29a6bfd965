/*
 * Adds visible top-level menus to the application's accessibility children by replacing Qt's
 * application node through a factory. The three overrides share one numbering, Qt's own children
 * first and the menus after them, and must agree on it.
 */
#include "Shell/MenuAccessibility.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QApplication>
#include <QMenu>

namespace {

// The menus on screen that no window holds: top-level widgets, which Qt opens as pop-ups.
QList<QObject*> openMenus() {
    // Gathered anew on each call, so nothing has to be updated when a menu opens or closes.
    QList<QObject*> open;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMenu*>(widget) && widget->isVisible())
            open.append(widget);
    }
    return open;
}

class ApplicationNode : public QAccessibleApplication {
public:
    int childCount() const override { return QAccessibleApplication::childCount() + int(openMenus().size()); }

    QAccessibleInterface* child(int index) const override {
        const int windows = QAccessibleApplication::childCount();
        if (index < windows)
            return QAccessibleApplication::child(index);
        const QList<QObject*> menus = openMenus();
        // With two windows, index 2 becomes menu 0. A menu may have closed since the caller
        // counted, so an index past the end gives null.
        index -= windows;
        return index < menus.size() ? QAccessible::queryAccessibleInterface(menus.at(index)) : nullptr;
    }

    int indexOfChild(const QAccessibleInterface* child) const override {
        const int window = QAccessibleApplication::indexOfChild(child);
        if (window >= 0 || !child)
            return window;
        // The inverse of child: menu 0 after two windows gives 2, and an unknown object gives -1.
        const qsizetype menu = openMenus().indexOf(child->object());
        return menu < 0 ? -1 : QAccessibleApplication::childCount() + int(menu);
    }
};

QAccessibleInterface* applicationNode(const QString& className, QObject* object) {
    // Asked once per class of the object, most derived first; the first answer is kept.
    if (object && object == QCoreApplication::instance() && className == object->metaObject()->className())
        return new ApplicationNode;
    return nullptr;
}

}

void MenuAccessibility::install() {
    static bool installed = false;
    // A second call would register the factory again.
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(applicationNode);
}
