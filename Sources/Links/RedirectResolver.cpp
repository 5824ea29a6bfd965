/*
 * Finds where a link leaves its own site while sending as few requests as it can. resolveRedirect
 * first turns away links that must not be requested, then gives Http::fetch a hook that judges
 * each redirect target before it is followed. If no redirect leaves the site, the page is decoded
 * and metaRefresh searches it. The hooks write to locals of resolveRedirect by reference, so they
 * are valid only while that call runs.
 */
#include "Links/RedirectResolver.h"

#include "Base/Text.h"
#include "Base/Url.h"
#include "Ranking/SignInLinks.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>

namespace {

constexpr int maxOnSiteHops = 5;
constexpr qint64 pageBytes = 16384;
constexpr qsizetype tokenLength = 24;

// Letters and digits must both occur, and one character outside the listed punctuation, such as a
// space, rules the value out. "a1b2c3d4e5f6a7b8c9d0e1f2" has 24 characters and counts; with one
// fewer it does not, nor does a long hyphenated phrase without a digit.
bool isTokenLike(const QString& value) {
    if (value.size() < tokenLength)
        return false;
    bool letter = false, digit = false;
    for (const QChar c : value) {
        if (c.isDigit())
            digit = true;
        else if (c.isLetter())
            letter = true;
        else if (!QStringView(u"-_.~%=+/").contains(c))
            return false;
    }
    return letter && digit;
}

// Stateless decoding also reports a character cut in two at the end of the bytes as an error.
// Latin-1 has a character for each byte, so the fallback cannot fail, and ASCII markup reads the
// same either way.
QString decodePage(const QByteArray& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return QString::fromLatin1(bytes);
}

}

bool carriesToken(const QString& link) {
    const auto url = Url::parse(link);
    const auto items = url ? url->queryItems() : std::nullopt;
    if (!items)
        return false;
    for (const auto& item : *items) {
        if (item.value && isTokenLike(*item.value))
            return true;
    }
    return false;
}

// Each tag is examined whole, so the order of its attributes does not matter, and an unusable tag
// is skipped in favour of a later one. A content of "0; url='/next'" gives /next, which is then
// resolved against base.
std::optional<QString> metaRefresh(const QString& html, const QString& base) {
    static const QRegularExpression tag(QStringLiteral("<meta\\b[^>]*>"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression refresh(QStringLiteral("http-equiv\\s*=\\s*[\"']?refresh"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression content(QStringLiteral("content\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)')"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression urlPart(QStringLiteral("url\\s*=\\s*"), QRegularExpression::CaseInsensitiveOption);
    const QUrl baseUrl(base);
    for (auto tags = tag.globalMatch(html); tags.hasNext();) {
        const QString text = tags.next().captured();
        if (!refresh.match(text).hasMatch())
            continue;
        const auto contentMatch = content.match(text);
        if (!contentMatch.hasMatch())
            continue;
        // A group that took no part starts at -1, so an empty double-quoted value is still told
        // from a single-quoted one.
        const QString value = contentMatch.capturedStart(1) >= 0 ? contentMatch.captured(1) : contentMatch.captured(2);
        const auto urlMatch = urlPart.match(value);
        if (!urlMatch.hasMatch())
            continue;
        QString address = Text::trimmedHorizontal(QStringView(value).mid(urlMatch.capturedEnd()));
        if (address.startsWith(u'"') || address.startsWith(u'\'')) {
            const QChar quote = address[0];
            address.remove(0, 1);
            // Without a closing quote the rest of the value is kept as the address.
            const qsizetype end = address.indexOf(quote);
            if (end >= 0)
                address.truncate(end);
        }
        address.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
        // An empty address is invalid too, so "url=" with nothing after it names no target.
        const QUrl relative(address, QUrl::StrictMode);
        if (!relative.isValid())
            continue;
        const QUrl resolved = baseUrl.resolved(relative);
        if (resolved.isValid() && !resolved.isRelative())
            return resolved.toString(QUrl::FullyEncoded);
    }
    return std::nullopt;
}

std::optional<QString> resolveRedirect(const QString& link, double timeout, const SiteOfLink& site,
                                       Http::Transport& transport) {
    if (!Http::isWebScheme(link) || looksLikeSignInLink(link) || carriesToken(link))
        return std::nullopt;
    const auto start = site(link);
    if (!start)
        return std::nullopt;
    // A target without a site counts as having left.
    const auto leaves = [&](const QString& target) {
        const auto other = site(target);
        return !other || *other != *start;
    };
    std::optional<QString> found;
    int hops = 0;
    // Each on-site hop is a new request, refused like the first when it carries a token.
    const Http::RedirectHook stopOffSite = [&](const QString& target) {
        // Leaving the site is tested first, so an off-site target is reported even after five hops
        // or when it carries a token; it is refused only as a request.
        if (leaves(target)) {
            found = target;
            return false;
        }
        return ++hops <= maxOnSiteHops && !looksLikeSignInLink(target) && !carriesToken(target);
    };
    // Follows the accepted hops, because a relative address in the page must be resolved against
    // the page that was read, not the link first given.
    QString finalUrl = link;
    const Http::RedirectHook tracking = [&](const QString& target) {
        const bool follow = stopOffSite(target);
        if (follow)
            finalUrl = target;
        return follow;
    };
    const Http::Response response = Http::fetch(transport, {Http::Method::get, link}, timeout, pageBytes, tracking);
    // An off-site target already found stands even if the response is marked failed. With a
    // failure and no target, found is empty, so one return serves both cases.
    if (found || response.failed)
        return found;
    if (response.status != 200 || !Text::lower(response.contentType).contains(u"html"))
        return std::nullopt;
    const auto target = metaRefresh(decodePage(response.body), finalUrl);
    // A refresh that stays on the site is not followed any further.
    if (!target || !Http::isWebScheme(*target) || !leaves(*target))
        return std::nullopt;
    return target;
}
