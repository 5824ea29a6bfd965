#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>

// Where the panel opens, in Qt's global coordinates (y grows downwards).
namespace PanelPlacement {

struct Screen {
    QRect frame;       // the whole screen
    QRect available;   // without the panels and docks of the desktop
};

// The panel's top-left point for a panel of this size. Below a button (the menu-bar icon's
// rectangle): centred on it, 6 below its bottom edge, on the screen whose frame holds the
// button's centre. Otherwise on the first screen whose frame holds the pointer, else on the first
// screen (Qt lists the primary one first): centred on its available area, its top 22 % of the
// available height below the available top. Either way the whole panel is then moved into that
// screen's available area (its top left first where the panel is larger), so that a tray icon at a
// screen's edge or corner never puts part of it off screen. Nothing when there is no screen: below
// a button the point as it falls, else the panel stays where it is.
std::optional<QPoint> topLeft(const std::optional<QRect>& button, QPoint pointer, const QList<Screen>& screens,
                              QSize size);

}
