#include "Links/Opener.h"

#include <gtest/gtest.h>

TEST(Opener, SimulatedOutcomeHook) {
    EXPECT_FALSE(Simulation::openOutcome());
    Simulation::setOpenOutcome([](const Profile&) { return Opener::Outcome(Opener::Failed{"the test said so"}); });
    auto browser = Browser::make("Chrome", "com.google.Chrome", "", Family::chromium, "/x");
    browser->setProfiles({{"Default", "A", "", "", "/x/Default", std::nullopt, std::nullopt}});
    EXPECT_EQ(Simulation::openOutcome()(*browser->profiles()[0]), Opener::Outcome(Opener::Failed{"the test said so"}));
    Simulation::setOpenOutcome({});
    EXPECT_FALSE(Simulation::openOutcome());
}
