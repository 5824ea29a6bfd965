/*
 * Checks that the simulation is active just while a root is set and that the root reads back
 * unchanged.
 */
#include "BrowserData/SimulationSwitch.h"

#include <gtest/gtest.h>

TEST(Simulation, SwitchFollowsTheRoot) {
    EXPECT_FALSE(Simulation::active());
    Simulation::setRoot("/tmp/world");
    EXPECT_TRUE(Simulation::active());
    EXPECT_EQ(Simulation::root(), QString("/tmp/world"));
    Simulation::setRoot(std::nullopt);
    EXPECT_FALSE(Simulation::active());
}
