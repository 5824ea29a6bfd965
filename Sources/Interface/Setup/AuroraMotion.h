#pragma once

#include "Interface/Setup/SetupGeometry.h"

#include <QObject>
#include <QWindow>
#include <QtQml/qqmlregistration.h>

// The setup band's slide: the colours move left by half the gradient's width (twice the band's)
// over 18 seconds, then start again; nothing moves while the system asks for less motion.
namespace AuroraMotion {

// The band's width, the setup window's.
inline constexpr double width = SetupGeometry::width;
inline constexpr double period = 18;

// The gradient's horizontal shift t seconds after the band started: −width × ((t mod 18) / 18),
// the remainder taking the sign of t; 0 with reduceMotion and for a t that is not finite.
double shift(double t, bool reduceMotion);

// How far the slide moves between two pictures, in points: drawing costs a core's share for each
// picture under software rendering, and the slide is slow enough that steps this size read as a
// glide.
inline constexpr double step = 2;

// Milliseconds between two pictures for a display refreshing refreshRate times a second (0 or
// less: unknown, taken as 60): the longer of one refresh and the time the slide takes for a step.
int frameInterval(double refreshRate);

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
    // Milliseconds between two pictures of the slide in a window: never shorter than the window's
    // screen refreshes, nor than the slide takes to move one step (AuroraMotion::frameInterval).
    Q_INVOKABLE int frameInterval(QWindow* window) const;

signals:
    void reduceMotionChanged();
};
