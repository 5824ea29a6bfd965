#include "Shell/PanelPlacement.h"

#include <QRectF>

namespace PanelPlacement {

namespace {
constexpr double belowButton = 6;
constexpr double downTheScreen = 0.22;
}

std::optional<QPoint> topLeft(const std::optional<QRect>& button, QPoint pointer, const QList<Screen>& screens,
                              QSize size) {
    if (button) {
        const QRectF rect(*button);
        return QPointF(rect.center().x() - size.width() / 2.0, rect.bottom() + belowButton).toPoint();
    }
    if (screens.isEmpty())
        return std::nullopt;
    const Screen* chosen = &screens.front();
    for (const Screen& screen : screens) {
        if (screen.frame.contains(pointer)) {
            chosen = &screen;
            break;
        }
    }
    const QRectF area(chosen->available);
    return QPointF(area.center().x() - size.width() / 2.0, area.top() + downTheScreen * area.height()).toPoint();
}

}
