/*
 * Turns a time in seconds since 1970 into text through ICU, with one cached formatter for date and
 * time and one for the day alone. abbreviated and dayMonthYear take the lock, get the formatter
 * from current or currentDay, which make it on first use, and pass it to formatted. setForTesting
 * drops both under the same lock, so the next call builds them with the new locale and zone.
 */
#include "Base/Dates.h"

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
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
std::unique_ptr<icu::DateFormat> dayFormatter;

icu::UnicodeString unicode(const QString& text) {
    return icu::UnicodeString(reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()));
}

// Read only while a formatter is being made, with the lock held by the caller; a kept formatter
// stays with the locale it was made with.
icu::Locale locale() {
    return testLocale ? icu::Locale(testLocale->toUtf8().constData()) : icu::Locale::getDefault();
}

// Without a test zone the formatter keeps ICU's default zone. A null formatter passes through, and
// formatted answers it with an empty string.
icu::DateFormat* zoned(std::unique_ptr<icu::DateFormat>& made) {
    if (made && testZone)
        made->adoptTimeZone(icu::TimeZone::createTimeZone(unicode(*testZone)));
    return made.get();
}

icu::DateFormat* current() {
    if (formatter)
        return formatter.get();
    formatter.reset(
        icu::DateFormat::createDateTimeInstance(icu::DateFormat::kMedium, icu::DateFormat::kShort, locale()));
    return zoned(formatter);
}

icu::DateFormat* currentDay() {
    if (dayFormatter)
        return dayFormatter.get();
    UErrorCode status = U_ZERO_ERROR;
    dayFormatter = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString(u"d MMM yyyy"), locale(), status);
    if (U_FAILURE(status))
        dayFormatter.reset();
    return zoned(dayFormatter);
}

QString formatted(icu::DateFormat* format, double seconds) {
    if (!format)
        return {};
    icu::UnicodeString text;
    // ICU counts in milliseconds: 1.5 seconds goes in as 1500.0.
    format->format(seconds * 1000.0, text);
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

}

QString abbreviated(double seconds) {
    if (!std::isfinite(seconds))
        return {};
    std::lock_guard guard(lock);
    return formatted(current(), seconds);
}

QString dayMonthYear(double seconds) {
    if (!std::isfinite(seconds))
        return {};
    std::lock_guard guard(lock);
    return formatted(currentDay(), seconds);
}

void setForTesting(std::optional<QString> locale, std::optional<QString> zone) {
    std::lock_guard guard(lock);
    testLocale = std::move(locale);
    testZone = std::move(zone);
    formatter.reset();
    dayFormatter.reset();
}

}
