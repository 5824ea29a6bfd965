#include "Simulation.h"

#include <mutex>

namespace Simulation {
namespace {

// Read from the index build's worker threads while tests may set it: guarded, not just set once.
std::mutex lock;
std::optional<QString> rootFolder;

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

}
