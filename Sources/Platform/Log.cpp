#include "Platform/Log.h"

#include "Platform/BuildInfo.h"

#include <algorithm>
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

QString escaped(const QString& text) {
    const auto isControl = [](QChar c) {
        const char16_t u = c.unicode();
        return u < 0x20 || (u >= 0x7f && u <= 0x9f) || u == 0x2028 || u == 0x2029;
    };
    if (std::none_of(text.begin(), text.end(), isControl))
        return text;
    QString result;
    result.reserve(text.size() + 8);
    for (const QChar c : text) {
        if (!isControl(c)) {
            result += c;
            continue;
        }
        switch (c.unicode()) {
        case u'\n':
            result += QLatin1String("\\n");
            break;
        case u'\r':
            result += QLatin1String("\\r");
            break;
        case u'\t':
            result += QLatin1String("\\t");
            break;
        default:
            result += QStringLiteral("\\u{%1}").arg(int(c.unicode()), 4, 16, QLatin1Char('0'));
        }
    }
    return result;
}

void write(Level level, const QString& category, const QString& message) {
    // Messages carry text from outside (an extension's version, a profile's name): a line feed in
    // it must not start a line of its own that reads like one of ours.
    const QString safe = escaped(message);
    std::lock_guard guard(lock);
    if (replacement) {
        replacement(level, category, safe);
        return;
    }
    // One write per line, so lines from several threads never interleave.
    const QByteArray line = QStringLiteral("%1[%2] %3: %4\n")
                                .arg(BuildInfo::bundleIdentifier, category, QLatin1String(levelName(level)), safe)
                                .toUtf8();
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
}

void setSinkForTesting(Sink sink) {
    std::lock_guard guard(lock);
    replacement = std::move(sink);
}

}
