#pragma once

#include <functional>

// The time and the zone's offset, behind one seam so that tests fix both.
namespace Clock {

double now();                   // seconds since 1970-01-01 UTC
double zoneOffset(double at);   // seconds east of GMT in the local zone at that moment

// Replaces both (an empty function keeps the system's); call with no arguments to restore.
void setForTesting(std::function<double()> now = {}, std::function<double(double)> offset = {});

}
