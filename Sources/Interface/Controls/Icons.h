#pragma once

#include <QColor>
#include <QImage>
#include <QQuickImageProvider>
#include <QSize>
#include <QString>

// The stroke icons: a few SVG shapes each on a 24-unit grid, drawn with round caps and joins at
// the caller's stroke width. Each name and stroke is rendered once, with Qt SVG, into an alpha
// mask that is then tinted per colour (the software renderer has no shader effects to tint with).
//
// Main thread only.
namespace Icon {

// The SVG elements of a name; empty for a name outside the set.
QString paths(const QString& name);
// The cache key of a name and stroke: the name, "/", and the stroke's shortest round-trip
// decimal, ".0" added when whole ("check/2.0").
QString key(const QString& name, double stroke);
// The whole SVG document of a name and stroke.
QByteArray svg(const QString& name, double stroke);

// The icon's alpha mask, 24 × 24 device-independent pixels drawn at 4×, made once per key and
// kept for the life of the process. A name outside the set gives a clear mask.
QImage image(const QString& name, double stroke);
// The mask scaled to pixels and filled with colour where it is drawn.
QImage tinted(const QString& name, double stroke, const QColor& colour, QSize pixels);

}

// Serves "image://icon/NAME/STROKE/RRGGBB" (or AARRGGBB) at the size the Image asks for (24 × 24
// when it asks for none). Installed on every engine by QmlModule::prepare.
class IconProvider : public QQuickImageProvider {
public:
    IconProvider();
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;
};
