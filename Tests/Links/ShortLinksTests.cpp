/*
 * Checks which links count as short and how they are expanded. ShortLinks keeps its loaded host
 * set between calls, so the tests write a list into a temporary home and make it forget the old
 * set before they ask anything. Expansion is first tested with scripted answers, where the exact
 * sequence of HEAD and GET requests is compared, and then through libcurl against a local server,
 * both directly and as a proxy.
 */
#include "Links/ShortLinks.h"

#include "Base/Download.h"
#include "Support/LoopbackServer.h"
#include "Support/ScopedVariable.h"
#include "Support/ScriptedTransport.h"
#include "Support/TestHome.h"

#include <gtest/gtest.h>

namespace {

using Http::Method;

// A list the parser accepts: 1000 filler hosts and the given ones.
QByteArray hostList(const QStringList& hosts) {
    QByteArray bytes;
    // The fillers run from filler0.example to filler999.example, and no test asks about them, so
    // they only add to the length of the list.
    for (int i = 0; i < 1000; ++i)
        bytes += "filler" + QByteArray::number(i) + ".example\n";
    return bytes + hosts.join('\n').toUtf8() + '\n';
}

// A home whose cached list names the shortener hosts, loaded afresh.
struct ShortLinkHome {
    explicit ShortLinkHome(const QStringList& hosts = {"sho.rt", "s2.example", "www.listed.example", "127.0.0.1"}) {
        home.write(".cache/Brevanto/url-shorteners.txt", hostList(hosts));
        // A set loaded by an earlier test would otherwise stay in use, and the list just written
        // would not be read.
        ShortLinks::forgetForTesting();
    }
    // This body runs before the home member is destroyed, and it keeps these hosts from reaching
    // the next test.
    ~ShortLinkHome() { ShortLinks::forgetForTesting(); }
    TestHome home;
};

QStringList sent(const ScriptedTransport& transport) {
    QStringList list;
    // The order of the requests is kept, so comparing the lists also checks that HEAD comes before
    // GET.
    for (const auto& request : transport.requests())
        list << (request.method == Method::head ? "HEAD " : "GET ") + request.url;
    return list;
}

}

TEST(ShortLinks, HostsMatchWithoutCaseOrOneLeadingWww) {
    ShortLinkHome home;
    const struct {
        const char* link;
        bool isShort;
    } cases[] = {
        {"https://sho.rt/abc", true},
        {"HTTP://WWW.SHO.RT/abc", true},
        {"https://www.www.sho.rt/abc", false},
        {"https://listed.example/", false},   // the list's own "www." never matches
        {"https://www.listed.example/", false},
        {"https://other.example/", false},
        {"sho.rt/abc", false},   // no host without "//"
        {"not a link", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isShortLink(c.link), c.isShort) << c.link;
}

TEST(ShortLinks, NoListMeansNothingIsShortUntilARefreshStoresOne) {
    // A plain TestHome is used because ShortLinkHome would write a list at once, and this test has
    // to begin without one.
    TestHome home;
    ShortLinks::forgetForTesting();
    // This first question loads the set. Finding no file, it keeps an empty one, which is why the
    // list written below goes unnoticed at first.
    EXPECT_FALSE(isShortLink("https://sho.rt/abc"));
    EXPECT_FALSE(ShortLinks::hasList());
    // The list appears on disk, but the empty set stays in use until a refresh.
    home.write(".cache/Brevanto/url-shorteners.txt", hostList({"sho.rt"}));
    EXPECT_FALSE(isShortLink("https://sho.rt/abc"));
    ShortLinks::refresh();   // the cached copy is fresh: no download
    EXPECT_TRUE(isShortLink("https://sho.rt/abc"));
    EXPECT_TRUE(ShortLinks::hasList());
    // There is no ShortLinkHome here to do this on leaving, and the refreshed set with sho.rt in
    // it would outlast the test.
    ShortLinks::forgetForTesting();
}

TEST(ShortLinks, ExpansionOnTheWire) {
    ShortLinkHome home;
    const QString link = "https://sho.rt/abc";
    const QString site = "https://dest.example/page?x=1";
    const struct {
        const char* name;
        // Answers are stored by address and method, so HEAD and GET on one link can differ. An
        // empty script stands for a failure in transport, after which no GET is tried.
        std::vector<std::tuple<QString, Method, Http::Response>> script;
        std::optional<QString> result;
        QStringList sent;
        // The default is compared as well, so an expansion that succeeds must leave its reason
        // empty.
        const char* why = "";   // without a result: the reason given
    } cases[] = {
        {"two shortener hops, the site never asked",
         {{link, Method::head, ScriptedTransport::redirect("https://www.s2.example/x")},
          {"https://www.s2.example/x", Method::head, ScriptedTransport::redirect(site, 302)}},
         site,
         {"HEAD " + link, "HEAD https://www.s2.example/x"}},
        {"HEAD refused, GET redirects",
         {{link, Method::head, ScriptedTransport::page(405)}, {link, Method::get, ScriptedTransport::redirect(site)}},
         site,
         {"HEAD " + link, "GET " + link}},
        {"200 without a redirect, no GET",
         {{link, Method::head, ScriptedTransport::page(200)}},
         std::nullopt,
         {"HEAD " + link},
         "the short-link site answered without a redirect"},
        {"a redirect to an app's scheme",
         {{link, Method::head, ScriptedTransport::redirect("someapp://open?x=1")}},
         std::nullopt,
         {"HEAD " + link},
         "its redirects lead nowhere that can be followed"},
        {"404 to both",
         {{link, Method::head, ScriptedTransport::page(404)}, {link, Method::get, ScriptedTransport::page(404)}},
         std::nullopt,
         {"HEAD " + link, "GET " + link},
         "the short-link site answered 404"},
        {"the shortener fails in transport",
         {},
         std::nullopt,
         {"HEAD " + link},
         "the short-link site could not be reached"},
    };
    for (const auto& c : cases) {
        ScriptedTransport transport;
        for (const auto& [url, method, response] : c.script)
            transport.answer(url, method, response);
        // Each case has its own transport, since the record of requests is compared as a whole.
        const ShortLinks::Expansion expansion = ShortLinks::expand(link, 1, transport);
        EXPECT_EQ(expansion.link, c.result) << c.name;
        EXPECT_EQ(expansion.why, c.why) << c.name;
        EXPECT_EQ(sent(transport), c.sent) << c.name;
        for (qint64 limit : transport.byteLimits())
            EXPECT_EQ(limit, 0) << c.name;   // no body is kept
    }
}

TEST(ShortLinks, NothingIsSentForALinkOffTheList) {
    ShortLinkHome home;
    ScriptedTransport transport;
    // The last link has a listed host, so its scheme alone rules it out. The mail address names
    // sho.rt too, but not as the host of a link.
    for (const char* link : {"https://example.org/x", "mailto:a@sho.rt", "bad link", "ftp://sho.rt/x"})
        EXPECT_EQ(expandShortLink(link, 1, transport), std::nullopt) << link;
    EXPECT_TRUE(transport.requests().isEmpty());
}

TEST(ShortLinks, ExpandsThroughLibcurl) {
    ShortLinkHome home;
    // The permission lasts until it is withdrawn, so the call at the end of the test must stay
    // paired with this one.
    Http::setLoopbackAllowedForTesting(true);
    LoopbackServer server;
    // The relative "/b" is resolved against the server's own address. That host is on the list, so
    // the hop is followed, while dest.example ends the chain.
    server.route("/a", LoopbackServer::Response(301).redirecting("/b"));
    server.route("/b", LoopbackServer::Response(302).redirecting("https://dest.example/page"));
    EXPECT_EQ(expandShortLink(server.url("/a"), 5), "https://dest.example/page");
    // One hit on each path means that HEAD was enough: a redirect in its answer makes a GET
    // needless.
    EXPECT_EQ(server.hits("/a"), 1);
    EXPECT_EQ(server.hits("/b"), 1);
    Http::setLoopbackAllowedForTesting(false);
}

TEST(ShortLinks, ExpansionGoesThroughTheProxyTheEnvironmentNames) {
    ShortLinkHome home;
    // The recording proxy: plain http comes as an absolute address, https as a tunnel to open.
    LoopbackServer proxy;
    proxy.route("http://sho.rt/abc", LoopbackServer::Response(301).redirecting("https://dest.example/page"));
    proxy.route("sho.rt:443", LoopbackServer::Response(403));
    const QByteArray address = proxy.url("").toUtf8();
    const ScopedVariable https("https_proxy", address);
    // libcurl reads this variable in lower case only.
    const ScopedVariable http("http_proxy", address);
    // libcurl knows both spellings, so both are set here. A value inherited from the surroundings
    // could otherwise exempt the host and send the request past the proxy.
    const ScopedVariable none("no_proxy", "");
    const ScopedVariable noneUpper("NO_PROXY", "");

    EXPECT_EQ(expandShortLink("http://sho.rt/abc", 5), "https://dest.example/page");
    EXPECT_EQ(proxy.hits("http://sho.rt/abc"), 1);
    EXPECT_TRUE(proxy.lastHead("http://sho.rt/abc").startsWith("HEAD http://sho.rt/abc HTTP/1.1"));
    // The tunnel is refused here, so nothing comes back; what counts is that it was asked for.
    EXPECT_EQ(expandShortLink("https://sho.rt/abc", 5), std::nullopt);
    // Only a lower bound is checked, because the number of attempts after a refused tunnel is not
    // what this test is about.
    EXPECT_GE(proxy.hits("sho.rt:443"), 1);
    EXPECT_TRUE(proxy.lastHead("sho.rt:443").startsWith("CONNECT sho.rt:443 HTTP/1.1"));
}
