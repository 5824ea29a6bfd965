#include "Platform/DisplayOptions.h"

#include <mutex>

namespace DisplayOptions {
namespace {

std::mutex lock;
std::optional<Settings> replacement;

}

Settings current() {
    std::lock_guard guard(lock);
    return replacement.value_or(Settings{});
}

Notifier& notifier() {
    static Notifier instance;
    return instance;
}

void setForTesting(std::optional<Settings> settings) {
    {
        std::lock_guard guard(lock);
        replacement = settings;
    }
    emit notifier().changed();
}

}
