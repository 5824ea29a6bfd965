#pragma once

// The check every view's tests make: each control an assistive application can press has a name.

#include "Interface/Controls/A11y.h"

#include <QQuickWindow>
#include <QStringList>

// The actionable elements of a window without a name, as "unnamed ROLE at (x, y)", points from
// the window's top left.
inline QStringList unnamedControls(QQuickWindow& window) {
    QStringList problems;
    const QPoint origin = window.mapToGlobal(QPoint(0, 0));
    for (const A11y::Item& item : A11y::items(&window)) {
        if (A11y::actionable().contains(item.role) && item.name.isEmpty())
            problems.append(QStringLiteral("unnamed %1 at (%2, %3)")
                                .arg(item.role)
                                .arg(qRound(item.frame.x() - origin.x()))
                                .arg(qRound(item.frame.y() - origin.y())));
    }
    return problems;
}
