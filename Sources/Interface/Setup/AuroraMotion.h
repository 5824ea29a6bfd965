#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

// The setup band's slide: the colours move left by half the gradient's 1160 points over 18
// seconds, then start again; nothing moves while the system asks for less motion.
namespace AuroraMotion {

inline constexpr double width = 580;
inline constexpr double period = 18;

// The gradient's horizontal shift t seconds after the band started: −580 × ((t mod 18) / 18),
// the remainder taking the sign of t; 0 with reduceMotion and for a t that is not finite.
double shift(double t, bool reduceMotion);

}

// The same for the views (the QML singleton AuroraClock): the clock the band measures by and
// the system's Reduce Motion setting, following its changes.
class AuroraClock : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool reduceMotion READ reduceMotion NOTIFY reduceMotionChanged)
public:
    explicit AuroraClock(QObject* parent = nullptr);

    bool reduceMotion() const;
    // Seconds since 1970, from the application's clock.
    Q_INVOKABLE double now() const;
    Q_INVOKABLE double shift(double t, bool reduceMotion) const { return AuroraMotion::shift(t, reduceMotion); }

signals:
    void reduceMotionChanged();
};
