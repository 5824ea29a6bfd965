#include "Links/CleanLink.h"

#include "Base/Sites.h"
#include "Base/Url.h"

#include <QStringList>

#include <algorithm>

namespace {

constexpr int maxPasses = 5;

bool matchesAny(const QList<Regex>& expressions, const std::optional<Regex>& joined, QStringView text,
                Deadline deadline) {
    if (joined)
        return joined->firstMatch(text, deadline).has_value();
    return std::any_of(expressions.begin(), expressions.end(),
                       [&](const Regex& expression) { return expression.firstMatch(text, deadline).has_value(); });
}

// Whether the provider's parameter rules name a query item or fragment part. An ASCII name is
// looked up among the names the rules spell out, and only the other rules are matched; any other
// name meets every rule, as case-insensitive matching may take its letters for ASCII ones.
bool dropsName(const Provider& provider, const QString& name, Deadline deadline) {
    if (const auto lower = RuleLiterals::lowerAscii(name)) {
        if (provider.paramNames.count(*lower) > 0)
            return true;
        for (qsizetype i = 0; i < provider.otherParams.size(); ++i) {
            const std::size_t at = std::size_t(i);
            const bool possible =
                at >= provider.otherParamNeeds.size() || RuleLiterals::holds(*lower, provider.otherParamNeeds[at]);
            if (possible && provider.otherParams[i].firstMatch(name, deadline))
                return true;
        }
        return false;
    }
    return matchesAny(provider.params, provider.anyParam, name, deadline);
}

// Which of its list's literals the link holds, and whether it parses, worked out again only for
// a changed link (or a provider of another list). A link with other than ASCII characters holds
// them all: a case-insensitive match may read them as ASCII letters.
class Held {
public:
    explicit Held(const QString& link) : link_(link) {}

    void changed() {
        scan_.reset();
        parses_ = -1;
    }

    bool parses() {
        if (parses_ < 0)
            parses_ = Url::parse(link_) ? 1 : 0;
        return parses_ == 1;
    }
    void knownToParse() { parses_ = 1; }

    // Whether the provider's pattern may match the link: first by the providers its held
    // literals lead to, then by the rest of what the pattern needs.
    bool mayMatch(const Provider& provider) {
        if (!provider.scan)
            return true;
        look(provider);
        if (!all_ && provider.position >= 0 && std::size_t(provider.position) < candidates_.size()
            && !candidates_[std::size_t(provider.position)])
            return false;
        return holds(provider, provider.patternNeeds);
    }

    // Whether the link holds a literal of each set the provider's expression needs.
    bool holds(const Provider& provider, const LiteralScan::Needs& needs) {
        if (needs.empty() || !provider.scan)
            return true;
        look(provider);
        if (all_)
            return true;
        const std::uint8_t* held = held_.data();
        const std::size_t size = held_.size();
        for (const std::vector<int>& any : needs) {
            bool found = false;
            for (const int number : any) {
                if (std::size_t(number) < size && held[number]) {
                    found = true;
                    break;
                }
            }
            if (!found)
                return false;
        }
        return true;
    }

private:
    void look(const Provider& provider) {
        if (provider.scan == scan_)
            return;
        scan_ = provider.scan;
        const auto lower = RuleLiterals::lowerAscii(link_);
        all_ = !lower;
        std::vector<int> found;
        held_ = lower ? scan_->held(*lower, &found) : std::vector<std::uint8_t>();
        candidates_ = lower ? scan_->candidates(found) : std::vector<std::uint8_t>();
    }

    const QString& link_;
    std::shared_ptr<const LiteralScan> scan_;
    int parses_ = -1;   // not known yet
    bool all_ = true;
    std::vector<std::uint8_t> held_;
    std::vector<std::uint8_t> candidates_;   // by provider position
};

// The wrapped target of the first redirection that yields an http or https link with a host.
std::optional<QString> unwrapped(const Provider& provider, const QString& link, Deadline deadline) {
    for (const Regex& redirection : provider.redirections) {
        const auto match = redirection.firstMatch(link, deadline);
        if (!match || !match->firstGroup)
            continue;
        const QString target = link.mid(match->firstGroup->start, match->firstGroup->length);
        const QString decoded = percentDecoded(target).value_or(target);
        if (isWebLink(decoded) && !decoded.startsWith(QLatin1String("file:"), Qt::CaseInsensitive))
            return decoded;
    }
    return std::nullopt;
}

QString removingMatches(const Regex& expression, const QString& text, Deadline deadline) {
    const auto spans = expression.matches(text, deadline);
    QString result = text;
    // Last first, so that the earlier positions stay valid.
    for (auto it = spans.rbegin(); it != spans.rend(); ++it)
        result.remove(it->start, it->length);
    return result;
}

// A fragment part's name: the text after any leading "=" up to the next "=".
std::optional<QString> fragmentName(const QString& part) {
    const QStringList pieces = part.split(u'=', Qt::SkipEmptyParts);
    if (pieces.isEmpty())
        return std::nullopt;
    return pieces.front();
}

// A query item's or fragment part's name as written: the text before its first "=".
QString itemName(const QString& item) {
    const qsizetype equals = item.indexOf(u'=');
    return equals < 0 ? item : item.left(equals);
}

// The link's text cut where its query and its fragment begin, each piece exactly as written. The
// parser's own components would put back an escape for whatever it does not allow as written (a
// space, a broken escape), and a cleaned link may differ from its input only by what is removed.
struct Written {
    QString head;   // up to the "?" or "#"
    std::optional<QString> query;
    std::optional<QString> fragment;

    explicit Written(const QString& link) : head(link) {
        if (const qsizetype hash = head.indexOf(u'#'); hash >= 0) {
            fragment = head.mid(hash + 1);
            head.truncate(hash);
        }
        if (const qsizetype question = head.indexOf(u'?'); question >= 0) {
            query = head.mid(question + 1);
            head.truncate(question);
        }
    }
    QString text() const {
        QString text = head;
        if (query)
            text += u'?' + *query;
        if (fragment)
            text += u'#' + *fragment;
        return text;
    }
};

// The link without the query items and fragment parts the provider's parameter rules name;
// the very same text when nothing is dropped.
QString withoutParameters(const Provider& provider, const QString& link, bool parses, Deadline deadline) {
    if (!parses)
        return link;
    Written parts(link);
    bool dropped = false;

    // An empty query has no items.
    if (parts.query && !parts.query->isEmpty()) {
        QStringList kept;
        const QStringList items = parts.query->split(u'&');
        for (const QString& item : items) {
            if (!dropsName(provider, itemName(item), deadline))
                kept << item;
        }
        if (kept.size() != items.size()) {
            dropped = true;
            parts.query = kept.isEmpty() ? std::nullopt : std::optional<QString>(kept.join(u'&'));
        }
    }

    // Only a fragment that carries parameters is looked at; a plain anchor never changes.
    if (parts.fragment && parts.fragment->contains(u'=')) {
        QStringList kept;
        const QStringList pieces = parts.fragment->split(u'&', Qt::SkipEmptyParts);
        for (const QString& piece : pieces) {
            const auto name = fragmentName(piece);
            if (!name || !dropsName(provider, *name, deadline))
                kept << piece;
        }
        if (kept.size() != pieces.size()) {
            dropped = true;
            parts.fragment = kept.isEmpty() ? std::nullopt : std::optional<QString>(kept.join(u'&'));
        }
    }
    return dropped ? parts.text() : link;
}

// Whether an exception of the provider matches the link. Only the exceptions whose literals the
// link holds are tried, each by itself; when all of them may match, their joined form is.
bool excepted(const Provider& provider, const QString& link, Held& held, Deadline deadline) {
    const auto possible = [&](qsizetype i) {
        const std::size_t at = std::size_t(i);
        return at >= provider.exceptionNeeds.size() || held.holds(provider, provider.exceptionNeeds[at]);
    };
    qsizetype count = 0;
    for (qsizetype i = 0; i < provider.exceptions.size(); ++i)
        count += possible(i) ? 1 : 0;
    if (count == provider.exceptions.size())
        return matchesAny(provider.exceptions, provider.anyException, link, deadline);
    for (qsizetype i = 0; count > 0 && i < provider.exceptions.size(); ++i) {
        if (possible(i) && provider.exceptions[i].firstMatch(link, deadline))
            return true;
    }
    return false;
}

// Only an absolute link is cleaned: other text (a phrase with a "?" in it, a bare path) is no
// link whose parameters could be told apart.
bool isAbsolute(const QString& link) {
    const auto url = Url::parse(link);
    return url && url->scheme();
}

// A downloaded list's raw rule cuts text freely; it must not be able to send a link to another
// site. Only the hosts' sites are compared, and only when the hosts differ.
bool sameSite(const QString& before, const QString& after) {
    const auto a = hostOf(before);
    const auto b = hostOf(after);
    if (a == b)
        return true;
    return a && b && !a->isEmpty() && !b->isEmpty() && siteOf(*a) == siteOf(*b);
}

Deadline deadlineAfter(double limit) {
    const auto now = std::chrono::steady_clock::now();
    if (!(limit > 0))   // NaN too
        return now;
    // A day is as good as forever here, and keeps the sum from overflowing.
    const double seconds = std::min(limit, 86400.0);
    return now + std::chrono::duration_cast<Deadline::duration>(std::chrono::duration<double>(seconds));
}

}

QString clean(const QString& link, const QList<Provider>& providers, Deadline deadline) {
    if (!isAbsolute(link))
        return link;
    QString current = link;
    Held held(current);
    held.knownToParse();
    for (int pass = 1; pass <= maxPasses; ++pass) {
        bool redirected = false;
        for (const Provider& provider : providers) {
            // A literal the expression must find that the link lacks answers as its search would.
            if (!held.mayMatch(provider))
                continue;
            if (!provider.matchesAll && !provider.pattern.firstMatch(current, deadline))
                continue;
            if (excepted(provider, current, held, deadline))
                continue;
            if (auto target = unwrapped(provider, current, deadline)) {
                current = std::move(*target);
                held.changed();
                if (pass == maxPasses)
                    return current;
                redirected = true;
                break;
            }
            const QString before = current;
            for (const Regex& raw : provider.raw)
                current = removingMatches(raw, current, deadline);
            if (current != before)
                held.changed();
            current = withoutParameters(provider, current, held.parses(), deadline);
            if (current != before && !sameSite(before, current))
                current = before;
            if (current != before)
                held.changed();
        }
        if (!redirected)
            return current;
    }
    return current;
}

QString cleanLink(const QString& link, double limit) {
    // Taken before the clock starts: the one-time load of the list does not eat the budget.
    const QList<Provider> providers = CleanRules::current();
    // No time at all leaves the link as it is, however few searches the link would have needed.
    if (!(limit > 0))
        return link;
    const Deadline deadline = deadlineAfter(limit);
    try {
        return clean(link, providers, deadline);
    } catch (const TimeUp&) {
        return link;
    }
}
