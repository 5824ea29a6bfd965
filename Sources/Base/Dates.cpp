#include "Base/Dates.h"

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <cmath>
#include <memory>
#include <mutex>

namespace Dates {
namespace {

std::mutex lock;
std::optional<QString> testLocale;
std::optional<QString> testZone;
// Making a formatter loads locale data; one is kept and used under the lock, as ICU's
// formatters are not safe to share between threads.
std::unique_ptr<icu::DateFormat> formatter;

icu::UnicodeString unicode(const QString& text) {
    return icu::UnicodeString(reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()));
}

icu::DateFormat* current() {
    if (formatter)
        return formatter.get();
    const icu::Locale locale = testLocale ? icu::Locale(testLocale->toUtf8().constData()) : icu::Locale::getDefault();
    formatter.reset(icu::DateFormat::createDateTimeInstance(icu::DateFormat::kMedium, icu::DateFormat::kShort, locale));
    if (formatter && testZone)
        formatter->adoptTimeZone(icu::TimeZone::createTimeZone(unicode(*testZone)));
    return formatter.get();
}

}

QString abbreviated(double seconds) {
    if (!std::isfinite(seconds))
        return {};
    std::lock_guard guard(lock);
    icu::DateFormat* format = current();
    if (!format)
        return {};
    icu::UnicodeString text;
    format->format(seconds * 1000.0, text);
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

void setForTesting(std::optional<QString> locale, std::optional<QString> zone) {
    std::lock_guard guard(lock);
    testLocale = std::move(locale);
    testZone = std::move(zone);
    formatter.reset();
}

}
