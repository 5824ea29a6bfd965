#include "BrowserData/SimulationSwitch.h"

#include <atomic>
#include <mutex>

namespace Simulation {
namespace {

// Read from the index build's worker threads while tests may set it: guarded, not just set once.
std::mutex lock;
std::optional<QString> rootFolder;
std::atomic<bool> keepOpen{false};
std::optional<OpenMap> openMap;

}

std::optional<QString> root() {
    std::lock_guard guard(lock);
    return rootFolder;
}

bool active() {
    return root().has_value();
}

void setRoot(std::optional<QString> folder) {
    std::lock_guard guard(lock);
    rootFolder = std::move(folder);
}

bool keepOpenProfiles() {
    return keepOpen.load();
}

void setKeepOpenProfiles(bool keep) {
    keepOpen.store(keep);
}

std::optional<OpenMap> openAtStart() {
    std::lock_guard guard(lock);
    return openMap;
}

void setOpenAtStart(std::optional<OpenMap> map) {
    std::lock_guard guard(lock);
    openMap = std::move(map);
}

}
