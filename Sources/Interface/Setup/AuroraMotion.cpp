#include "Interface/Setup/AuroraMotion.h"

#include "Platform/Clock.h"
#include "Platform/DisplayOptions.h"

#include <cmath>

double AuroraMotion::shift(double t, bool reduceMotion) {
    if (reduceMotion || !std::isfinite(t))
        return 0;
    // Exactly 0 at whole periods, never −0.
    return -width * (std::fmod(t, period) / period) + 0.0;
}

AuroraClock::AuroraClock(QObject* parent) : QObject(parent) {
    connect(&DisplayOptions::notifier(), &DisplayOptions::Notifier::changed, this, &AuroraClock::reduceMotionChanged);
}

bool AuroraClock::reduceMotion() const {
    return DisplayOptions::current().reduceMotion;
}

double AuroraClock::now() const {
    return Clock::now();
}
