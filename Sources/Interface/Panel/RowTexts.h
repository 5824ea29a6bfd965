#pragma once

#include "Ranking/PageIndex.h"
#include "Store/Choice.h"

#include <QString>

#include <limits>

// The texts of the search results' rows, worked out once per row so that the views only show
// them.
namespace RowTexts {

// A choice's reasons as one phrase: reasons about cookies left out, the first max kept, a reason
// of at most 18 characters kept on one line (no-break spaces), joined with " · ", its first
// character upper-cased; empty without reasons.
QString reasonLine(const Choice& choice, qsizetype max = std::numeric_limits<qsizetype>::max());

// The address a profile result opens, without its leading scheme ("https://", else "http://"):
// a scheme further along, in a query, stays.
QString address(const QString& url);

// The line under a visited page's title: profile, browser, the age of the last visit ("bookmark"
// for a page never visited), the host without "www.", then "N pages" when several addresses were
// folded into it and "bookmarked" for a visited bookmark, joined with " · ".
QString pageDetail(const Page& page, double now);

}
