#pragma once

#include <QIcon>
#include <QString>

// The menu-bar icon: a dot above a thick ring, a rounded bar running from the ring to the right.
namespace MenuBarIcon {

// What the icon says to assistive technology.
inline const QString description = QStringLiteral("Brevanto");

// The icon as a template: a 19 × 16 pixel representation for scale 1 and a 37 × 32 one for scale
// 2 (18.5 × 16 at that scale), the shape in the alpha channel and every colour channel 0. Made on
// first use; the same object on every call.
const QIcon& image();

// The icon as the tray shows it: a tray cannot colour a template itself, so the shape is filled
// with the palette's window-text colour where the palette is as dark as the appearance the
// windows follow (dark), else with white in dark and black in light; at half its alpha while
// routing is off.
QIcon drawn(bool routingOff, bool dark);

}
