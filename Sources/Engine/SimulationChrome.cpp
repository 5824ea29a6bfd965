/*
 * Defines writeChrome with an empty body: calling it changes nothing.
 */
#include "SimulationWriter.h"

namespace Simulation {

void writeChrome(const Life&, const QString&, Rng&) {}

}
