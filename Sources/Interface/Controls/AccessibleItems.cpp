#include "Interface/Controls/AccessibleItems.h"

#include <QQuickItem>

#include <private/qaccessiblequickitem_p.h>
#include <private/qquickaccessibleattached_p.h>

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

// The items Qt Quick itself would account for: those with an accessible account attached.
QAccessibleInterface* items(const QString& className, QObject* object) {
    if (className != QLatin1String("QQuickItem"))
        return nullptr;
    auto* item = qobject_cast<QQuickItem*>(object);
    if (!item || !QQuickAccessibleAttached::attachedProperties(item))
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
