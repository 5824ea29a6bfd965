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
        return IN6_IS_ADDR_UNSPECIFIED(&v6->sin6_addr) || IN6_IS_ADDR_LINKLOCAL(&v6->sin6_addr) || (b[0] & 0xfe) == 0xfc
            || b[0] == 0xff;
    }
    return true;
}

curl_socket_t openSocket(void*, curlsocktype, curl_sockaddr* address) {
    if (isRefusedAddress(&address->addr))
        return CURL_SOCKET_BAD;
    return ::socket(address->family, address->socktype, address->protocol);
}

struct Body {
    QByteArray bytes;
    qint64 maxBytes = 0;
    bool full = false;
};

// Keeps the first maxBytes and then ends the transfer; the cut is not a failure.
size_t appendToBody(char* data, size_t size, size_t count, void* context) {
    auto* body = static_cast<Body*>(context);
    const size_t length = size * count;
    const qint64 room = std::max<qint64>(body->maxBytes - body->bytes.size(), 0);
    if (qint64(length) <= room) {
        body->bytes.append(data, qsizetype(length));
        return length;
    }
    body->bytes.append(data, qsizetype(room));
    body->full = true;
    return 0;   // curl ends the transfer here
}

class CurlTransport final : public Transport {
public:
    CurlTransport() { curl_global_init(CURL_GLOBAL_DEFAULT); }

    Response send(const Request& request, double seconds, qint64 maxBytes) override {
        Response response = Response::failure();
        CURL* curl = curl_easy_init();
        if (!curl || seconds <= 0 || !isWebScheme(request.url)) {
            if (curl)
                curl_easy_cleanup(curl);
            return response;
        }
        const QByteArray url = request.url.toUtf8();
        Body body{{}, std::max<qint64>(maxBytes, 0)};
        const long ms = long(std::clamp<qint64>(toInt64(seconds * 1000), 1, std::numeric_limits<int>::max()));
        curl_easy_setopt(curl, CURLOPT_URL, url.constData());
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, ms);
        curl_easy_setopt(curl, CURLOPT_OPENSOCKETFUNCTION, openSocket);
        // A proxy from the environment would be the address connected to, and it is not ours to use.
        curl_easy_setopt(curl, CURLOPT_PROXY, "");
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
        if ((result == CURLE_OK || (result == CURLE_WRITE_ERROR && body.full)) && status > 0) {
            response.failed = false;
            response.status = int(status);
            if (location)
                response.location = QString::fromUtf8(location);
            if (type)
                response.contentType = QString::fromUtf8(type);
            response.body = std::move(body.bytes);
        }
        curl_easy_cleanup(curl);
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

Transport& network() {
    static CurlTransport transport;
    return transport;
}

void setLoopbackAllowedForTesting(bool allowed) {
    loopbackAllowed = allowed;
}

Response fetch(Transport& transport, Request request, double seconds, qint64 maxBytes, const RedirectHook& hook) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::duration<double>(std::max(seconds, 0.0));
    QSet<QString> requested;
    for (int hop = 1;; ++hop) {
        const double left = std::chrono::duration<double>(deadline - Clock::now()).count();
        if (left <= 0 || !isWebScheme(request.url))
            return Response::failure();
        requested.insert(request.url);
        Response response = transport.send(request, left, maxBytes);
        const bool redirect = !response.failed && response.status >= 300 && response.status <= 399 && response.location
            && !response.location->isEmpty();
        if (!redirect)
            return response;
        const QString target = *response.location;
        if (!isWebScheme(target) || hop >= maxHops || requested.contains(target) || !hook(target))
            return response;
        request.url = target;
    }
}

}
