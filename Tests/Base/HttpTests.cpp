/*
 * Checks the look-up of web addresses at two levels. Http::fetch follows redirects and decides
 * where to stop; the tests drive it with a ScriptedTransport that holds prepared answers and lists
 * the requests it got. Http::network sends one request at a time through libcurl, and is tried
 * against a LoopbackServer with real connections. Since it refuses addresses inside the computer
 * or the local network, tests that need the loopback server directly hold an AllowLoopback. The
 * last tests cover the choice of proxy from the environment, and that the refusal also holds when
 * a proxy is set.
 */
#include "Base/Http.h"
#include "Base/Url.h"

#include "Support/LoopbackServer.h"
#include "Support/ScopedVariable.h"
#include "Support/ScriptedTransport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using Http::Method;

// Agrees to every target, so where a look-up stops with this hook, fetch itself made the decision.
const Http::RedirectHook followAll = [](const QString&) { return true; };

// The addresses in the order they were asked for, so a comparison checks the sequence and the
// number of requests at once.
QStringList urls(const QList<Http::Request>& requests) {
    QStringList list;
    for (const auto& request : requests)
        list << request.url;
    return list;
}

// Lifts the refusal of loopback addresses for the length of a test. The destructor restores it
// even if an ASSERT leaves early; otherwise the later tests that expect a refusal would reach
// their server.
struct AllowLoopback {
    AllowLoopback() { Http::setLoopbackAllowedForTesting(true); }
    ~AllowLoopback() { Http::setLoopbackAllowedForTesting(false); }
};

}

TEST(HttpFetch, FollowsOnlyWhatTheHookAllowsAndNeverTheSameAddressTwice) {
    const QString a = "https://a.example/1", b = "https://a.example/2";
    // a leads to b, and b to the address under test. Where that one is not followed, the status
    // stays 302, the answer of b, and the list of requests ends with b.
    const struct {
        const char* name;
        QString redirectFromB;   // where b sends the look-up
        QStringList requested;
        int status;
    } cases[] = {
        {"to a page", "https://c.example/", {a, b, "https://c.example/"}, 200},
        {"back to the start", a, {a, b}, 302},
        {"to another scheme", "ftp://a.example/", {a, b}, 302},
        {"to an app's scheme", "zoommtg://join", {a, b}, 302},
    };
    for (const auto& c : cases) {
        ScriptedTransport transport;
        transport.answer(a, Method::get, ScriptedTransport::redirect(b));
        transport.answer(b, Method::get, ScriptedTransport::redirect(c.redirectFromB, 302));
        transport.answer("https://c.example/", Method::get, ScriptedTransport::page(200));
        const auto response = Http::fetch(transport, {Method::get, a}, 5, 100, followAll);
        // Stopping at a redirect is not a failure: the caller gets the last answer and can see
        // from its status that it is not a page.
        EXPECT_FALSE(response.failed) << c.name;
        EXPECT_EQ(response.status, c.status) << c.name;
        EXPECT_EQ(urls(transport.requests()), c.requested) << c.name;
    }

    // A refused redirect ends the look-up with the redirect answer; the target is never asked.
    ScriptedTransport transport;
    transport.answer(a, Method::get, ScriptedTransport::redirect(b));
    const auto refused = Http::fetch(transport, {Method::get, a}, 5, 100, [](const QString&) { return false; });
    EXPECT_EQ(refused.status, 301);
    // The target is handed back although it was not followed, so the caller can still decide about
    // it.
    EXPECT_EQ(refused.location, b);
    EXPECT_EQ(urls(transport.requests()), QStringList{a});
}

TEST(HttpFetch, StopsAtTheTenthHop) {
    ScriptedTransport transport;
    // Twenty redirects, twice the limit, so the chain can't end by itself before the limit does.
    for (int i = 0; i < 20; ++i)
        transport.answer(QString("https://a.example/%1").arg(i), Method::head,
                         ScriptedTransport::redirect(QString("https://a.example/%1").arg(i + 1)));
    const auto response = Http::fetch(transport, {Method::head, "https://a.example/0"}, 5, 0, followAll);
    EXPECT_EQ(response.status, 301);
    // The requests go to /0 up to /9, which makes ten. The answer of /9 names /10, and that one is
    // not asked.
    EXPECT_EQ(response.location, "https://a.example/10");
    EXPECT_EQ(transport.requests().size(), Http::maxHops);
}

TEST(HttpFetch, SendsNothingForALinkThatIsNotHttpOrWhenTimeIsUp) {
    ScriptedTransport transport;
    EXPECT_TRUE(Http::fetch(transport, {Method::get, "file:///etc/passwd"}, 5, 100, followAll).failed);
    // The address is fine, but the time allowed is zero, so the look-up fails before the first
    // request.
    EXPECT_TRUE(Http::fetch(transport, {Method::get, "https://a.example/"}, 0, 100, followAll).failed);
    EXPECT_TRUE(transport.requests().isEmpty());
}

TEST(HttpNetwork, OneHopAtATimeWithTheBodyCutAtTheLimit) {
    AllowLoopback allow;
    LoopbackServer server;
    server.route("/short", LoopbackServer::Response(301).redirecting("/long"));
    server.route("/long", LoopbackServer::Response(200, QByteArray(5000, 'x')).withoutLength());
    server.route("/small", LoopbackServer::Response(200, "abc"));

    // libcurl answers with the redirect and leaves the following to the caller.
    const auto redirect = Http::network().send({Method::get, server.url("/short")}, 5, 100);
    ASSERT_FALSE(redirect.failed);
    EXPECT_EQ(redirect.status, 301);
    EXPECT_EQ(redirect.location, server.url("/long"));   // made absolute
    // The target exists on the server, yet was not asked: send makes one hop and leaves the next
    // to fetch.
    EXPECT_EQ(server.hits("/long"), 0);

    // 5000 bytes are offered and 1000 allowed. Reaching the limit cuts the body and still counts
    // as success, so a caller after the start of a page gets it.
    const auto cut = Http::network().send({Method::get, server.url("/long")}, 5, 1000);
    ASSERT_FALSE(cut.failed);
    EXPECT_EQ(cut.status, 200);
    EXPECT_EQ(cut.body, QByteArray(1000, 'x'));

    const auto whole = Http::network().send({Method::get, server.url("/small")}, 5, 1000);
    EXPECT_EQ(whole.body, "abc");
    // The same address as above, which has a body of three bytes; a HEAD brings the status without
    // it.
    const auto head = Http::network().send({Method::head, server.url("/small")}, 5, 1000);
    EXPECT_EQ(head.status, 200);
    EXPECT_TRUE(head.body.isEmpty());

    const auto followed = Http::fetch(Http::network(), {Method::head, server.url("/short")}, 5, 0, followAll);
    EXPECT_EQ(followed.status, 200);
    EXPECT_EQ(server.hits("/long"), 2);   // the GET above and this HEAD
}

TEST(HttpNetwork, SendsTheRequestsHeaderFieldsOnEveryHopButNoneWithALineBreak) {
    AllowLoopback allow;
    LoopbackServer server;
    server.route("/from", LoopbackServer::Response(302).redirecting("/to"));
    server.route("/to", LoopbackServer::Response(200, "ok"));
    Http::Request request{Method::get, server.url("/from")};
    // The last value holds a line break and would add a header line of its own if it were sent as
    // it is.
    request.headers = {{"User-Agent", "Tester (links)"}, {"Accept", "text/html"}, {"X-Two", "a\r\nX-Smuggled: b"}};

    EXPECT_EQ(Http::fetch(Http::network(), request, 5, 100, followAll).body, "ok");
    for (const QString path : {"/from", "/to"}) {
        const QByteArray head = server.lastHead(path);
        // The leading line break in the pattern makes sure that the field starts a line and is not
        // part of another value.
        EXPECT_TRUE(head.contains("\r\nUser-Agent: Tester (links)")) << head.constData();
        // Exactly one: the caller's value takes the place of any default instead of being added to
        // it.
        EXPECT_EQ(head.count("User-Agent"), 1) << head.constData();
        EXPECT_TRUE(head.contains("\r\nAccept: text/html")) << head.constData();
        EXPECT_FALSE(head.contains("Smuggled")) << head.constData();
    }
}

// No AllowLoopback here, so the refusal is in force. The server does listen, and its port is used
// for each host, so a loopback address that slipped through would get an answer and be counted.
TEST(HttpNetwork, NeverReachesAnAddressInside) {
    LoopbackServer server;
    server.route("/", LoopbackServer::Response(200, "inside"));
    const QString port = QString::number(*Url::parse(server.url("/"))->port());
    // Literal addresses and a name that resolves to the loopback address alike.
    // Refused before any connection is made, so the private ones send nothing either.
    const QStringList hosts = {"127.0.0.1", "localhost",          "[::1]",      "127.1.2.3",
                               "10.1.2.3",  "192.168.0.1",        "172.16.0.1", "169.254.169.254",
                               "[fe80::1]", "[::ffff:127.0.0.1]", "0.0.0.0"};
    for (const QString& host : hosts) {
        const auto response = Http::network().send({Method::get, "http://" + host + ":" + port + "/"}, 5, 100);
        EXPECT_TRUE(response.failed) << host.toStdString();
    }
    EXPECT_EQ(server.hits("/"), 0);
}

TEST(HttpProxy, TheEnvironmentNamesTheProxyAndItsExceptions) {
    const char* names[] = {"https_proxy", "HTTPS_PROXY", "http_proxy", "HTTP_PROXY",
                           "all_proxy",   "ALL_PROXY",   "no_proxy",   "NO_PROXY"};
    const struct {
        const char* what;
        QList<std::pair<const char*, const char*>> set;
        const char* link;
        std::optional<QString> proxy;
    } cases[] = {
        {"none set", {}, "https://a.example/", std::nullopt},
        {"https", {{"https_proxy", "http://p:1"}}, "https://a.example/", "http://p:1"},
        {"https, upper case", {{"HTTPS_PROXY", "http://p:2"}}, "https://a.example/", "http://p:2"},
        {"https_proxy is not for http", {{"https_proxy", "http://p:1"}}, "http://a.example/", std::nullopt},
        {"http", {{"http_proxy", "http://p:3"}}, "http://a.example/", "http://p:3"},
        {"never HTTP_PROXY", {{"HTTP_PROXY", "http://p:3"}}, "http://a.example/", std::nullopt},
        {"all_proxy below the scheme's own",
         {{"all_proxy", "socks5h://p:4"}, {"https_proxy", "http://p:1"}},
         "https://a.example/",
         "http://p:1"},
        {"all_proxy alone", {{"ALL_PROXY", "socks5h://p:4"}}, "http://a.example/", "socks5h://p:4"},
        {"no_proxy names the domain",
         {{"https_proxy", "http://p:1"}, {"no_proxy", "other.example, .a.example"}},
         "https://www.A.example/",
         std::nullopt},
        {"no_proxy names the host",
         {{"https_proxy", "http://p:1"}, {"NO_PROXY", "a.example"}},
         "https://a.example/",
         std::nullopt},
        {"no_proxy names a look-alike",
         {{"https_proxy", "http://p:1"}, {"no_proxy", "a.example"}},
         "https://ba.example/",
         "http://p:1"},
        {"no_proxy *", {{"https_proxy", "http://p:1"}, {"no_proxy", "*"}}, "https://a.example/", std::nullopt},
        {"not a web link", {{"all_proxy", "http://p:5"}}, "ftp://a.example/", std::nullopt},
    };
    for (const auto& c : cases) {
        std::vector<std::unique_ptr<ScopedVariable>> scoped;
        // Blanks all eight names first, so that a proxy set on the computer running the tests has
        // no influence. An empty value counts as not set, as the first case shows.
        for (const char* name : names)
            scoped.push_back(std::make_unique<ScopedVariable>(name, ""));
        for (const auto& [name, value] : c.set)
            scoped.push_back(std::make_unique<ScopedVariable>(name, value));
        EXPECT_EQ(Http::proxyFor(c.link), c.proxy) << c.what;
    }
}

TEST(HttpProxy, ALinkToAnInsideAddressIsNotHandedToTheProxy) {
    LoopbackServer proxy;
    // A client asks a proxy for the complete address and not just the path, so the route bears the
    // whole link.
    proxy.route("http://example.com/", LoopbackServer::Response(200, "through"));
    const ScopedVariable http("http_proxy", proxy.url("").toUtf8());
    // An exception list from the surrounding environment could send the request past the proxy, so
    // it is emptied.
    const ScopedVariable none("no_proxy", "");
    // The proxy itself is on this computer, as the user chose it.
    const auto through = Http::network().send({Method::get, "http://example.com/"}, 5, 100);
    EXPECT_FALSE(through.failed);
    EXPECT_EQ(through.body, "through");
    for (const char* inside : {"http://127.0.0.1/", "http://localhost/", "http://10.0.0.1/", "http://[::1]/"}) {
        EXPECT_TRUE(Http::network().send({Method::get, inside}, 5, 100).failed) << inside;
        // Checking the failure alone would not do: the proxy could have been asked and have
        // answered with an error. No hit means that the link was refused before it was passed on.
        EXPECT_EQ(proxy.hits(inside), 0) << inside;
    }
}
