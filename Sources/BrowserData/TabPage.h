#pragma once

#include "BrowserData/Facts.h"

#include <QString>

// One page of an open or recently closed tab.
struct TabPage {
    double time = 0;   // seconds since 1970
    QString url;       // as the browser stored it
    QString title;     // "" when none
    VisitKind kind = VisitKind::other;
    bool exact = false;   // time is the page's own visit (not the whole tab's last use)

    bool operator==(const TabPage&) const = default;
};
