#pragma once

#include "SimulationWorld.h"

#include <QByteArray>

#include <optional>
#include <vector>

namespace Simulation {

// The ranked sample of popular sites the everyday world draws from, from the cached (or freshly
// downloaded) top-site and block lists. Throws Failure naming the list that could not be had.
std::vector<PopularSite> popularSites();

// The bytes of a gzip stream, or nothing.
std::optional<QByteArray> gunzip(const QByteArray& data);

}
