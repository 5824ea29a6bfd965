#pragma once

#include <array>

// How much and when a profile is used: its last visit, the decayed weight of all visits, and
// that weight by local hour of weekdays (row 0) and weekends (row 1).
struct Usage {
    struct Slot {
        int row = 0;    // 0 weekday, 1 Saturday or Sunday
        int hour = 0;   // local hour, 0 to 23
        bool operator==(const Slot&) const = default;
    };

    double last = 0;
    double total = 0;
    std::array<std::array<double, 24>, 2> hours{};

    // A time that may go into a slot: finite, and within any real calendar.
    static bool isUsableTime(double time);

    // The row and local hour of a time, at an offset of so many seconds east of GMT.
    static Slot slot(double time, double offset);

    // How well the profile fits a moment: its hour, half of each neighbouring hour, and a
    // fiftieth of its whole use.
    double fit(double at, double offset) const;
};
