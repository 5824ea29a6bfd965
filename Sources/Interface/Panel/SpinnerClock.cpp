/*
 * Maps the clock's fractional second to degrees: 12.25 s gives 90.
 */
#include "Interface/Panel/SpinnerClock.h"

#include "Platform/Clock.h"

#include <cmath>

namespace SpinnerClock {

double angle(double now) {
    return std::fmod(now, 1.0) * 360.0;
}

}

double SpinnerClockObject::angle() const {
    return SpinnerClock::angle(Clock::now());
}
