#include "SelfTest/Families.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QRectF>

namespace SelfTest {

namespace {

// The part of the item a person could see: its bounds cut by every clipping item above it and by
// the window.
QRectF visibleRect(const QQuickItem& item) {
    QRectF rect = item.mapRectToScene(QRectF(0, 0, item.width(), item.height()));
    for (const QQuickItem* above = item.parentItem(); above; above = above->parentItem())
        if (above->clip())
            rect &= above->mapRectToScene(QRectF(0, 0, above->width(), above->height()));
    if (const QQuickWindow* window = item.window())
        rect &= QRectF(0, 0, window->width(), window->height());
    return rect;
}

void walk(const QQuickItem& item, Knobs& knobs) {
    if (!item.inherits("QQuickSwitch")) {
        for (const QQuickItem* child : item.childItems())
            walk(*child, knobs);
        return;
    }
    // `isVisible` is false under a hidden parent too.
    if (!item.isVisible() || visibleRect(item).isEmpty())
        return;
    ++knobs.switches;
    // A switch that never says it drew its knob is taken as one that did not.
    if (!item.property("knobDrawn").toBool())
        ++knobs.knobless;
}

}

Knobs switchKnobs(const QQuickWindow& window) {
    Knobs knobs;
    if (const QQuickItem* content = window.contentItem())
        walk(*content, knobs);
    return knobs;
}

}
