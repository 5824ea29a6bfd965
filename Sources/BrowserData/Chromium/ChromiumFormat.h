#pragma once

#include "BrowserData/Facts.h"

#include <QtGlobal>

// Conventions shared by every file of a Chromium-family profile.
namespace ChromiumFormat {

// Chromium counts microseconds since 1601-01-01 UTC; a stored 0 means "no time" and stays 0.
inline double time(qint64 microseconds) {
    if (microseconds == 0)
        return 0;
    return double(microseconds) / 1e6 - 11644473600.0;
}

// How a page was reached, from the low 8 bits (the core) of a transition.
inline VisitKind kind(qint64 core) {
    switch (core) {
    case 1:   // typed
    case 5:   // generated from what was typed
        return VisitKind::typed;
    case 7:
        return VisitKind::form;
    case 0:
        return VisitKind::link;
    case 6:
        return VisitKind::outside;
    default:
        return VisitKind::other;
    }
}

}
