#pragma once

#include "Simulation/Failure.h"

#include <QString>

namespace Simulation {

// Builds the simulated world once: the popular sites, the everyday world, every browser's files
// in a private folder of the temporary directory; then switches the simulation on. Gives the
// folder. Throws Failure when a list cannot be had, or WriteError when a file cannot be written.
QString start();

}
