/*
 * Passes the script to the replacement if one is set, otherwise answers with an error.
 */
#include "Platform/ScriptHost.h"

#include <mutex>

namespace ScriptHost {
namespace {

std::mutex lock;
std::function<Answer(const QString&)> replacement;

}

Answer run(const QString& source) {
    std::function<Answer(const QString&)> host;
    {
        std::lock_guard guard(lock);
        // The copy lets the host run unlocked, so it may itself call setForTesting without
        // deadlock.
        host = replacement;
    }
    if (host)
        return host(source);
    return Error{notAvailable, QStringLiteral("Apple events are not available here")};
}

void setForTesting(std::function<Answer(const QString&)> host) {
    std::lock_guard guard(lock);
    replacement = std::move(host);
}

}
