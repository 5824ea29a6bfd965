#include "Simulation/Start.h"

#include "BrowserData/SimulationSwitch.h"
#include "Simulation/PopularSites.h"
#include "Simulation/World.h"
#include "Simulation/Writer.h"

#include <QDir>

namespace Simulation {

QString start() {
    const QString folder = QDir::tempPath() + QStringLiteral("/Brevanto-simulation");
    // Only a world of ours is removed; anything else at the path ends the start here.
    removeWorldFolder(folder);
    const std::vector<PopularSite> sites = popularSites();
    const std::optional<World> world = World::everyday(sites);
    // The lists came, but too few of their sites are usable to fill the world.
    if (!world)
        throw Failure(QStringLiteral("enough popular sites"));
    makeWorldFolder(folder);
    write(*world, folder);
    setOpenAtStart(std::nullopt);
    setRoot(folder);
    return folder;
}

}
