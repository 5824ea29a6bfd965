#pragma once

#include <QtGlobal>

#include <cmath>
#include <cstdint>
#include <limits>

// Browser files hold doubles that may be NaN or huge; a plain cast of such a value is undefined
// behaviour. Every number read from outside reaches an integer through this: truncated toward
// zero, NaN → 0, out of range → clamped.
inline qint64 toInt64(double value) {
    if (std::isnan(value))
        return 0;
    // 2^63 is exactly representable; every double below it converts without overflow.
    constexpr double limit = 9223372036854775808.0;
    if (value >= limit)
        return std::numeric_limits<qint64>::max();
    if (value < -limit)
        return std::numeric_limits<qint64>::min();
    return qint64(value);
}
