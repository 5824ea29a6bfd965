#include "Ranking/Usage.h"

#include <cmath>

bool Usage::isUsableTime(double time) {
    // About 30,000 years either side of 1970: far beyond any browser's clock, far within 64 bits.
    return std::isfinite(time) && std::fabs(time) < 1e12;
}

Usage::Slot Usage::slot(double time, double offset) {
    const double local = time + offset;
    if (!isUsableTime(local))
        return {};
    const auto positive = [](long long value, long long modulus) {
        const long long remainder = value % modulus;
        return remainder < 0 ? remainder + modulus : remainder;
    };
    const int hour = int(positive(static_cast<long long>(std::floor(local / 3600)), 24));
    // 1 January 1970 was a Thursday: with 4 added, 0 is Sunday and 6 Saturday.
    const long long weekday = positive(static_cast<long long>(std::floor(local / 86400)) + 4, 7);
    return {weekday == 0 || weekday == 6 ? 1 : 0, hour};
}

double Usage::fit(double at, double offset) const {
    const Slot moment = slot(at, offset);
    const auto& row = hours[std::size_t(moment.row)];
    return row[std::size_t(moment.hour)] + 0.5 * row[std::size_t((moment.hour + 23) % 24)]
        + 0.5 * row[std::size_t((moment.hour + 1) % 24)] + 0.02 * total;
}
