#include "Base/Regex.h"

#include <unicode/uregex.h>

namespace {

// In steps of ICU's match engine, each on the order of a millisecond: a second or so.
constexpr int32_t matchStepLimit = 1000;

struct Close {
    void operator()(URegularExpression* expression) const { uregex_close(expression); }
};

}

std::optional<Regex> Regex::compile(const QString& pattern, bool caseInsensitive) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError where{};
    URegularExpression* compiled = uregex_open(reinterpret_cast<const UChar*>(pattern.utf16()), int32_t(pattern.size()),
                                               caseInsensitive ? UREGEX_CASE_INSENSITIVE : 0, &where, &status);
    if (U_FAILURE(status) || !compiled) {
        uregex_close(compiled);
        return std::nullopt;
    }
    return Regex(pattern, std::shared_ptr<URegularExpression>(compiled, Close()));
}

bool Regex::contains(QStringView text) const {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<URegularExpression, Close> matcher(uregex_clone(compiled_.get(), &status));
    if (U_FAILURE(status))
        return false;
    uregex_setTimeLimit(matcher.get(), matchStepLimit, &status);
    // ICU reads the text in place; it stays alive for the whole call.
    uregex_setText(matcher.get(), reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()), &status);
    const bool found = uregex_find(matcher.get(), 0, &status);
    return U_SUCCESS(status) && found;
}
