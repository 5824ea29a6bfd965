#pragma once

#include <QString>

// What the user's own picks taught, as the settings list shows it. The age text is shared: the
// panel's page rows word a page's age with it.
namespace LearnedList {

// How long before now a moment was, in whole days (truncated toward zero): "today" below one day
// (a moment in the future too), "yesterday" for one, then days up to 13, weeks up to 59 days and
// months after ("24 months ago" for 730 days; never years). Times come from browser files and
// stored picks: a day count that is not finite or does not fit 64 bits gives "long ago".
QString ago(double then, double now);

}
