/*
 * Computes how far the band's colours have slid at a given time and how long a picture may stand,
 * while AuroraClock supplies the window's refresh rate, the application's clock and the Reduce
 * Motion setting.
 */
#include "Interface/Setup/AuroraMotion.h"

#include "Platform/Clock.h"
#include "Platform/DisplayOptions.h"

#include <QScreen>

#include <algorithm>
#include <cmath>

double AuroraMotion::shift(double t, bool reduceMotion) {
    if (reduceMotion || !std::isfinite(t))
        return 0;
    // Exactly 0 at whole periods, never −0.
    return -width * (std::fmod(t, period) / period) + 0.0;
}

int AuroraMotion::frameInterval(double refreshRate) {
    if (!std::isfinite(refreshRate) || refreshRate <= 0)
        refreshRate = 60;
    const double refresh = 1000 / refreshRate;
    // With a width of 580 a step takes 1000 × 18 × 2 / 580, about 62.1 ms. That outlasts a 60 Hz
    // refresh of 16.7 ms, so the result is 63; at 10 Hz the refresh wins with 100.
    const double stepTime = 1000 * period * step / width;
    return int(std::ceil(std::max(refresh, stepTime)));
}

AuroraClock::AuroraClock(QObject* parent) : QObject(parent) {
    connect(&DisplayOptions::notifier(), &DisplayOptions::Notifier::changed, this, &AuroraClock::reduceMotionChanged);
}

bool AuroraClock::reduceMotion() const {
    return DisplayOptions::current().reduceMotion;
}

int AuroraClock::frameInterval(QWindow* window) const {
    // Without a window or screen the rate passed on is 0, which counts as unknown.
    const QScreen* screen = window ? window->screen() : nullptr;
    return AuroraMotion::frameInterval(screen ? screen->refreshRate() : 0);
}

double AuroraClock::now() const {
    return Clock::now();
}
