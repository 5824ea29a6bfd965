/*
 * Answers from the installed replacement reader, or with nothing when there is none; the reader is
 * copied under the lock and called after its release, so it may itself call setForTesting.
 */
#include "Platform/CodeSigning.h"

#include <mutex>

namespace CodeSigning {
namespace {

std::mutex lock;
std::function<std::optional<QVariantMap>(const QString&)> replacement;

}

std::optional<QVariantMap> information(const QString& bundlePath) {
    std::function<std::optional<QVariantMap>(const QString&)> reader;
    {
        std::lock_guard guard(lock);
        reader = replacement;
    }
    if (reader)
        return reader(bundlePath);
    return std::nullopt;
}

void setForTesting(std::function<std::optional<QVariantMap>(const QString& bundlePath)> reader) {
    std::lock_guard guard(lock);
    replacement = std::move(reader);
}

}
