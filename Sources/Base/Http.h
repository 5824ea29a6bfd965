#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

// Look-ups of links on the web: one request per hop, redirects followed by our own code so that
// each one can be inspected and refused. No cookies are sent or kept, nothing is cached, only
// http and https are spoken, and no request reaches a loopback, private or link-local address.
namespace Http {

enum class Method { head, get };

struct Request {
    Method method = Method::get;
    QString url;
    // Header fields sent with the request and every hop after it ("User-Agent", "Accept").
    QList<std::pair<QByteArray, QByteArray>> headers = {};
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

}
