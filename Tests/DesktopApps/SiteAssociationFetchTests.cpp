/*
 * Checks how a site's association document and its pages are read: which addresses are asked,
 * which redirects are followed and which answers are accepted. ScriptedTransport takes the place
 * of the network. A test first scripts answers by address, then calls the reader, and compares the
 * result and often the requests too, since for some refusals nothing may be sent at all. The last
 * test covers the replaceable hooks and the simulation switch, which silences the readers.
 */
#include "DesktopApps/SiteAssociation.h"

#include "BrowserData/SimulationSwitch.h"
#include "Support/ScriptedTransport.h"
#include "Support/TestHome.h"

#include <gtest/gtest.h>

namespace {

// The two places a document may live, asked in this order. The second is tried only when the first
// gives nothing usable.
const QString wellKnown = "https://a.example/.well-known/apple-app-site-association";
const QString atRoot = "https://a.example/apple-app-site-association";

const QByteArray usable = R"({"applinks":{"details":[{"appID":"ABCDE12345.com.example.A","paths":["/x/*"]}]}})";

// A usable document padded with spaces to exactly size bytes.
QByteArray documentOf(qsizetype size) {
    // Spaces after a JSON value are allowed, so the padded document stays usable. The size must be
    // at least the length of usable.
    return usable + QByteArray(size - usable.size(), ' ');
}

Http::Response json(const QByteArray& body) {
    return ScriptedTransport::page(200, "application/json", body);
}

Http::Response html(const QByteArray& body, const QString& type = "text/html; charset=utf-8") {
    return ScriptedTransport::page(200, type, body);
}

// Addresses in the order they were requested; a redirect that is followed appears as a request of
// its own.
QStringList sent(const ScriptedTransport& transport) {
    QStringList list;
    for (const auto& request : transport.requests())
        list << request.url;
    return list;
}

struct Simulated {
    // Having a root set is what turns the simulation on, and nullopt turns it off again. These
    // tests use no files below it.
    Simulated() { Simulation::setRoot("/nowhere"); }
    ~Simulated() { Simulation::setRoot(std::nullopt); }
};

}

TEST(SiteAssociationFetch, TriesTheWellKnownPathThenTheRoot) {
    ScriptedTransport transport;
    transport.answer(wellKnown, ScriptedTransport::page(404, "text/html", "missing"));
    transport.answer(atRoot, json(usable));
    EXPECT_EQ(SiteAssociation::fetchDocument("a.example", transport), usable);
    EXPECT_EQ(sent(transport), QStringList({wellKnown, atRoot}));
    for (const auto& request : transport.requests()) {
        EXPECT_EQ(request.method, Http::Method::get);
        // The whole list is compared, so an added header or another order fails as well.
        EXPECT_EQ(request.headers,
                  (QList<std::pair<QByteArray, QByteArray>>{{"User-Agent", "Brevanto (Macintosh; app links)"},
                                                            {"Accept", "application/json"}}));
    }

    // The first path that answers is the only one asked.
    ScriptedTransport first;
    first.answer(wellKnown, json(usable));
    EXPECT_EQ(SiteAssociation::fetchDocument("a.example", first), usable);
    EXPECT_EQ(sent(first), QStringList({wellKnown}));
}

TEST(SiteAssociationFetch, AnswersOnlyWithAUsableDocumentOf200) {
    // The status decides before the body does: 201, 204, 302 and 500 are refused although they
    // carry a usable document. A 200 still needs JSON with an applinks entry; webcredentials alone
    // is not enough.
    const struct {
        const char* what;
        Http::Response response;
    } refusals[] = {
        {"no usable entry", json(R"({"webcredentials":{"apps":["ABCDE12345.com.example.A"]}})")},
        {"not JSON", json("<html></html>")},
        {"201", ScriptedTransport::page(201, "application/json", usable)},
        {"204", ScriptedTransport::page(204, "application/json", usable)},
        {"500", ScriptedTransport::page(500, "application/json", usable)},
        {"a redirect without a target", ScriptedTransport::page(302, {}, usable)},
        {"no answer", Http::Response::failure()},
    };
    for (const auto& c : refusals) {
        ScriptedTransport transport;
        transport.answer(wellKnown, c.response);
        // Both paths give the same bad answer, so the request list shows that a refusal at the
        // first path leads to the second and that the search ends there.
        transport.answer(atRoot, c.response);
        EXPECT_EQ(SiteAssociation::fetchDocument("a.example", transport), std::nullopt) << c.what;
        EXPECT_EQ(sent(transport), QStringList({wellKnown, atRoot})) << c.what;
    }
}

TEST(SiteAssociationFetch, ADocumentOverTheLimitIsRefused) {
    // The sizes below are fixed numbers, so a changed limit stops the test here instead of failing
    // in less obvious ways.
    ASSERT_EQ(SiteAssociation::maxBytes, 524288);
    ScriptedTransport atLimit;
    atLimit.answer(wellKnown, json(documentOf(524288)));
    // Exactly at the limit is still accepted, and the document comes back byte for byte with its
    // padding.
    EXPECT_EQ(SiteAssociation::fetchDocument("a.example", atLimit), documentOf(524288));

    ScriptedTransport over;
    // One byte too many. Reading up to 524289 bytes is what tells this document from one of
    // exactly 524288; with a cap at the limit itself both would look the same. The limit is
    // recorded twice because the root path is asked after the refusal.
    over.answer(wellKnown, json(documentOf(524289)));
    EXPECT_EQ(SiteAssociation::fetchDocument("a.example", over), std::nullopt);
    // The reader never takes more than one byte past the limit from the transport.
    EXPECT_EQ(over.byteLimits(), QList<qint64>({524289, 524289}));
}

TEST(SiteAssociationFetch, FollowsARedirectOnlyToTheOtherPathOfTheSameHost) {
    const struct {
        const char* what;
        QString target;
        bool followed;
    } cases[] = {
        {"the root path", atRoot, true},
        {"the same host in capitals", "https://A.EXAMPLE/apple-app-site-association", true},
        {"another site", "https://b.example/.well-known/apple-app-site-association", false},
        {"another host of the site", "https://www.a.example/.well-known/apple-app-site-association", false},
        {"a private address", "https://192.168.1.10/.well-known/apple-app-site-association", false},
        {"a loopback address", "https://127.0.0.1/apple-app-site-association", false},
        {"plain http", "http://a.example/apple-app-site-association", false},
        {"another path of the host", "https://a.example/uploads/apple-app-site-association", false},
    };
    for (const auto& c : cases) {
        ScriptedTransport transport;
        transport.answer(wellKnown, ScriptedTransport::redirect(c.target));
        // The target has a usable document even where it must not be followed, so nullopt there
        // comes from the refusal and not from an empty target.
        transport.answer(c.target, json(usable));
        const auto answer = SiteAssociation::fetchDocument("a.example", transport);
        if (c.followed) {
            EXPECT_EQ(answer, usable) << c.what;
        } else {
            // Never requested; the root path of the host is asked instead, and it has nothing.
            EXPECT_EQ(answer, std::nullopt) << c.what;
            EXPECT_EQ(sent(transport), QStringList({wellKnown, atRoot})) << c.what;
        }
    }
}

TEST(SiteAssociationFetch, AHostThatIsMoreThanAHostAsksNothing) {
    // Placed into an address, these would bring in a path and query, a user, a port or a fragment,
    // or leave no valid host. They are refused before anything is sent.
    for (const char* host : {"a.example/x?", "user@a.example", "a.example:8443", "a.example#", "", "a b.example"}) {
        ScriptedTransport transport;
        EXPECT_EQ(SiteAssociation::fetchDocument(host, transport), std::nullopt) << host;
        EXPECT_TRUE(transport.requests().isEmpty()) << host;
    }
    // Capitals are no reason to refuse a host; the answer is scripted under the host as the caller
    // wrote it.
    ScriptedTransport capitals;
    capitals.answer("https://A.Example/.well-known/apple-app-site-association", json(usable));
    EXPECT_EQ(SiteAssociation::fetchDocument("A.Example", capitals), usable);
}

TEST(SiteAssociationFetch, PagesAreReadOverHttpsWithoutQueryOrFragment) {
    TestHome home;
    ScriptedTransport transport;
    transport.answer("https://a.example/item/7", html("<html>seven</html>"));
    // Only the bare address is scripted and expected in the request list, so the token in the
    // query must never leave the machine.
    EXPECT_EQ(SiteAssociation::readPage("https://a.example/item/7?token=secret#part", transport), "<html>seven</html>");
    EXPECT_EQ(SiteAssociation::readPage("https://a.example/item/7#only", transport), "<html>seven</html>");
    // Two equal entries: the second call asks again and does not reuse the first page.
    EXPECT_EQ(sent(transport), QStringList({"https://a.example/item/7", "https://a.example/item/7"}));
    EXPECT_EQ(transport.requests()[0].headers,
              (QList<std::pair<QByteArray, QByteArray>>{{"User-Agent", "Brevanto (Macintosh; app links)"},
                                                        {"Accept", "text/html"}}));

    for (const char* address :
         {"http://a.example/item/7", "HTTPS://a.example/item/7", "a.example/item/7", "https:///x", "not a link", ""}) {
        ScriptedTransport none;
        EXPECT_EQ(SiteAssociation::readPage(address, none), std::nullopt) << address;
        EXPECT_TRUE(none.requests().isEmpty()) << address;
    }
}

TEST(SiteAssociationFetch, PagesNeedA200OfHtmlOrOfNoStatedType) {
    TestHome home;
    // The content type is compared without regard to case, and both HTML and XHTML count. An empty
    // type is accepted, while a stated type such as JSON is refused. Of the status codes only 200
    // will do, so 203 fails despite its HTML body.
    const struct {
        const char* what;
        Http::Response response;
        std::optional<QString> page;
    } cases[] = {
        {"html", html("<p>x</p>"), "<p>x</p>"},
        {"html in capitals", html("<p>x</p>", "Application/XHTML+XML"), "<p>x</p>"},
        {"no type", html("<p>x</p>", ""), "<p>x</p>"},
        {"json", html("{}", "application/json"), std::nullopt},
        {"203", ScriptedTransport::page(203, "text/html", "<p>x</p>"), std::nullopt},
        {"404", ScriptedTransport::page(404, "text/html", "<p>x</p>"), std::nullopt},
        {"no answer", Http::Response::failure(), std::nullopt},
    };
    for (const auto& c : cases) {
        ScriptedTransport transport;
        transport.answer("https://a.example/p", c.response);
        EXPECT_EQ(SiteAssociation::readPage("https://a.example/p", transport), c.page) << c.what;
    }
}

TEST(SiteAssociationFetch, ALongPageIsCutAtTheLimit) {
    TestHome home;
    // "é" is two bytes; the limit falls between them.
    const QByteArray body = QByteArray(524287, 'a') + "\xc3\xa9" + QByteArray(100, 'b');
    // The body has 524287 + 2 + 100 = 524389 bytes. Cutting it at 524288 keeps all the a's and
    // only the first byte of the é.
    ScriptedTransport transport;
    transport.answer("https://a.example/long", html(body));
    const auto page = SiteAssociation::readPage("https://a.example/long", transport);
    // The page is dereferenced below, so a missing one has to end the test here.
    ASSERT_TRUE(page);
    // Counted in characters: 524287 a's plus one replacement character for the half é make 524288.
    EXPECT_EQ(page->size(), 524288);
    EXPECT_EQ(page->back(), QChar(0xfffd));
    // Here the limit itself is asked for, without the extra byte used for documents. A long page
    // is cut and not refused, so the reader need not know whether more follows.
    EXPECT_EQ(transport.byteLimits(), QList<qint64>({524288}));
}

TEST(SiteAssociationFetch, PageRedirectsStayOnHttpsWithinTheSite) {
    TestHome home;
    // Pages may move to another host of the same site, which documents may not. The look-alike
    // begins with the site's name but ends in a different domain, so comparing only the beginning
    // would let it through.
    const struct {
        const char* what;
        QString target;
        bool followed;
    } cases[] = {
        {"the same host", "https://a.example/moved", true},
        {"another host of the site", "https://www.a.example/moved?x=1", true},
        {"another site", "https://b.example/moved", false},
        {"a look-alike site", "https://a.example.evil.example/moved", false},
        {"plain http", "http://a.example/moved", false},
        {"a private address", "https://10.0.0.5/moved", false},
        {"a link-local address", "https://169.254.169.254/latest", false},
        {"a loopback address", "https://[::1]/moved", false},
    };
    for (const auto& c : cases) {
        ScriptedTransport transport;
        transport.answer("https://a.example/start", ScriptedTransport::redirect(c.target));
        transport.answer(c.target, html("<p>moved</p>"));
        const auto page = SiteAssociation::readPage("https://a.example/start", transport);
        EXPECT_EQ(page, c.followed ? std::optional<QString>("<p>moved</p>") : std::nullopt) << c.what;
        // A refused redirect leaves the first request as the only one: the target is never
        // contacted, and pages have no second path to fall back on.
        EXPECT_EQ(transport.requests().size(), c.followed ? 2 : 1) << c.what;
    }
}

TEST(SiteAssociationFetch, HooksAnswerNothingWhileSimulatedAndCanBeReplaced) {
    {
        Simulated simulated;
        ScriptedTransport transport;
        // Both addresses have good answers scripted, so the nullopt results below can only come
        // from the simulation.
        transport.answer(wellKnown, json(usable));
        transport.answer("https://a.example/p", html("<p>x</p>"));
        EXPECT_EQ(SiteAssociation::fetchDocument("a.example", transport), std::nullopt);
        EXPECT_EQ(SiteAssociation::readPage("https://a.example/p", transport), std::nullopt);
        EXPECT_TRUE(transport.requests().isEmpty());
        // The network readers themselves stay quiet too.
        EXPECT_EQ(SiteAssociation::fetch()("a.example"), std::nullopt);
        EXPECT_EQ(SiteAssociation::page()("https://a.example/p"), std::nullopt);
    }

    // fetch() and page() return the function in use, and the second pair of parentheses calls it.
    // The replacements echo their argument, which shows that it reaches them unchanged.
    SiteAssociation::setFetch([](const QString& host) { return std::optional<QByteArray>(host.toUtf8()); });
    SiteAssociation::setPage([](const QString& address) { return std::optional<QString>("page of " + address); });
    EXPECT_EQ(SiteAssociation::fetch()("a.example"), "a.example");
    EXPECT_EQ(SiteAssociation::page()("https://a.example/"), "page of https://a.example/");
    // An empty function brings the network readers back and keeps the replacements from leaking
    // into later tests.
    SiteAssociation::setFetch({});
    SiteAssociation::setPage({});
    // Must stand before the next two calls: the restored readers get no scripted transport here,
    // so only the simulation keeps them off the network.
    Simulated simulated;   // the network readers are back, and ask nothing here
    EXPECT_EQ(SiteAssociation::fetch()("a.example"), std::nullopt);
    EXPECT_EQ(SiteAssociation::page()("https://a.example/"), std::nullopt);
}
