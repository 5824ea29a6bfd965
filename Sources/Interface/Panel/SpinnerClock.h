#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

// The loading spinner's turn: one per second, in step with the clock, so that every spinner on
// screen points the same way.
namespace SpinnerClock {

// The arc's angle in degrees, clockwise from its rest position, at a time in seconds: the
// fractional second × 360 (the same for any epoch that starts on a whole second).
double angle(double now);

}

// The same for the views, read from the clock: the QML singleton SpinnerClock.
class SpinnerClockObject : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(SpinnerClock)
    QML_SINGLETON
public:
    explicit SpinnerClockObject(QObject* parent = nullptr) : QObject(parent) {}

    Q_INVOKABLE double angle() const;
};
