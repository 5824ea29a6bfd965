/*
 * Draws the icons from SVG fragments held in a table. A name and stroke become a small SVG
 * document, which is rendered once into an alpha mask and cached; each request then scales a copy
 * of that mask and floods it with the wanted colour. IconProvider parses the image id and passes
 * its parts to this path. The cache has no lock and no limit, so it grows with each new pair of
 * name and stroke.
 */
#include "Interface/Controls/Icons.h"

#include <QHash>
#include <QLocale>
#include <QPainter>
#include <QSvgRenderer>

namespace Icon {

namespace {

// Masks are drawn at this many pixels per grid unit, then scaled to the size shown.
constexpr int scale = 4;
// Has to match the 24 by 24 viewBox written in svg, and the coordinates of the shapes in the
// table.
constexpr int grid = 24;

// Shapes inherit stroke, width, caps and fill from the root element that svg writes. An attribute
// on a shape overrides them: "more" sets its own stroke-width, so its dots stay the same size
// whatever stroke is asked for.
const QHash<QString, QString>& table() {
    static const QHash<QString, QString> paths = {
        {QStringLiteral("search"),
         QStringLiteral(R"(<path d="M10.5 4a6.5 6.5 0 1 0 0 13 6.5 6.5 0 0 0 0-13zM20 20l-4.8-4.8"/>)")},
        {QStringLiteral("clip"),
         QStringLiteral(
             R"(<rect x="6" y="4.5" width="12" height="16" rx="2"/><path d="M9 4.5V3.5h6v1M9.5 10h5M9.5 13.5h5M9.5 17h3"/>)")},
        {QStringLiteral("clock"), QStringLiteral(R"(<circle cx="12" cy="12" r="8.5"/><path d="M12 7.5V12l3 2"/>)")},
        {QStringLiteral("turn"), QStringLiteral(R"(<path d="M5 5v6a3 3 0 0 0 3 3h11M15 10l4 4-4 4"/>)")},
        {QStringLiteral("refresh"), QStringLiteral(R"(<path d="M19 12a7 7 0 1 1-2.05-4.95M19 4v4h-4"/>)")},
        {QStringLiteral("puzzle"),
         QStringLiteral(
             R"(<path d="M5 8.5h3.5V7a2 2 0 0 1 4 0v1.5H16v3.5h1.5a2 2 0 0 1 0 4H16v3.5H5V16h1.5a2 2 0 0 0 0-4H5z"/>)")},
        {QStringLiteral("globe"),
         QStringLiteral(
             R"(<circle cx="12" cy="12" r="8.5"/><path d="M3.5 12h17M12 3.5c2.4 2.4 3.5 5.3 3.5 8.5s-1.1 6.1-3.5 8.5c-2.4-2.4-3.5-5.3-3.5-8.5S9.6 5.9 12 3.5z"/>)")},
        {QStringLiteral("gear"),
         QStringLiteral(
             R"(<circle cx="12" cy="12" r="3"/><path d="M12 3.5v2.2M12 18.3v2.2M3.5 12h2.2M18.3 12h2.2M6 6l1.6 1.6M16.4 16.4L18 18M6 18l1.6-1.6M16.4 7.6L18 6"/>)")},
        {QStringLiteral("gear-settings"),
         QStringLiteral(
             R"(<circle cx="12" cy="12" r="3"/><path d="M12 2.8v2.4M12 18.8v2.4M21.2 12h-2.4M5.2 12H2.8M18.5 5.5l-1.7 1.7M7.2 16.8l-1.7 1.7M18.5 18.5l-1.7-1.7M7.2 7.2L5.5 5.5"/><circle cx="12" cy="12" r="6.5"/>)")},
        {QStringLiteral("hand"),
         QStringLiteral(
             R"(<path d="M8 12.5V6a1.5 1.5 0 0 1 3 0v5M11 11V4.5a1.5 1.5 0 0 1 3 0V11M14 11V6a1.5 1.5 0 0 1 3 0v7c0 4-2.5 7-6 7-2.5 0-4-1.2-5.3-3.3L4 13.4a1.4 1.4 0 0 1 2.3-1.6L8 13.5"/>)")},
        {QStringLiteral("slash"), QStringLiteral(R"(<circle cx="12" cy="12" r="8.5"/><path d="M6 6l12 12"/>)")},
        {QStringLiteral("x"), QStringLiteral(R"(<path d="M6 6l12 12M18 6L6 18"/>)")},
        {QStringLiteral("arrow"), QStringLiteral(R"(<path d="M5 12h14M13 6l6 6-6 6"/>)")},
        {QStringLiteral("check"), QStringLiteral(R"(<path d="M5 12.5l4.5 4.5L19 7.5"/>)")},
        {QStringLiteral("minus"), QStringLiteral(R"(<path d="M6 12h12"/>)")},
        {QStringLiteral("link"),
         QStringLiteral(
             R"(<path d="M10 14a4 4 0 0 0 5.7 0l3-3a4 4 0 0 0-5.7-5.7l-1 1M14 10a4 4 0 0 0-5.7 0l-3 3a4 4 0 0 0 5.7 5.7l1-1"/>)")},
        {QStringLiteral("key"),
         QStringLiteral(R"(<circle cx="8" cy="15.5" r="4"/><path d="M10.9 12.6L19.5 4M16 7.5l2.5 2.5M13.5 10l2 2"/>)")},
        {QStringLiteral("lock"),
         QStringLiteral(
             R"(<rect x="5" y="10.5" width="14" height="9.5" rx="2"/><path d="M8 10.5V8a4 4 0 0 1 8 0v2.5"/>)")},
        {QStringLiteral("hash"), QStringLiteral(R"(<path d="M9 4l-2 16M17 4l-2 16M4.5 9h16M3.5 15h16"/>)")},
        {QStringLiteral("shield"),
         QStringLiteral(
             R"(<path d="M12 3.5l7 2.8v5.2c0 4.3-3 7.6-7 9-4-1.4-7-4.7-7-9V6.3z"/><path d="M9 12l2.2 2.2L15.5 10"/>)")},
        {QStringLiteral("more"), QStringLiteral(R"(<path d="M6 12h.01M12 12h.01M18 12h.01" stroke-width="2.6"/>)")},
        {QStringLiteral("pause"), QStringLiteral(R"(<path d="M9 6v12M15 6v12"/>)")},
        {QStringLiteral("play"), QStringLiteral(R"(<path d="M8 5.5l11 6.5-11 6.5z"/>)")},
        {QStringLiteral("warn"), QStringLiteral(R"(<path d="M12 4l9 16H3z"/><path d="M12 10v4.5M12 17.2v.3"/>)")},
        {QStringLiteral("undo"),
         QStringLiteral(R"(<path d="M9 7L4.5 11.5 9 16"/><path d="M4.5 11.5H15a4.5 4.5 0 0 1 0 9h-3"/>)")},
        {QStringLiteral("spin-track"), QStringLiteral(R"(<circle cx="12" cy="12" r="9"/>)")},
        {QStringLiteral("spin-arc"), QStringLiteral(R"(<path d="M21 12a9 9 0 0 0-9-9"/>)")},
    };
    return paths;
}

// The same text serves the cache key and the SVG attribute. 2 becomes "2.0" and 1.5 stays "1.5";
// the tests for letters keep ".0" off exponents, "nan" and "inf".
QString strokeText(double stroke) {
    QString text = QString::number(stroke, 'g', QLocale::FloatingPointShortest);
    if (!text.contains(u'.') && !text.contains(u'e') && !text.contains(u'n') && !text.contains(u'i'))
        text += QStringLiteral(".0");
    return text;
}

QImage render(const QString& name, double stroke) {
    QImage mask(grid * scale, grid * scale, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined contents, so it must be cleared before drawing; this is also what
    // leaves the mask clear when nothing is drawn.
    mask.fill(Qt::transparent);
    QSvgRenderer renderer(svg(name, stroke));
    if (renderer.isValid()) {
        QPainter painter(&mask);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter);
    }
    // Set after painting, so that the painter works in the full 96 by 96 pixels while the finished
    // mask measures 24 by 24.
    mask.setDevicePixelRatio(scale);
    return mask;
}

}

QString paths(const QString& name) {
    return table().value(name);
}

QString key(const QString& name, double stroke) {
    return name + u'/' + strokeText(stroke);
}

// The black stroke is never seen: tinted uses only the alpha of what is drawn.
QByteArray svg(const QString& name, double stroke) {
    const QString width = strokeText(stroke);
    return (QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\" width=\"24\" "
                           "height=\"24\" fill=\"none\" stroke=\"black\" stroke-width=\"")
            + width + QStringLiteral("\" stroke-linecap=\"round\" stroke-linejoin=\"round\">") + paths(name)
            + QStringLiteral("</svg>"))
        .toUtf8();
}

QImage image(const QString& name, double stroke) {
    static QHash<QString, QImage> cache;
    const QString at = key(name, stroke);
    auto found = cache.constFind(at);
    // Unknown names are cached as well, each with a clear mask of its own.
    if (found == cache.constEnd())
        found = cache.insert(at, render(name, stroke));
    return *found;
}

QImage tinted(const QString& name, double stroke, const QColor& colour, QSize pixels) {
    const QImage mask = image(name, stroke);
    // A size counts as empty when either side is zero or less, so 32 by 0 also falls back to 24 by
    // 24.
    if (pixels.isEmpty())
        pixels = QSize(grid, grid);
    // The proportions follow the request: 48 by 24 stretches the icon to twice its width. Painting
    // on the result leaves the cached mask unchanged, since QImage copies its pixels on write.
    QImage result = mask.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Clears the mask's ratio of 4, so that the painter's coordinates and the result's size are
    // both in real pixels.
    result.setDevicePixelRatio(1);
    QPainter painter(&result);
    // SourceIn replaces the colour and multiplies its alpha by the mask's, so smooth edges stay
    // smooth and a half-transparent colour stays so.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(result.rect(), colour);
    return result;
}

}

IconProvider::IconProvider() : QQuickImageProvider(QQuickImageProvider::Image) {
}

// "check/2.0/FF8800" splits into name, stroke and colour. The "#" is added here because in a URL
// it would begin the fragment. An id with too few or too many parts, or with a stroke or colour
// that can't be read, gives a clear image of the requested size instead of a null one.
QImage IconProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize) {
    const QStringList parts = id.split(u'/');
    bool strokeRead = false;
    const double stroke = parts.value(1).toDouble(&strokeRead);
    const QColor colour = QColor::fromString(u'#' + parts.value(2));
    QImage result;
    if (parts.size() == 3 && strokeRead && colour.isValid())
        result = Icon::tinted(parts[0], stroke, colour, requestedSize);
    else
        result = Icon::tinted(QString(), 1, Qt::transparent, requestedSize);
    // Qt may pass no size to fill in.
    if (size)
        *size = result.size();
    return result;
}
