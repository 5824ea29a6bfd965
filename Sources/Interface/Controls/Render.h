#pragma once

#include "Interface/Controls/Colours.h"

#include <QImage>

class QQuickWindow;

// Pictures of the views, for the snapshots, the self-test and the tests.
namespace Render {

// Shows the window when it is hidden, draws it under the appearance, waits until it is exposed
// and has drawn a frame (at most five seconds), and gives its image; a null image when it never
// drew. The appearance forced before the call is in force again after it. With QT_SCALE_FACTOR=2
// the image has twice the window's size. Main thread only.
QImage grab(QQuickWindow& window, const Appearance& appearance);

}
