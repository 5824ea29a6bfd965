#include "Platform/Log.h"

#include "Platform/BuildInfo.h"

#include <cstdio>
#include <mutex>

namespace Log {
namespace {

std::mutex lock;
Sink replacement;

const char* levelName(Level level) {
    switch (level) {
    case Level::debug:
        return "debug";
    case Level::info:
        return "info";
    case Level::error:
        return "error";
    }
    return "info";
}

}

void write(Level level, const QString& category, const QString& message) {
    std::lock_guard guard(lock);
    if (replacement) {
        replacement(level, category, message);
        return;
    }
    // One write per line, so lines from several threads never interleave.
    const QByteArray line = QStringLiteral("%1[%2] %3: %4\n")
                                .arg(BuildInfo::bundleIdentifier, category, QLatin1String(levelName(level)), message)
                                .toUtf8();
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
}

void setSinkForTesting(Sink sink) {
    std::lock_guard guard(lock);
    replacement = std::move(sink);
}

}
