/*
 * Checks that setting a root folder is what turns the simulation on and clearing it turns it off,
 * that a test can install and remove the hook deciding how an open ends, and how a failed fetch
 * words itself.
 */
#include "Simulation.h"

#include <gtest/gtest.h>

TEST(Simulation, SwitchAndHooks) {
    EXPECT_FALSE(Simulation::active());
    Simulation::setRoot("/tmp/world");
    EXPECT_TRUE(Simulation::active());
    EXPECT_EQ(Simulation::root(), QString("/tmp/world"));
    Simulation::setRoot(std::nullopt);
    EXPECT_FALSE(Simulation::active());

    EXPECT_FALSE(Simulation::openOutcome());
    Simulation::setOpenOutcome([](const Profile&) { return Opener::Outcome(Opener::Failed{"the test said so"}); });
    auto browser = Browser::make("Chrome", "com.google.Chrome", "", Family::chromium, "/x");
    browser->setProfiles({{"Default", "A", "", "", "/x/Default", std::nullopt, std::nullopt}});
    EXPECT_EQ(Simulation::openOutcome()(*browser->profiles()[0]), Opener::Outcome(Opener::Failed{"the test said so"}));
    // An empty function converts to false, so the hook reads as absent again. Hook and root
    // outlive a single call, so the test clears both before it ends.
    Simulation::setOpenOutcome({});
    EXPECT_FALSE(Simulation::openOutcome());
}

TEST(Simulation, OfflineFailureSaysWhatItCouldNotFetch) {
    const Simulation::Failure failure("the top-site list");
    EXPECT_EQ(failure.description(), "Couldn't fetch the top-site list; the simulator needs the internet once a week.");
    EXPECT_STREQ(failure.what(), "Couldn't fetch the top-site list; the simulator needs the internet once a week.");
}
