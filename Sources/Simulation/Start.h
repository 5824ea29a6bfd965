#pragma once

#include "Simulation/Failure.h"

#include <QString>

namespace Simulation {

// Builds the simulated world once: the popular sites, the everyday world, every browser's files
// in the user's own folder, where no other user can write (worldFolder); then switches the
// simulation on. A world another run made and still uses is shared instead of made again; a run making one
// is waited for. Gives the folder. Throws Failure when a list cannot be had, or WriteError when a
// file cannot be written, something else sits at the folder, or another run is still making the
// world after two minutes.
QString start();

}
