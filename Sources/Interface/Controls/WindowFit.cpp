/*
 * Sets a window's frame while keeping its height locked, at once or step by step through an
 * animation that calls apply() for each interpolated frame, and lays out item trees on demand.
 */
#include "Interface/Controls/WindowFit.h"

#include <QEasingCurve>
#include <QQuickItem>
#include <QVariantAnimation>
#include <QWindow>

namespace WindowFit {

namespace {

// The largest size Qt lets a window have: no limit.
constexpr int noLimit = (1 << 24) - 1;

}

void apply(QWindow& window, QRect frame) {
    // The old limits come off first: a height pinned at 400 would hold back a frame of 500.
    window.setMinimumHeight(0);
    window.setMaximumHeight(noLimit);
    window.setGeometry(frame);
    window.setMinimumHeight(frame.height());
    window.setMaximumHeight(frame.height());
}

QVariantAnimation* animate(QWindow& window, QRect frame, double seconds) {
    auto* animation = new QVariantAnimation(&window);
    animation->setDuration(int(seconds * 1000));
    QEasingCurve easeOut(QEasingCurve::BezierSpline);
    easeOut.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    animation->setEasingCurve(easeOut);
    animation->setStartValue(window.geometry());
    animation->setEndValue(frame);
    // The window is the connection's context, so the captured reference is not used once the
    // window is gone.
    QObject::connect(animation, &QVariantAnimation::valueChanged, &window,
                     [&window](const QVariant& value) { apply(window, value.toRect()); });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    return animation;
}

void polishAll(QQuickItem* item) {
    for (QQuickItem* child : item->childItems())
        polishAll(child);
    item->ensurePolished();
}

}
