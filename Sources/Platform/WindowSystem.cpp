#include "Platform/WindowSystem.h"

#include <mutex>

namespace WindowSystem {
namespace {

std::mutex lock;
std::shared_ptr<System> replacement;

}

std::shared_ptr<System> current() {
    std::lock_guard guard(lock);
    if (replacement)
        return replacement;
    static const auto standIn = std::make_shared<System>();
    return standIn;
}

void setForTesting(std::shared_ptr<System> system) {
    std::lock_guard guard(lock);
    replacement = std::move(system);
}

}
