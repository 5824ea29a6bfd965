/*
 * Sends web requests through libcurl one hop at a time and refuses addresses inside the local
 * network. fetch drives a look-up: it hands each hop to a Transport with the time that is left,
 * then asks the hook about a redirect before going on. CurlTransport::send picks the proxy with
 * proxyFor, runs one transfer on a handle of its own and gathers the body through appendToBody. A
 * direct connection is checked in openSocket on the resolved address, a proxied one in send on the
 * host as written.
 */
#include "Base/Http.h"

#include "Base/Numbers.h"
#include "Base/Text.h"
#include "Base/Url.h"

#include <QSet>

#include <curl/curl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <mutex>

namespace Http {
namespace {

std::atomic<bool> loopbackAllowed{false};

bool isRefusedV4(quint32 address) {
    const quint32 a = address >> 24, b = (address >> 16) & 0xff;
    return a == 0 || a == 10 || a == 127 || (a == 169 && b == 254) || (a == 172 && (b & 0xf0) == 16)
        || (a == 192 && b == 168) || (a == 100 && (b & 0xc0) == 64) || a >= 224;
}

// Checked on the address curl is about to connect to, after name resolution, so a host name
// that resolves to an inside address is refused as well as a literal one.
bool isRefusedAddress(const sockaddr* address) {
    if (address->sa_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
        const quint32 host = ntohl(v4->sin_addr.s_addr);
        if (loopbackAllowed && (host >> 24) == 127)
            return false;
        return isRefusedV4(host);
    }
    if (address->sa_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(address);
        const unsigned char* b = v6->sin6_addr.s6_addr;
        if (IN6_IS_ADDR_V4MAPPED(&v6->sin6_addr)) {
            const quint32 host = (quint32(b[12]) << 24) | (quint32(b[13]) << 16) | (quint32(b[14]) << 8) | b[15];
            return !(loopbackAllowed && (host >> 24) == 127) && isRefusedV4(host);
        }
        if (IN6_IS_ADDR_LOOPBACK(&v6->sin6_addr))
            return !loopbackAllowed;
        // The mask 0xfe takes in both fc and fd, the unique local addresses; a first byte of ff is
        // multicast.
        return IN6_IS_ADDR_UNSPECIFIED(&v6->sin6_addr) || IN6_IS_ADDR_LINKLOCAL(&v6->sin6_addr) || (b[0] & 0xfe) == 0xfc
            || b[0] == 0xff;
    }
    // Any other address family is refused, so a new kind of address needs a rule of its own before
    // it can be reached.
    return true;
}

// Through a proxy the only address connected to is the proxy's, which the user chose.
curl_socket_t openSocket(void* viaProxy, curlsocktype, curl_sockaddr* address) {
    if (!*static_cast<const bool*>(viaProxy) && isRefusedAddress(&address->addr))
        return CURL_SOCKET_BAD;
    return ::socket(address->family, address->socktype, address->protocol);
}

// A host a proxy would reach on our behalf that is written as an inside address, or names this
// computer.
bool isInsideHost(QString host) {
    host = Text::lower(host);
    if (host == u"localhost" || host.endsWith(u".localhost"))
        return true;
    if (host.startsWith(u'[') && host.endsWith(u']'))
        host = host.mid(1, host.size() - 2);
    const QByteArray text = host.toLatin1();
    sockaddr_in v4{};
    sockaddr_in6 v6{};
    if (::inet_pton(AF_INET, text.constData(), &v4.sin_addr) == 1) {
        v4.sin_family = AF_INET;
        return isRefusedAddress(reinterpret_cast<const sockaddr*>(&v4));
    }
    if (::inet_pton(AF_INET6, text.constData(), &v6.sin6_addr) == 1) {
        v6.sin6_family = AF_INET6;
        return isRefusedAddress(reinterpret_cast<const sockaddr*>(&v6));
    }
    // Any other name passes: it is not resolved here.
    return false;
}

// A variable that is blank counts as not set, which lets proxyFor go on to the next name.
std::optional<QString> environment(const char* name) {
    const QString value = qEnvironmentVariable(name).trimmed();
    return value.isEmpty() ? std::nullopt : std::optional(value);
}

// Whether a no_proxy list names the host.
bool bypasses(const QString& host, const QString& list) {
    for (QString entry : list.split(u',', Qt::SkipEmptyParts)) {
        entry = Text::lower(entry.trimmed());
        if (entry == u"*")
            return true;
        while (entry.startsWith(u'.'))
            entry.remove(0, 1);
        if (entry.startsWith(u'[') && entry.endsWith(u']'))
            entry = entry.mid(1, entry.size() - 2);
        // Expects the host in lower case and without brackets, as proxyFor passes it. The dot put
        // before the entry keeps matches to whole labels: "example.com" names "a.example.com" but
        // not "notexample.com".
        if (!entry.isEmpty() && (host == entry || host.endsWith(u'.' + entry)))
            return true;
    }
    return false;
}

struct Body {
    QByteArray bytes;
    qint64 maxBytes = 0;
    // Tells a transfer cut at the limit from one that failed to write; send accepts
    // CURLE_WRITE_ERROR only when this is set.
    bool full = false;
};

// Keeps the first maxBytes and then ends the transfer; the cut is not a failure.
size_t appendToBody(char* data, size_t size, size_t count, void* context) {
    auto* body = static_cast<Body*>(context);
    const size_t length = size * count;
    const qint64 room = std::max<qint64>(body->maxBytes - body->bytes.size(), 0);
    // A body that ends exactly at the limit is not marked full. With 10 bytes of room and 16
    // arriving, the first 10 are kept and the transfer ends.
    if (qint64(length) <= room) {
        body->bytes.append(data, qsizetype(length));
        return length;
    }
    body->bytes.append(data, qsizetype(room));
    body->full = true;
    return 0;   // curl ends the transfer here
}

// At least 1, because curl reads a time-out of 0 as none or as its own default: 0.0004 seconds
// becomes 1 ms. The upper bound keeps huge values within what curl takes.
long milliseconds(double seconds) {
    return long(std::clamp<qint64>(toInt64(seconds * 1000), 1, std::numeric_limits<int>::max()));
}

class CurlTransport final : public Transport {
public:
    CurlTransport() { curl_global_init(CURL_GLOBAL_DEFAULT); }

    Response send(const Request& request, double seconds, qint64 maxBytes) override {
        // Starts as a failure, so every early return below reports one; only a transfer that
        // brought an answer clears it.
        Response response = Response::failure();
        const auto url = Url::parse(request.url);
        if (seconds <= 0 || !url || !url->host() || !isWebScheme(request.url))
            return response;
        const auto proxy = proxyFor(request.url);
        bool viaProxy = proxy.has_value();
        // Behind a proxy openSocket sees the proxy's address alone, so the target host has to be
        // judged here, before anything is sent.
        if (viaProxy && !loopbackAllowed && isInsideHost(*url->host()))
            return response;
        CURL* curl = curl_easy_init();
        if (!curl)
            return response;
        const QByteArray address = request.url.toUtf8();
        const QByteArray proxyAddress = proxy.value_or(QString()).toUtf8();
        Body body{{}, std::max<qint64>(maxBytes, 0)};
        curl_easy_setopt(curl, CURLOPT_URL, address.constData());
        // Keeps curl from using signals for time-outs, which would not be sound with several
        // threads.
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
        // A redirect comes back to fetch as an answer, so its target passes the hook and the
        // address check before it is requested.
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, milliseconds(seconds));
        if (request.idleSeconds > 0) {
            curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, milliseconds(request.idleSeconds));
            // The low-speed check counts whole seconds, and zero would switch it off: round up.
            curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
            curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, long(std::ceil(milliseconds(request.idleSeconds) / 1000.0)));
        }
        curl_easy_setopt(curl, CURLOPT_OPENSOCKETFUNCTION, openSocket);
        // curl keeps the pointer, not the value; viaProxy must outlive the transfer.
        curl_easy_setopt(curl, CURLOPT_OPENSOCKETDATA, &viaProxy);
        // The proxy is decided above, once; curl must not read the environment a second way.
        curl_easy_setopt(curl, CURLOPT_PROXY, proxyAddress.constData());
        curl_easy_setopt(curl, CURLOPT_NOPROXY, "");
        if (request.method == Method::head)
            curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendToBody);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
        curl_slist* headers = nullptr;
        for (const auto& [name, value] : request.headers) {
            // A line break would start another header field of the caller's text.
            if (name.contains('\r') || name.contains('\n') || value.contains('\r') || value.contains('\n'))
                continue;
            headers = curl_slist_append(headers, (name + ": " + value).constData());
        }
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);

        const CURLcode result = curl_easy_perform(curl);
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        char* location = nullptr;
        curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location);
        char* type = nullptr;
        curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &type);
        // A time-out halfway through the body stays a failure even though a status had arrived;
        // only the cut at the byte limit is forgiven.
        if ((result == CURLE_OK || (result == CURLE_WRITE_ERROR && body.full)) && status > 0) {
            response.failed = false;
            response.status = int(status);
            // Both strings belong to the curl handle, so they are copied before the cleanup below.
            if (location)
                response.location = QString::fromUtf8(location);
            if (type)
                response.contentType = QString::fromUtf8(type);
            response.body = std::move(body.bytes);
        }
        curl_easy_cleanup(curl);
        // curl does not copy the header list, so it is freed only after the transfer is over.
        curl_slist_free_all(headers);
        return response;
    }
};

}

bool isWebScheme(const QString& link) {
    const auto url = Url::parse(link);
    if (!url || !url->scheme())
        return false;
    const QString scheme = Text::lower(*url->scheme());
    return scheme == u"http" || scheme == u"https";
}

std::optional<QString> proxyFor(const QString& link) {
    const auto url = Url::parse(link);
    if (!url || !url->scheme() || !url->host())
        return std::nullopt;
    const QString scheme = Text::lower(*url->scheme());
    std::optional<QString> proxy;
    if (scheme == u"https")
        proxy = environment("https_proxy") ? environment("https_proxy") : environment("HTTPS_PROXY");
    else if (scheme == u"http")
        proxy = environment("http_proxy");
    else
        return std::nullopt;
    if (!proxy)
        proxy = environment("all_proxy") ? environment("all_proxy") : environment("ALL_PROXY");
    if (!proxy)
        return std::nullopt;
    QString host = Text::lower(*url->host());
    if (host.startsWith(u'[') && host.endsWith(u']'))
        host = host.mid(1, host.size() - 2);
    // NO_PROXY is read only when no_proxy is not set or blank; the two lists are never joined.
    const auto except = environment("no_proxy") ? environment("no_proxy") : environment("NO_PROXY");
    if (except && bypasses(host, *except))
        return std::nullopt;
    return proxy;
}

Transport& network() {
    // Made on first use, once even when threads race for it, so curl_global_init runs before the
    // first transfer.
    static CurlTransport transport;
    return transport;
}

void setLoopbackAllowedForTesting(bool allowed) {
    loopbackAllowed = allowed;
}

Response fetch(Transport& transport, Request request, double seconds, qint64 maxBytes, const RedirectHook& hook) {
    using Clock = std::chrono::steady_clock;
    // One deadline for all hops, on a clock that changes to the system time do not move. With 60
    // seconds in all and 45 used by the first hop, the second gets 15.
    const auto deadline = Clock::now() + std::chrono::duration<double>(std::max(seconds, 0.0));
    QSet<QString> requested;
    for (int hop = 1;; ++hop) {
        const double left = std::chrono::duration<double>(deadline - Clock::now()).count();
        if (left <= 0 || !isWebScheme(request.url))
            return Response::failure();
        requested.insert(request.url);
        Response response = transport.send(request, left, maxBytes);
        // A 3xx answer without a target, such as 304, is final and goes back to the caller.
        const bool redirect = !response.failed && response.status >= 300 && response.status <= 399 && response.location
            && !response.location->isEmpty();
        if (!redirect)
            return response;
        const QString target = *response.location;
        // The hook must not be empty, and it comes last: it is asked only about targets that
        // passed the other tests, so a hook that counts its calls, as the list download's does,
        // counts just those. At hop 10 the redirect itself is returned, so no look-up sends more
        // than ten requests.
        if (!isWebScheme(target) || hop >= maxHops || requested.contains(target) || !hook(target))
            return response;
        // Only the address changes; method, headers and idle limit go along to the next hop.
        request.url = target;
    }
}

}
