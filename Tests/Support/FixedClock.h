#pragma once

#include "Platform/Clock.h"

// Fixes the time and the zone's offset (seconds east of GMT) while it lives; the system's clock
// is back once it is gone, whichever way the test ends.
class FixedClock {
public:
    explicit FixedClock(double now, double zoneOffset = 0) {
        Clock::setForTesting([now] { return now; }, [zoneOffset](double) { return zoneOffset; });
    }
    ~FixedClock() { Clock::setForTesting(); }

    FixedClock(const FixedClock&) = delete;
    FixedClock& operator=(const FixedClock&) = delete;
};
