#include "Interface/Controls/AccessibleItems.h"

#include <QQuickItem>
#include <QQuickWindow>

#include <private/qaccessiblequickitem_p.h>
#include <private/qquickitem_p.h>

namespace {

// A list sets aside the rows it no longer shows (pooled for reuse, or not asked for again) by
// culling them: they are never drawn, yet Qt still counts them visible.
bool culled(const QQuickItem* item) {
    for (const QQuickItem* at = item; at; at = at->parentItem()) {
        if (QQuickItemPrivate::get(at)->culled)
            return true;
    }
    return false;
}

// Whether the item lies wholly outside what an ancestor clips to, or outside its window: a row
// scrolled out of its list. An item without an area is left to its parent.
bool outOfView(const QQuickItem* item) {
    const QRectF area = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    if (area.isEmpty())
        return false;
    for (const QQuickItem* at = item->parentItem(); at; at = at->parentItem()) {
        if (at->clip() && !area.intersects(at->mapRectToScene(at->clipRect())))
            return true;
    }
    const QQuickWindow* window = item->window();
    return window && !area.intersects(QRectF(0, 0, window->width(), window->height()));
}

class Item : public QAccessibleQuickItem {
public:
    using QAccessibleQuickItem::QAccessibleQuickItem;

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleQuickItem::state();
        if (!item()->isEnabled())
            state.disabled = true;
        if (!state.invisible && culled(item()))
            state.invisible = true;
        if (!state.invisible && outOfView(item()))
            state.offscreen = true;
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
