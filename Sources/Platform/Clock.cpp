/*
 * Gives the time and the local zone's offset, each from an installed override if there is one and
 * from the system otherwise.
 */
#include "Platform/Clock.h"

#include <QDateTime>
#include <QTimeZone>

#include <cmath>
#include <mutex>

namespace Clock {
namespace {

std::mutex lock;
std::function<double()> nowOverride;
std::function<double(double)> offsetOverride;

// Copied out under the lock and called outside it, so an override may read the clock itself.
template <typename F>
F current(const F& slot) {
    std::lock_guard guard(lock);
    return slot;
}

}

double now() {
    if (const auto fixed = current(nowOverride))
        return fixed();
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

double zoneOffset(double at) {
    if (const auto fixed = current(offsetOverride))
        return fixed(at);
    // An infinite, NaN or huge time cannot be turned into 64-bit milliseconds, so the present
    // offset stands in; the limit 1e14 gives 1e17 ms, well below the 9.2e18 or so that qint64
    // holds.
    if (!std::isfinite(at) || std::fabs(at) > 1e14)
        at = now();
    const auto moment = QDateTime::fromMSecsSinceEpoch(qint64(at * 1000.0), QTimeZone::systemTimeZone());
    return double(moment.offsetFromUtc());
}

void setForTesting(std::function<double()> now, std::function<double(double)> offset) {
    std::lock_guard guard(lock);
    nowOverride = std::move(now);
    offsetOverride = std::move(offset);
}

}
