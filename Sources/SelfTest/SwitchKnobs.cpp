#include "SelfTest/Families.h"

#include <QColor>
#include <QImage>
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

// Whether the picture shows a knob (a light round spot on a darker track) at the end of the
// switch's track its state puts it: right when on, left when off. The track is the switch's
// indicator; the knob is as wide as the track is high.
bool knobShown(const QQuickItem& control, const QImage& picture) {
    const auto* track = qvariant_cast<QQuickItem*>(control.property("indicator"));
    if (!track || track->width() <= 0 || track->height() <= 0)
        return false;
    const double half = track->height() / 2;
    const double on = track->width() - half;
    const bool checked = control.property("checked").toBool();
    const auto pixel = [&](double x) {
        const QPointF at = track->mapToScene(QPointF(x, half)) * picture.devicePixelRatio();
        return QColor(
            picture.pixel(qBound(0, int(at.x()), picture.width() - 1), qBound(0, int(at.y()), picture.height() - 1)));
    };
    const QColor knob = pixel(checked ? on : half);
    const QColor other = pixel(checked ? half : on);
    return knob.lightness() > 200 && knob.lightness() - other.lightness() > 24;
}

void walk(const QQuickItem& item, const QImage& picture, Knobs& knobs) {
    if (!item.inherits("QQuickSwitch")) {
        for (const QQuickItem* child : item.childItems())
            walk(*child, picture, knobs);
        return;
    }
    // `isVisible` is false under a hidden parent too.
    if (!item.isVisible() || visibleRect(item).isEmpty())
        return;
    ++knobs.switches;
    if (picture.isNull() || !knobShown(item, picture))
        ++knobs.knobless;
}

}

Knobs switchKnobs(QQuickWindow& window) {
    Knobs knobs;
    // The window as it is drawn now, not what the switches say of themselves.
    const QImage picture = window.grabWindow();
    if (const QQuickItem* content = window.contentItem())
        walk(*content, picture, knobs);
    return knobs;
}

}
