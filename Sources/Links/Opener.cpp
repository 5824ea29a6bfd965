#include "Links/Opener.h"

#include <mutex>

namespace Simulation {
namespace {

// Set by the self-test and the bridge harness on the main thread, read where the opener runs.
std::mutex lock;
OpenOutcome outcomeHook;

}

OpenOutcome openOutcome() {
    std::lock_guard guard(lock);
    return outcomeHook;
}

void setOpenOutcome(OpenOutcome hook) {
    std::lock_guard guard(lock);
    outcomeHook = std::move(hook);
}

}
