#include "Base/Regex.h"

#include <unicode/uregex.h>

#include <limits>
#include <mutex>

namespace {

// In steps of ICU's match engine, each on the order of a millisecond: a second or so.
constexpr int32_t matchStepLimit = 1000;
// Matchers kept for reuse per expression; more are cloned while more threads match at once.
constexpr std::size_t spareLimit = 8;

struct Close {
    void operator()(URegularExpression* expression) const { uregex_close(expression); }
};
using Matcher = std::unique_ptr<URegularExpression, Close>;

// What the progress call-backs check: the deadline, and whether it stopped the search.
struct Watch {
    Deadline deadline;
    bool late = false;

    bool goOn() {
        if (std::chrono::steady_clock::now() > deadline)
            late = true;
        return !late;
    }
};

// Called as the search moves its start along the text.
UBool U_CALLCONV onFindProgress(const void* context, int64_t) {
    return static_cast<Watch*>(const_cast<void*>(context))->goOn();
}

// Called every few thousand steps within one match attempt, so that backtracking at a single
// start position is cut off too.
UBool U_CALLCONV onMatchProgress(const void* context, int32_t) {
    return static_cast<Watch*>(const_cast<void*>(context))->goOn();
}

const UChar emptyText[1] = {0};

}

struct Regex::Shared {
    Matcher compiled;
    std::mutex lock;
    std::vector<Matcher> spare;
};

// A matcher of the expression for one search: a spare one when there is one, else a fresh
// clone; it goes back to the spares afterwards, holding no pointer to the searched text.
class Regex::Lease {
public:
    explicit Lease(Shared& shared) : shared_(shared) {
        {
            std::lock_guard guard(shared_.lock);
            if (!shared_.spare.empty()) {
                matcher_ = std::move(shared_.spare.back());
                shared_.spare.pop_back();
            }
        }
        if (!matcher_) {
            UErrorCode status = U_ZERO_ERROR;
            matcher_.reset(uregex_clone(shared_.compiled.get(), &status));
            if (U_FAILURE(status))
                matcher_.reset();
        }
    }
    ~Lease() {
        if (!matcher_)
            return;
        UErrorCode status = U_ZERO_ERROR;
        uregex_setText(matcher_.get(), emptyText, 0, &status);
        if (U_FAILURE(status))
            return;
        std::lock_guard guard(shared_.lock);
        if (shared_.spare.size() < spareLimit)
            shared_.spare.push_back(std::move(matcher_));
    }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;

    // Ready to search text (which must outlive the search: ICU reads it in place), with the
    // call-backs watching the deadline when one is given; nullptr when that fails.
    URegularExpression* start(QStringView text, Watch* watch) {
        if (!matcher_ || text.size() > std::numeric_limits<int32_t>::max())
            return nullptr;
        UErrorCode status = U_ZERO_ERROR;
        URegularExpression* m = matcher_.get();
        uregex_setTimeLimit(m, watch ? 0 : matchStepLimit, &status);
        uregex_setMatchCallback(m, watch ? onMatchProgress : nullptr, watch, &status);
        uregex_setFindProgressCallback(m, watch ? onFindProgress : nullptr, watch, &status);
        uregex_setText(m, text.isNull() ? emptyText : reinterpret_cast<const UChar*>(text.utf16()),
                       int32_t(text.size()), &status);
        return U_SUCCESS(status) ? m : nullptr;
    }

private:
    Shared& shared_;
    Matcher matcher_;
};

std::optional<Regex> Regex::compile(const QString& pattern, bool caseInsensitive) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError where{};
    Matcher compiled(uregex_open(reinterpret_cast<const UChar*>(pattern.utf16()), int32_t(pattern.size()),
                                 caseInsensitive ? UREGEX_CASE_INSENSITIVE : 0, &where, &status));
    if (U_FAILURE(status) || !compiled)
        return std::nullopt;
    auto shared = std::make_shared<Shared>();
    shared->compiled = std::move(compiled);
    return Regex(pattern, std::move(shared));
}

bool Regex::contains(QStringView text) const {
    Lease lease(*shared_);
    URegularExpression* m = lease.start(text, nullptr);
    if (!m)
        return false;
    UErrorCode status = U_ZERO_ERROR;
    const bool found = uregex_find(m, 0, &status);
    return U_SUCCESS(status) && found;
}

std::optional<Regex::Match> Regex::firstMatch(QStringView text, Deadline deadline) const {
    Watch watch{deadline};
    Lease lease(*shared_);
    URegularExpression* m = lease.start(text, &watch);
    if (!m)
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    const bool found = uregex_find(m, 0, &status) && U_SUCCESS(status);
    if (watch.late)
        throw TimeUp();
    if (!found) {
        if (std::chrono::steady_clock::now() > deadline)
            throw TimeUp();
        return std::nullopt;
    }
    Match match;
    const int32_t start = uregex_start(m, 0, &status);
    match.whole = {start, uregex_end(m, 0, &status) - start};
    if (uregex_groupCount(m, &status) >= 1) {
        const int32_t groupStart = uregex_start(m, 1, &status);
        if (groupStart >= 0)
            match.firstGroup = Span{groupStart, uregex_end(m, 1, &status) - groupStart};
    }
    if (U_FAILURE(status))
        return std::nullopt;
    return match;
}

std::vector<Regex::Span> Regex::matches(QStringView text, Deadline deadline) const {
    Watch watch{deadline};
    Lease lease(*shared_);
    URegularExpression* m = lease.start(text, &watch);
    if (!m)
        return {};
    std::vector<Span> spans;
    UErrorCode status = U_ZERO_ERROR;
    while (uregex_findNext(m, &status) && U_SUCCESS(status)) {
        const int32_t start = uregex_start(m, 0, &status);
        spans.push_back({start, uregex_end(m, 0, &status) - start});
        if (!watch.goOn())
            break;
    }
    if (watch.late || !watch.goOn())
        throw TimeUp();
    // An engine failure (its stack limit, say) cuts nothing rather than part of the matches.
    if (U_FAILURE(status))
        return {};
    return spans;
}
