#pragma once

#include <QString>

// How old the browser data is, as the footer's More menu words it.
namespace FooterAge {

// The time from then to now in whole seconds, cut toward zero: "just now" below 5 (a moment in
// the future too), then "N s ago" up to 59, "N min ago" up to 59 minutes and "N h ago" after,
// without a larger unit. An age that is not a number reads "just now".
QString ago(double then, double now);

}
