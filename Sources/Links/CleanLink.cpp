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
QString withoutParameters(const Provider& provider, const QString& link, Deadline deadline) {
    if (!Url::parse(link))
        return link;
    Written parts(link);
    bool dropped = false;

    // An empty query has no items.
    if (parts.query && !parts.query->isEmpty()) {
        QStringList kept;
        const QStringList items = parts.query->split(u'&');
        for (const QString& item : items) {
            if (!matchesAny(provider.params, provider.anyParam, itemName(item), deadline))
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
            if (!name || !matchesAny(provider.params, provider.anyParam, *name, deadline))
                kept << piece;
        }
        if (kept.size() != pieces.size()) {
            dropped = true;
            parts.fragment = kept.isEmpty() ? std::nullopt : std::optional<QString>(kept.join(u'&'));
        }
    }
    return dropped ? parts.text() : link;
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
    for (int pass = 1; pass <= maxPasses; ++pass) {
        bool redirected = false;
        for (const Provider& provider : providers) {
            if (!provider.pattern.firstMatch(current, deadline))
                continue;
            if (matchesAny(provider.exceptions, provider.anyException, current, deadline))
                continue;
            if (auto target = unwrapped(provider, current, deadline)) {
                current = std::move(*target);
                if (pass == maxPasses)
                    return current;
                redirected = true;
                break;
            }
            const QString before = current;
            for (const Regex& raw : provider.raw)
                current = removingMatches(raw, current, deadline);
            current = withoutParameters(provider, current, deadline);
            if (current != before && !sameSite(before, current))
                current = before;
        }
        if (!redirected)
            return current;
    }
    return current;
}

QString cleanLink(const QString& link, double limit) {
    // Taken before the clock starts: the one-time load of the list does not eat the budget.
    const QList<Provider> providers = CleanRules::current();
    const Deadline deadline = deadlineAfter(limit);
    try {
        return clean(link, providers, deadline);
    } catch (const TimeUp&) {
        return link;
    }
}
