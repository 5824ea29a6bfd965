/*
 * Defines writeFirefox with an empty body: calling it changes nothing.
 */
#include "SimulationWriter.h"

namespace Simulation {

void writeFirefox(const Life&, const QString&, Rng&) {}

}
