#include "Shell/PanelPlacement.h"

#include <QRectF>

#include <algorithm>

namespace PanelPlacement {

namespace {

constexpr double belowButton = 6;
constexpr double downTheScreen = 0.22;

// The first screen whose frame holds the point, else the first (the primary); none without screens.
const Screen* screenAt(QPoint point, const QList<Screen>& screens) {
    if (screens.isEmpty())
        return nullptr;
    for (const Screen& screen : screens) {
        if (screen.frame.contains(point))
            return &screen;
    }
    return &screens.front();
}

// The point moved so that a rectangle of this size starting there lies inside the area; where it
// is larger than the area, its top left edge stays inside.
QPoint within(QPointF point, QSize size, const QRect& area) {
    const double x =
        std::max(double(area.left()), std::min(point.x(), double(area.left() + area.width() - size.width())));
    const double y =
        std::max(double(area.top()), std::min(point.y(), double(area.top() + area.height() - size.height())));
    return QPointF(x, y).toPoint();
}

}

std::optional<QPoint> topLeft(const std::optional<QRect>& button, QPoint pointer, const QList<Screen>& screens,
                              QSize size) {
    if (button) {
        const QRectF rect(*button);
        const QPointF below(rect.center().x() - size.width() / 2.0, rect.bottom() + belowButton);
        if (const Screen* screen = screenAt(button->center(), screens))
            return within(below, size, screen->available);
        return below.toPoint();
    }
    const Screen* chosen = screenAt(pointer, screens);
    if (!chosen)
        return std::nullopt;
    const QRectF area(chosen->available);
    return within(QPointF(area.center().x() - size.width() / 2.0, area.top() + downTheScreen * area.height()), size,
                  chosen->available);
}

}
