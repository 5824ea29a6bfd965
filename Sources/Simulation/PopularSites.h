#pragma once

#include "Simulation/Failure.h"
#include "Simulation/World.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace Simulation {

// The ranked sample of popular sites the everyday world draws from, from the cached (or freshly
// downloaded) top-site and block lists. Throws Failure naming the list that could not be had.
std::vector<PopularSite> popularSites();

// The bytes of a gzip stream, or nothing.
std::optional<QByteArray> gunzip(const QByteArray& data);

// Copies the offline seed copies of those lists from seedFolder into the cache folder, under the
// names popularSites() asks for today, dated now; a file already there is kept.
void installSeedLists(const QString& seedFolder);

}
