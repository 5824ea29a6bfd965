#pragma once

#include <QColor>
#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

// The soft shadow a toast card casts: its rounded rectangle in a colour, blurred. Shader effects
// do nothing on the software renderer, so the blur is worked out here once per size and colour
// and drawn as an image. The item covers the card grown by `pad` on every side; the caller moves
// it by the shadow's offset.
class CardShadow : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY changed)
    Q_PROPERTY(qreal blur READ blur WRITE setBlur NOTIFY changed)
    Q_PROPERTY(int pad READ pad NOTIFY changed)

public:
    explicit CardShadow(QQuickItem* parent = nullptr);

    QColor color() const { return color_; }
    void setColor(const QColor& color);
    qreal radius() const { return radius_; }
    void setRadius(qreal radius);
    qreal blur() const { return blur_; }
    void setBlur(qreal blur);
    // The room the blur needs outside the card.
    int pad() const;

    void paint(QPainter* painter) override;

    // The shadow of a card of this size: the rounded rectangle filled with color and blurred,
    // on an image larger by pad on every side. Kept for the last few sizes and colours.
    static QImage image(QSize card, qreal radius, qreal blur, const QColor& color);

signals:
    void changed();

private:
    QColor color_ = Qt::black;
    qreal radius_ = 16;
    qreal blur_ = 13;
};
