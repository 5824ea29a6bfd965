/*
 * Defines writeSafari with an empty body: calling it changes nothing.
 */
#include "SimulationWriter.h"

namespace Simulation {

void writeSafari(const World&, const QString&, double, Rng&) {}

}
