/*
 * Checks resolveRedirect and metaRefresh against scripted answers. The resolver tests script a
 * ScriptedTransport, hand siteOfHost to the resolver as the notion of a site, and then compare
 * both the returned address and what the transport recorded. A right result reached by one request
 * too many therefore still fails. The tag parser is tested on its own at the end, with a base
 * address for relative targets.
 */
#include "Links/RedirectResolver.h"

#include "Base/Url.h"
#include "Support/ScriptedTransport.h"

#include <gtest/gtest.h>

namespace {

using Http::Method;

// The host's last two labels; nothing for a bare address, which has no registrable site.
std::optional<QString> siteOfHost(const QString& link) {
    const auto url = Url::parse(link);
    if (!url || !url->host() || url->host()->isEmpty() || url->host()->front().isDigit())
        return std::nullopt;
    const QStringList labels = url->host()->split('.');
    return labels.mid(std::max<qsizetype>(labels.size() - 2, 0)).join('.');
}

QByteArray html(const QByteArray& head) {
    return "<html><head>" + head + "</head><body>hi</body></html>";
}

}

// The cases fix the limit at six requests. With five hops, /0 to /5 are asked and the sixth answer
// leaves the site, which is a result. With six hops the sixth answer only names /6, which is never
// asked, and the result is empty.
TEST(RedirectResolver, RedirectsOnAndOffTheSite) {
    const QString start = "https://a.example/0";
    // The host differs from that of the start, but siteOfHost gives a.example for both, so the
    // first hop changes host without leaving the site.
    const auto onSite = [](int i) { return QString("https://www.a.example/%1").arg(i); };
    const struct {
        const char* name;
        int onSiteHops;                   // redirects within the site before the last answer
        std::optional<QString> leaveTo;   // then a redirect here, or a 200 text page
        std::optional<QString> result;
        int requests;
    } cases[] = {
        {"five on-site hops, then off", 5, "https://b.example/x", "https://b.example/x", 6},
        {"six on-site hops", 6, "https://b.example/x", std::nullopt, 6},
        {"a bare address counts as leaving", 0, "http://93.184.216.34/x", "http://93.184.216.34/x", 1},
        {"another scheme", 1, "intent://x", std::nullopt, 2},
        {"on-site page without html", 2, std::nullopt, std::nullopt, 3},
    };
    for (const auto& c : cases) {
        ScriptedTransport transport;
        QString from = start;
        // Each answer is stored under the address the previous one pointed to, so the chain has no
        // gaps. With no hops, the start itself gets the last answer.
        for (int i = 1; i <= c.onSiteHops; ++i) {
            transport.answer(from, Method::get, ScriptedTransport::redirect(onSite(i)));
            from = onSite(i);
        }
        // The text page carries a refresh tag that leads off the site, so a resolver that ignored
        // the content type would return b.example here instead of nothing.
        transport.answer(from, Method::get,
                         c.leaveTo ? ScriptedTransport::redirect(*c.leaveTo)
                                   : ScriptedTransport::page(200, "text/plain",
                                                             "<meta http-equiv=refresh "
                                                             "content='0;url=https://b.example/'>"));
        EXPECT_EQ(resolveRedirect(start, 1, siteOfHost, transport), c.result) << c.name;
        EXPECT_EQ(transport.requests().size(), c.requests) << c.name;
        // A bare address has no site to compare, so for that case the count of one request is what
        // shows that the destination was left alone.
        for (const auto& request : transport.requests())
            EXPECT_NE(siteOfHost(request.url), "b.example") << c.name;   // the destination is never asked
    }
}

TEST(RedirectResolver, ReadsAMetaRefreshOnlyInTheFirst16KiB) {
    const QString start = "https://a.example/start";
    // The tag mixes cases, nests quotes and escapes the ampersand. The expected address has a
    // plain & in it, so the entity must be decoded before the address is returned.
    const QByteArray offSite = R"(<meta http-equiv="Refresh" content="0; url='https://b.example/p?a=1&amp;b=2'">)";
    const struct {
        const char* name;
        Http::Response answer;
        std::optional<QString> result;
    } cases[] = {
        {"off-site", ScriptedTransport::page(200, "text/HTML; charset=utf-8", html(offSite)),
         "https://b.example/p?a=1&b=2"},
        {"same site",
         ScriptedTransport::page(200, "text/html", html(R"(<meta http-equiv=refresh content="0;url=/x">)")),
         std::nullopt},
        {"beyond the limit", ScriptedTransport::page(200, "text/html", QByteArray(16384, ' ') + offSite), std::nullopt},
        {"404 page", ScriptedTransport::page(404, "text/html", html(offSite)), std::nullopt},
        {"not html", ScriptedTransport::page(200, "application/json", html(offSite)), std::nullopt},
        // Cut inside a two-byte character: read as Latin-1, the tag is still found.
        {"cut mid-character",
         ScriptedTransport::page(200, "text/html",
                                 html(offSite)
                                     + QByteArray(16384, 'x').replace(16380 - html(offSite).size(), 2, "\xc3\xa9")),
         "https://b.example/p?a=1&b=2"},
    };
    for (const auto& c : cases) {
        ScriptedTransport transport;
        transport.answer(start, Method::get, c.answer);
        EXPECT_EQ(resolveRedirect(start, 1, siteOfHost, transport), c.result) << c.name;
        // One entry means one request, made with the limit already set whatever the answer turns
        // out to be. It also shows that the same-site refresh to /x is not followed.
        EXPECT_EQ(transport.byteLimits(), QList<qint64>{16384}) << c.name;
    }
}

TEST(RedirectResolver, NeverFetchesASignInLinkOrAOneTimeToken) {
    // Nothing is scripted at first, and both halves share this transport. The later count of one
    // request holds only because the first four links left the record empty.
    ScriptedTransport transport;
    for (const char* link :
         {"https://a.example/login?token=a8F3kQ9zP2xL7mN4vB6cR1tY",
          "https://a.example/go?u=3f9a8c7e6d5b4a3f2e1d0c9b8a7f6e5d", "mailto:x@a.example", "https://127.0.0.1/x"})
        EXPECT_EQ(resolveRedirect(link, 1, siteOfHost, transport), std::nullopt) << link;
    EXPECT_TRUE(transport.requests().isEmpty());

    // Nor an on-site hop that carries one.
    transport.answer("https://a.example/out", Method::get,
                     ScriptedTransport::redirect("https://a.example/next?code=Zx81Kq0Lm2Np3Oq4Rs5Tu6Vw"));
    // The first address may be asked, and its answer names the next hop. That hop is judged before
    // it is sent, so the record stays at one request.
    EXPECT_EQ(resolveRedirect("https://a.example/out", 1, siteOfHost, transport), std::nullopt);
    EXPECT_EQ(transport.requests().size(), 1);
}

TEST(RedirectResolver, MetaRefreshTags) {
    // Relative targets are resolved against this page: "next" replaces "page" and stays in /dir,
    // while "/later" starts from the root of the host.
    const QString base = "https://a.example/dir/page";
    const struct {
        const char* html;
        std::optional<QString> target;
    } cases[] = {
        {R"(<META HTTP-EQUIV="REFRESH" CONTENT="5; URL=https://b.example/">)", "https://b.example/"},
        {R"(<meta http-equiv="refresh" content="0;url=next">)", "https://a.example/dir/next"},
        {R"(<meta http-equiv="refresh" content=0;url=https://b.example/>)", std::nullopt},   // unquoted
        {R"(<meta http-equiv="refresh" content="0; url='https://b.example/?a=1&amp;b=2'; x">)",
         "https://b.example/?a=1&b=2"},
        {R"(<meta http-equiv="refresh" content="30"><meta http-equiv='refresh' content='0;url=/later'>)",
         "https://a.example/later"},
        {R"(<meta name="description" content="url=https://b.example/">)", std::nullopt},
        {R"(<meta http-equiv="refresh" content="0;url=">)", std::nullopt},   // an empty address leads nowhere
        {"no tag at all", std::nullopt},
    };
    // Two cases show where reading stops. A quoted address ends at its closing quote, so the
    // trailing "; x" is dropped, and a refresh that holds only a delay is passed over in favour of
    // the next tag.
    for (const auto& c : cases)
        EXPECT_EQ(metaRefresh(c.html, base), c.target) << c.html;
}
