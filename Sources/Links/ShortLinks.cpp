/*
 * Decides whether a link's host belongs to a URL shortener and finds where such a link leads.
 * refresh downloads and parses the host list, while lookups fall back on the cached file when no
 * list is loaded yet. Both work on one host set behind a mutex, which is not held during
 * downloads. expand uses that set twice: to admit the link, and to judge each redirect target it
 * is shown.
 */
#include "Links/ShortLinks.h"

#include "Base/Download.h"
#include "Base/ListAddresses.h"
#include "Base/Paths.h"
#include "Base/ReadFile.h"
#include "Base/Text.h"
#include "Base/Url.h"
#include "Platform/Clock.h"

#include <QStringDecoder>

#include <chrono>
#include <limits>
#include <mutex>

namespace ShortLinks {
namespace {

constexpr double refreshInterval = 21600;

std::mutex lock;
// Minus infinity lets the first refresh through whatever the clock reads.
double refreshed = -std::numeric_limits<double>::infinity();
// Unset means not looked for yet; an empty set means the cache was tried and gave no usable list.
std::optional<QSet<QString>> loaded;

bool isValidHost(const QString& line) {
    if (!line.contains(u'.'))
        return false;
    for (char32_t scalar : line.toUcs4()) {
        if (!QChar::isLetterOrNumber(scalar) && scalar != U'.' && scalar != U'-')
            return false;
    }
    return true;
}

}

std::optional<QSet<QString>> parse(const QByteArray& bytes) {
    // Stateless makes a UTF-8 sequence cut off at the end an error instead of input held back for
    // a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    QSet<QString> hosts;
    qsizetype counted = 0, valid = 0;
    for (const QString& raw : Text::lines(text)) {
        const QString line = Text::lower(Text::trimmedHorizontal(raw));
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        ++counted;
        if (isValidHost(line)) {
            ++valid;
            hosts.insert(line);
        }
    }
    // Keeps a short error page from passing as a list. The 90 % test stays in integers: of 1200
    // counted lines, 1080 valid ones pass (10800 against 10800) and 1079 fail. Repeated hosts
    // count each time, so the set may be smaller than valid.
    if (valid < 1000 || valid * 10 < counted * 9)
        return std::nullopt;
    return hosts;
}

void refresh() {
    {
        std::lock_guard guard(lock);
        const double now = Clock::now();
        if (now - refreshed < refreshInterval)
            return;
        // Stamped before the download, so a second caller returns at once instead of downloading
        // too; a failed attempt also waits out the interval.
        refreshed = now;
    }
    const auto bytes =
        cachedDownload(QString::fromLatin1(cacheFileName), QString::fromLatin1(ListAddresses::shortLinks), 7,
                       [](const QByteArray& body) { return parse(body).has_value(); });
    // On failure the list loaded earlier stays in use.
    if (!bytes)
        return;
    if (auto hosts = parse(*bytes)) {
        std::lock_guard guard(lock);
        loaded = std::move(*hosts);
    }
}

void forgetForTesting() {
    std::lock_guard guard(lock);
    refreshed = -std::numeric_limits<double>::infinity();
    loaded.reset();
}

namespace {

// Called under the lock: the cached list, read once when no refresh has loaded one.
const QSet<QString>& hosts() {
    if (!loaded) {
        const auto bytes = readFile(Paths::cache() + u'/' + QString::fromLatin1(cacheFileName));
        auto parsed = bytes ? parse(*bytes) : std::nullopt;
        loaded = parsed ? std::move(*parsed) : QSet<QString>();
    }
    return *loaded;
}

}

bool isShortHost(const std::optional<QString>& host) {
    if (!host)
        return false;
    QString name = Text::lower(*host);
    if (name.startsWith(u"www."))
        name.remove(0, 4);
    std::lock_guard guard(lock);
    return hosts().contains(name);
}

bool hasList() {
    std::lock_guard guard(lock);
    return !hosts().isEmpty();
}

Expansion expand(const QString& link, double timeout, Http::Transport& transport) {
    const auto url = Url::parse(link);
    if (!url || !isShortHost(url->host()) || !Http::isWebScheme(link))
        return {std::nullopt, QStringLiteral("not a link on a short-link site")};
    // The first target off the shortener hosts is the answer, read from the redirect naming it.
    std::optional<QString> found;
    // Returning true lets the fetch follow the redirect; false stops it before the target is
    // contacted.
    const Http::RedirectHook stopAtSite = [&](const QString& target) {
        const auto next = Url::parse(target);
        if (next && isShortHost(next->host()))
            return true;
        found = target;
        return false;
    };
    // Both attempts share the one time-out.
    const auto start = std::chrono::steady_clock::now();
    int status = 0;
    for (const Http::Method method : {Http::Method::head, Http::Method::get}) {
        // With a timeout of 5 s and a HEAD that took 3.2 s, GET gets 1.8 s.
        const double left = timeout - std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const Http::Response response = Http::fetch(transport, {method, link}, left, 0, stopAtSite);
        // Checked before failed and status, because a target already named is the answer however
        // the stopped fetch reports itself.
        if (found)
            return {found, {}};
        if (response.failed)
            return {std::nullopt, QStringLiteral("the short-link site could not be reached")};
        status = response.status;
        // A HEAD answered 200 or 302 settles the matter, while 405 moves on to GET; the checks
        // below see the last status.
        if (status <= 399)
            break;
    }
    if (status >= 400)
        return {std::nullopt, QStringLiteral("the short-link site answered ") + QString::number(status)};
    if (status >= 300)
        return {std::nullopt, QStringLiteral("its redirects lead nowhere that can be followed")};
    return {std::nullopt, QStringLiteral("the short-link site answered without a redirect")};
}

}

// Looks at the host alone; expand also demands a web scheme, so true here doesn't promise a
// destination.
bool isShortLink(const QString& link) {
    const auto url = Url::parse(link);
    return url && ShortLinks::isShortHost(url->host());
}

std::optional<QString> expandShortLink(const QString& link, double timeout, Http::Transport& transport) {
    return ShortLinks::expand(link, timeout, transport).link;
}
