#include "Simulation/Start.h"

#include "Base/Paths.h"
#include "BrowserData/SimulationSwitch.h"
#include "Simulation/PopularSites.h"
#include "Simulation/World.h"
#include "Simulation/WorldFolder.h"
#include "Simulation/Writer.h"

namespace Simulation {
namespace {

// How long a start waits for another run that is making the world: longer than a making takes,
// downloads of the lists included.
constexpr double waitForAnotherRun = 120;

void make(const QString& folder) {
    const std::vector<PopularSite> sites = popularSites();
    const std::optional<World> world = World::everyday(sites);
    // The lists came, but too few of their sites are usable to fill the world.
    if (!world)
        throw Failure(QStringLiteral("enough popular sites"));
    write(*world, folder);
    worldWritten();
}

}

QString start() {
    const QString folder = worldFolder();
    if (claimWorld(folder, waitForAnotherRun) == Claim::make) {
        try {
            make(folder);
        } catch (...) {
            // What was written stays until the next start; another run may make the world now.
            releaseWorld();
            throw;
        }
    }
    setOpenAtStart(std::nullopt);
    setRoot(folder);
    // The made-up world's settings live with it, never among the user's own.
    Paths::setPreferencesFolder(folder + QStringLiteral("/Library/Preferences"));
    return folder;
}

}
