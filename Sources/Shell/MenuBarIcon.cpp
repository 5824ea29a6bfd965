#include "Shell/MenuBarIcon.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QPixmap>

namespace MenuBarIcon {

namespace {

// PNG images, RGBA with colour channels 0, for scale 1 (19 × 16 pixels) and 2 (37 × 32 pixels).
struct Representation {
    const char* png;
    qreal scale;
};
const Representation representations[] = {
    {"iVBORw0KGgoAAAANSUhEUgAAABMAAAAQCAYAAAD0xERiAAAAhUlEQVR42mNgoAHQAOLDQPwfSmtQYhjMoP9IBpIN/mPBg8NlVA0z"
     "ELAB4u1A/B2Kt0PFSAYhQPwbS7j9hsoRDQSA+D1U82cgngzFn6Fi77GEKXr4woMlAUnCB8kSHyRxkOEsWBwCEqtAjrAGPMkBJt6A"
     "x2ccyHqp6jKqhhlVY5Pq6YwqAADnlVlf/w049gAAAABJRU5ErkJggg==",
     1},
    {"iVBORw0KGgoAAAANSUhEUgAAACUAAAAgCAYAAACVU7GwAAAA5UlEQVR42u1WsRGEIBA0JKCUL+FLsBg7sQhLIaCEDyjDgMCAv+B+"
     "hvm/81EH3ICd2QQ9Z12OPYah4zxGoiNGpuO12zATk8L5LofSHzZ3zBWIcq1FxQJRsYtC3T7IRoeMBNjw/Ba3EEPmVuC15iIfRF/Q"
     "X57frY4ncS0Q9OHKNVUdOiIoF1bNMX9CUL6V+QEprds9SFpGvfiZYY68lirwJ3IWRZAVfsAqwjbipNRosFyzSeEcDqa35Gy40DqT"
     "NMYkO83OR4xScxZWGviQoiC3D7LRISMBMjxhxwzkQIa9usBe8jokvAHr2WWSjwdU5QAAAABJRU5ErkJggg==",
     2},
};

QPixmap decoded(const Representation& representation) {
    QPixmap pixmap = QPixmap::fromImage(
        QImage::fromData(QByteArray::fromBase64(representation.png), "PNG").convertToFormat(QImage::Format_ARGB32));
    pixmap.setDevicePixelRatio(representation.scale);
    return pixmap;
}

// The representation filled with colour where the shape is.
QPixmap filled(const QPixmap& shape, const QColor& colour) {
    QImage image = shape.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), colour);
    painter.end();
    QPixmap pixmap = QPixmap::fromImage(image);
    pixmap.setDevicePixelRatio(shape.devicePixelRatio());
    return pixmap;
}

}

const QIcon& image() {
    // Never destroyed: it may outlive the application object, which pixmaps need.
    static const QIcon* const icon = [] {
        auto* made = new QIcon;
        for (const Representation& representation : representations)
            made->addPixmap(decoded(representation));
        made->setIsMask(true);
        return made;
    }();
    return *icon;
}

QIcon drawn(bool routingOff, bool dark) {
    QColor colour = QGuiApplication::palette().color(QPalette::WindowText);
    // Light text goes with a dark appearance: a palette that does not follow the desktop's style
    // would leave a black shape on a dark panel.
    if ((colour.lightnessF() > 0.5) != dark)
        colour = dark ? QColor(Qt::white) : QColor(Qt::black);
    if (routingOff)
        colour.setAlphaF(colour.alphaF() / 2);
    QIcon icon;
    for (const Representation& representation : representations)
        icon.addPixmap(filled(decoded(representation), colour));
    return icon;
}

}
