#include "Platform/Activation.h"

#include <mutex>

namespace Activation {
namespace {

std::mutex lock;
std::optional<App> front;

}

std::optional<App> frontmost() {
    std::lock_guard guard(lock);
    return front;
}

Notifier& notifier() {
    static Notifier instance;
    return instance;
}

void setFrontmostForTesting(std::optional<App> app, bool announce) {
    {
        std::lock_guard guard(lock);
        front = app;
    }
    if (announce)
        emit notifier().activated(app);
}

}
