#include "DesktopApps/SiteAssociation.h"

#include "Base/Sites.h"
#include "Base/Text.h"
#include "Base/Url.h"
#include "BrowserData/SimulationSwitch.h"

#include <algorithm>
#include <mutex>

namespace SiteAssociation {
namespace {

constexpr double requestSeconds = 8;
const QString wellKnownPath = QStringLiteral("/.well-known/apple-app-site-association");
const QString rootPath = QStringLiteral("/apple-app-site-association");

QList<std::pair<QByteArray, QByteArray>> headers(const QByteArray& accept) {
    return {{"User-Agent", "Brevanto (Macintosh; app links)"}, {"Accept", accept}};
}

bool isHttps(const Url& url) {
    return url.scheme() && Text::lower(*url.scheme()) == u"https";
}

std::optional<QByteArray> documentAt(const QString& host, const QString& path, Http::Transport& transport) {
    const QString address = QStringLiteral("https://") + host + path;
    const auto url = Url::parse(address);
    const QString wanted = Text::lower(host);
    // A host that carries more than a host name ("a.example/x?", "user@a.example") would make
    // the address name another host or another path.
    if (!url || wanted.isEmpty() || hostOf(*url) != wanted || url->percentEncodedPath() != path
        || url->percentEncodedQuery() || url->percentEncodedFragment())
        return std::nullopt;

    // Only a move to the other well-known path of the same host is followed, so the answer that
    // counts always comes from the host asked for.
    const Http::RedirectHook sameHost = [&](const QString& target) {
        const auto next = Url::parse(target);
        return next && isHttps(*next) && hostOf(*next) == wanted
            && (next->percentEncodedPath() == wellKnownPath || next->percentEncodedPath() == rootPath);
    };
    // One byte over the limit is asked for, so that a longer document shows as one.
    const Http::Response response = Http::fetch(transport, {Http::Method::get, address, headers("application/json")},
                                                requestSeconds, maxBytes + 1, sameHost);
    if (response.failed || response.status != 200 || response.body.size() > maxBytes)
        return std::nullopt;
    if (parse(response.body, host).isEmpty())
        return std::nullopt;
    return response.body;
}

std::mutex lock;
Fetch fetchHook;
Page pageHook;

}

std::optional<QByteArray> fetchDocument(const QString& host, Http::Transport& transport) {
    if (Simulation::active())
        return std::nullopt;
    for (const QString& path : {wellKnownPath, rootPath})
        if (auto document = documentAt(host, path, transport))
            return document;
    return std::nullopt;
}

std::optional<QString> readPage(const QString& address, Http::Transport& transport) {
    if (Simulation::active())
        return std::nullopt;
    const auto url = Url::parse(address);
    if (!url || url->scheme() != u"https")
        return std::nullopt;
    const auto host = hostOf(*url);
    if (!host || host->isEmpty())
        return std::nullopt;
    // A visited address may carry a one-time token in its query or fragment; the page's hints
    // do not depend on them.
    // Neither "?" nor "#" can stand before the query in a valid address.
    QString target = url->toString();
    const auto cut = std::find_if(target.cbegin(), target.cend(), [](QChar c) { return c == u'?' || c == u'#'; });
    target.truncate(cut - target.cbegin());

    const QString site = siteOf(*host);
    const Http::RedirectHook sameSite = [&](const QString& next) {
        const auto nextUrl = Url::parse(next);
        if (!nextUrl || !isHttps(*nextUrl))
            return false;
        const auto nextHost = hostOf(*nextUrl);
        return nextHost && !nextHost->isEmpty() && (*nextHost == *host || siteOf(*nextHost) == site);
    };
    const Http::Response response =
        Http::fetch(transport, {Http::Method::get, target, headers("text/html")}, requestSeconds, maxBytes, sameSite);
    if (response.failed || response.status != 200)
        return std::nullopt;
    if (!response.contentType.isEmpty() && !Text::lower(response.contentType).contains(u"html"))
        return std::nullopt;
    return QString::fromUtf8(response.body.left(maxBytes));
}

Fetch fetch() {
    std::lock_guard guard(lock);
    if (fetchHook)
        return fetchHook;
    return [](const QString& host) { return fetchDocument(host); };
}

void setFetch(Fetch hook) {
    std::lock_guard guard(lock);
    fetchHook = std::move(hook);
}

Page page() {
    std::lock_guard guard(lock);
    if (pageHook)
        return pageHook;
    return [](const QString& address) { return readPage(address); };
}

void setPage(Page hook) {
    std::lock_guard guard(lock);
    pageHook = std::move(hook);
}

}
