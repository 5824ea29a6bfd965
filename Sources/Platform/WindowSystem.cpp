/*
 * Gives out the system set by setForTesting(), or else one shared System with the base class's
 * answers.
 */
#include "Platform/WindowSystem.h"

#include "Platform/Replacement.h"

namespace WindowSystem {
namespace {

Replacement<System> replacement;

}

std::shared_ptr<System> current() {
    if (auto system = replacement.get())
        return system;
    static const auto standIn = std::make_shared<System>();
    return standIn;
}

void setForTesting(std::shared_ptr<System> system) {
    replacement.set(std::move(system));
}

}
