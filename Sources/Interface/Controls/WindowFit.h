#pragma once

#include <QRect>

class QQuickItem;
class QVariantAnimation;
class QWindow;

// What the settings and setup windows share to follow their content's height: the user cannot
// drag the height, and a new one comes at once or over a short ease-out. Main thread only.
namespace WindowFit {

// Gives the window the frame and pins its height to it.
void apply(QWindow& window, QRect frame);

// Moves the window's frame to `frame` over `seconds` with an ease-out curve, pinning the height
// at every step. The animation is started, belongs to the window and deletes itself when stopped.
QVariantAnimation* animate(QWindow& window, QRect frame, double seconds);

// Lays out an item that no window has polished: its children first, so that positioners see
// their children's sizes.
void polishAll(QQuickItem* item);

}
