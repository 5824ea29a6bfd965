#pragma once

#include <QString>

#include <optional>

// Dates as the user reads them: the user's locale and time zone, an abbreviated date and a
// short time ("Dec 16, 2026, 8:42 AM" in American English).
namespace Dates {

// A time in seconds since 1970; empty for a time that is not finite.
QString abbreviated(double seconds);

// The day of a time in the fixed form "d MMM yyyy" ("7 Mar 2026" in English); empty for a time
// that is not finite.
QString dayMonthYear(double seconds);

// Fixes the locale ("en_GB") and the zone ("UTC") for tests; nothing restores the user's.
void setForTesting(std::optional<QString> locale, std::optional<QString> zone);

}
