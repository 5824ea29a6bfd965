#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

// Every request of the program to the web, link look-ups and list downloads alike: one request
// per hop, redirects followed by our own code so that each one can be inspected and refused. No
// cookies are sent or kept, nothing is cached, only http and https are spoken, and no request
// reaches a loopback, private or link-local address. A proxy the environment names is used as
// proxyFor says; the proxy itself may be anywhere, and what a host name behind it resolves to
// is then the proxy's business (a literal inside address or "localhost" is still refused).
namespace Http {

enum class Method { head, get };

struct Request {
    Method method = Method::get;
    QString url;
    // Header fields sent with the request and every hop after it ("User-Agent", "Accept").
    QList<std::pair<QByteArray, QByteArray>> headers = {};
    // The longest a request may wait to connect, or go without receiving a byte; 0: no such limit
    // beside the whole request's.
    double idleSeconds = 0;
    bool operator==(const Request&) const = default;
};

struct Response {
    bool failed = false;               // no answer: time-out, refused address, no network
    int status = 0;                    // the HTTP status when not failed
    std::optional<QString> location;   // a redirect's target, absolute
    QString contentType;               // as the server sent it, perhaps empty
    QByteArray body;                   // at most the byte limit of the request

    static Response failure() {
        Response response;
        response.failed = true;
        return response;
    }
};

// Sends one request and answers without following a redirect. seconds bounds the whole exchange,
// body included; a body longer than maxBytes is cut there and the answer kept.
class Transport {
public:
    virtual ~Transport() = default;
    virtual Response send(const Request& request, double seconds, qint64 maxBytes) = 0;
};

// The libcurl transport, shared and safe to use from any thread.
Transport& network();

// The loopback servers of tests are on an address no look-up may otherwise reach.
void setLoopbackAllowedForTesting(bool allowed);

// Whether a redirect to target (an absolute http or https link) is followed.
using RedirectHook = std::function<bool(const QString& target)>;

inline constexpr int maxHops = 10;

// Sends request and follows the redirects hook accepts until an answer that is not one, within
// seconds for the whole look-up. A redirect that hook refuses, the eleventh hop, a target already
// requested, or a target of a scheme other than http or https ends the look-up with the redirect
// answer itself; the target is never requested then.
Response fetch(Transport& transport, Request request, double seconds, qint64 maxBytes, const RedirectHook& hook);

bool isWebScheme(const QString& link);

// The proxy a request for link goes through, as the environment names it the way curl and most
// tools read it: https_proxy or HTTPS_PROXY for https, http_proxy for http (never HTTP_PROXY,
// which a web server's scripts may be handed by a client), else all_proxy or ALL_PROXY; none
// when no_proxy or NO_PROXY names the host ("*", the host, or a domain above it, with or without
// a leading dot). Read at every call.
std::optional<QString> proxyFor(const QString& link);

}
