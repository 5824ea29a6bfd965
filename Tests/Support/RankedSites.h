#pragma once

#include "Simulation/World.h"

#include <QString>

#include <initializer_list>
#include <vector>

// A popular-site list to draw a world from: the named sites first, then `plain` sites of no
// brand, s01.com, s02.com and on; each is reached at its www. host. Header-only, as only the
// simulation's tests link the simulation.
inline std::vector<Simulation::PopularSite> rankedSites(std::initializer_list<const char*> top, int plain) {
    std::vector<Simulation::PopularSite> sites;
    for (const char* site : top)
        sites.push_back({site, QStringLiteral("www.") + site});
    for (int i = 1; i <= plain; ++i) {
        const QString site = QStringLiteral("s%1.com").arg(i, 2, 10, QChar(u'0'));
        sites.push_back({site, QStringLiteral("www.") + site});
    }
    return sites;
}
