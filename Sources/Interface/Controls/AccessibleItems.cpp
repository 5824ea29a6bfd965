#include "Interface/Controls/AccessibleItems.h"

#include <QQuickItem>

#include <private/qaccessiblequickitem_p.h>
#include <private/qquickitem_p.h>

namespace {

class Item : public QAccessibleQuickItem {
public:
    using QAccessibleQuickItem::QAccessibleQuickItem;

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleQuickItem::state();
        if (!item()->isEnabled())
            state.disabled = true;
        return state;
    }
};

// The items Qt Quick itself would account for: those marked accessible. Qt
// asks the factories for each class of an object, most derived first, and Qt Quick answers only
// for its base class: answering for the most derived comes first, whatever the factories' order.
QAccessibleInterface* items(const QString& className, QObject* object) {
    if (!object || className != QLatin1String(object->metaObject()->className()))
        return nullptr;
    auto* item = qobject_cast<QQuickItem*>(object);
    if (!item || !QQuickItemPrivate::get(item)->isAccessible)
        return nullptr;
    return new Item(item);
}

}

void AccessibleItems::install() {
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(items);
}
