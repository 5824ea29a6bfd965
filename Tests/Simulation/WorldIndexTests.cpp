#include "BrowserData/Discovery.h"
#include "BrowserData/LoadFacts.h"
#include "BrowserData/SimulationSwitch.h"
#include "Platform/Clock.h"
#include "Ranking/Index.h"
#include "Simulation/PopularSites.h"
#include "Simulation/Start.h"
#include "Support/FixedClock.h"
#include "Support/SameIndex.h"
#include "Support/TestHome.h"

#include <gtest/gtest.h>

// The world's index comes out the same whether its profiles' tables are made on one thread or
// on many, and whether they are made while the profiles load or from facts loaded before:
// nothing in the build may depend on which profile finishes first.
TEST(WorldIndex, IsTheSameOnOneThreadAndOnMany) {
    TestHome home;
    const FixedClock clock(Clock::now(), 3600);
    const QByteArray savedTemp = qgetenv("TMPDIR");
    qputenv("TMPDIR", home.path().toUtf8());
    Simulation::installSeedLists(QStringLiteral(BREVANTO_SEEDS));
    Simulation::start();
    const std::vector<BrowserPtr> browsers = discoverBrowsers();
    std::vector<ProfilePtr> profiles;
    for (const BrowserPtr& browser : browsers) {
        for (const ProfilePtr& profile : browser->profiles())
            profiles.push_back(profile);
    }
    const double now = Clock::now();
    const QList<TakenBack> takenBack = {{profiles.front()->key(), "https://mail.google.com/", now - 3600}};
    const auto facts = loadAllFacts(profiles, true);
    const Index loaded(browsers, true, takenBack);
    Simulation::setRoot(std::nullopt);
    qputenv("TMPDIR", savedTemp);

    const Index one(browsers, facts, now, false, true, takenBack, 1);
    const Index many(browsers, facts, now, false, true, takenBack, 4);
    ASSERT_GE(profiles.size(), 5u);
    ASSERT_FALSE(one.arrivals().isEmpty());
    ASSERT_FALSE(one.pageIndex()->pages().empty());
    expectSameIndex(one, many);
    expectSameIndex(one, loaded);
}
