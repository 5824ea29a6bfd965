#pragma once

// The checks every view's tests make: each control an assistive application can press has a
// name, and is reported enabled or disabled as it is drawn.

#include "Interface/Controls/A11y.h"

#include <QAccessibleInterface>
#include <QQuickItem>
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

// The actionable elements of a window whose state assistive applications are told otherwise than
// the item stands (a disabled item, or one inside a disabled row, is drawn disabled), as
// "ROLE “NAME” reported enabled" or "… reported disabled". Read from the element's own state,
// as Qt's bridge hands it on, not from the walk's, which also reads the item.
inline QStringList misreportedControls(QQuickWindow& window) {
    QStringList problems;
    for (const A11y::Item& item : A11y::items(&window)) {
        if (!A11y::actionable().contains(item.role) || !item.object)
            continue;
        const auto* quick = qobject_cast<const QQuickItem*>(item.object->object());
        if (!quick)
            continue;
        const bool reportedEnabled = !item.object->state().disabled;
        if (reportedEnabled != quick->isEnabled())
            problems.append(QStringLiteral("%1 “%2” reported %3")
                                .arg(item.role, item.name,
                                     reportedEnabled ? QStringLiteral("enabled") : QStringLiteral("disabled")));
    }
    return problems;
}

// The names that more than one actionable element of a window shares, each once, in walk order:
// a screen-reader user hears them alike and cannot tell which is which.
inline QStringList sharedNames(QQuickWindow& window) {
    QStringList seen;
    QStringList shared;
    for (const A11y::Item& item : A11y::items(&window)) {
        if (!A11y::actionable().contains(item.role) || item.name.isEmpty())
            continue;
        if (seen.contains(item.name) && !shared.contains(item.name))
            shared.append(item.name);
        seen.append(item.name);
    }
    return shared;
}
