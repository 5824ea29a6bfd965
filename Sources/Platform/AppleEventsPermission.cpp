/*
 * Answers targetNotRunning for each target unless a replacement function is set.
 */
#include "Platform/AppleEventsPermission.h"

#include <mutex>

namespace AppleEventsPermission {
namespace {

std::mutex lock;
std::function<int(const QString&, bool)> replacement;

}

int determine(const QString& bundleID, bool askUser) {
    std::function<int(const QString&, bool)> answer;
    {
        std::lock_guard guard(lock);
        // Copied under the mutex and called after its release, so the replacement may itself call
        // setForTesting without deadlock.
        answer = replacement;
    }
    return answer ? answer(bundleID, askUser) : targetNotRunning;
}

void setForTesting(std::function<int(const QString&, bool)> answer) {
    std::lock_guard guard(lock);
    replacement = std::move(answer);
}

}
