/*
 * Draws a blurred rounded rectangle in a colour, entirely on the CPU. `paint` takes the padding
 * off the item's size to get the card and asks `image` for the shadow; on a cache miss that builds
 * an alpha mask with `blurredMask` and colours it. Padding and blur strength both come from
 * `deviation`, so the image and the item agree on their size. A change of property leads to a
 * repaint through `changed`.
 */
#include "Interface/Toast/CardShadow.h"

#include <QCache>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The blur radius is taken as twice the Gaussian's deviation; three box passes approximate it.
double deviation(qreal blur) {
    return std::max<qreal>(0, blur) / 2;
}

int padFor(qreal blur) {
    return int(std::ceil(3 * deviation(blur)));
}

// One box pass of the given half-width along a line of count values, stride apart.
void boxPass(uchar* line, int count, int stride, int half, std::vector<int>& scratch) {
    if (half <= 0 || count <= 0)
        return;
    // Results gather in scratch because the running sum still needs the unblurred values behind
    // it.
    scratch.assign(size_t(count), 0);
    const int width = 2 * half + 1;
    int sum = 0;
    const auto at = [&](int i) { return i < 0 || i >= count ? 0 : int(line[i * stride]); };
    for (int i = -half; i <= half; ++i)
        sum += at(i);
    for (int i = 0; i < count; ++i) {
        scratch[size_t(i)] = sum / width;
        // Slides the window one pixel on: the next value enters and the leftmost leaves, so the
        // cost does not grow with the width.
        sum += at(i + half + 1) - at(i - half);
    }
    for (int i = 0; i < count; ++i)
        line[i * stride] = uchar(scratch[size_t(i)]);
}

QImage blurredMask(QSize card, qreal radius, qreal blur) {
    const int pad = padFor(blur);
    QImage mask(card + QSize(2 * pad, 2 * pad), QImage::Format_Alpha8);
    mask.fill(0);
    {
        QPainter painter(&mask);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        painter.drawRoundedRect(QRectF(pad, pad, card.width(), card.height()), radius, radius);
    }
    // Three boxes of this width have the Gaussian's variance.
    const double sigma = deviation(blur);
    // Three boxes of width w have a variance of (w² - 1) / 4, so w is the root of 4σ² + 1. A
    // deviation of 6.5 gives about 13.04, thus a half-width of 6; three passes then reach 18
    // pixels, within the padding of 20.
    const int half = int(std::lround((std::sqrt(4 * sigma * sigma + 1) - 1) / 2));
    std::vector<int> scratch;
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < mask.height(); ++y)
            boxPass(mask.scanLine(y), mask.width(), 1, half, scratch);
        // Columns step by bytesPerLine, not by width, since QImage pads its lines.
        for (int x = 0; x < mask.width(); ++x)
            boxPass(mask.bits() + x, mask.height(), int(mask.bytesPerLine()), half, scratch);
    }
    return mask;
}

}

CardShadow::CardShadow(QQuickItem* parent) : QQuickPaintedItem(parent) {
    connect(this, &CardShadow::changed, this, [this] { update(); });
}

void CardShadow::setColor(const QColor& color) {
    if (color == color_)
        return;
    color_ = color;
    emit changed();
}

void CardShadow::setRadius(qreal radius) {
    if (qFuzzyCompare(radius, radius_))
        return;
    radius_ = radius;
    emit changed();
}

void CardShadow::setBlur(qreal blur) {
    if (qFuzzyCompare(blur, blur_))
        return;
    blur_ = blur;
    emit changed();
}

int CardShadow::pad() const {
    return padFor(blur_);
}

QImage CardShadow::image(QSize card, qreal radius, qreal blur, const QColor& color) {
    if (card.isEmpty())
        return {};
    static QCache<QString, QImage> cache(8);
    // Everything that affects the pixels must be in the key, or a card would get another's shadow.
    const QString key = QStringLiteral("%1x%2/%3/%4/%5")
                            .arg(card.width())
                            .arg(card.height())
                            .arg(radius)
                            .arg(blur)
                            .arg(color.rgba(), 8, 16, QLatin1Char('0'));
    if (const QImage* kept = cache.object(key))
        return *kept;
    const QImage mask = blurredMask(card, radius, blur);
    auto* shadow = new QImage(mask.size(), QImage::Format_ARGB32_Premultiplied);
    shadow->fill(color);
    {
        QPainter painter(shadow);
        // DestinationIn keeps the flat colour but scales it by the mask's alpha, so a translucent
        // colour stays proportionally lighter.
        painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        painter.drawImage(0, 0, mask);
    }
    // Copied before the insert, because the cache owns the pointer from then on and may delete it.
    // The copy shares its pixels.
    const QImage result = *shadow;
    cache.insert(key, shadow);
    return result;
}

void CardShadow::paint(QPainter* painter) {
    const int room = pad();
    // An item no larger than its padding leaves an empty card, for which image returns a null
    // image and nothing is drawn.
    const QSize card(int(width()) - 2 * room, int(height()) - 2 * room);
    const QImage shadow = image(card, radius_, blur_, color_);
    if (!shadow.isNull())
        painter->drawImage(0, 0, shadow);
}
