#include "Links/CleanLink.h"
#include "Links/CleanRules.h"
#include "Support/TestHome.h"

#include <QFile>
#include <QUrl>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// A small list in the published format: a wrapper site, a shop with a raw rule and an
// exception, a newsletter site with a wider rule, a raw rule that would move links to another
// site, and a catch-all provider last.
const char* const fixture = R"json({"providers":{
    "wrapper":{"urlPattern":"^https?:\\/\\/wrap\\.example",
        "redirections":["^https?:\\/\\/wrap\\.example\\/out\\?(?:[^&]*&)*?to=([^&]+)",
                        "^https?:\\/\\/wrap\\.example\\/out\\?(?:[^&]*&)*?next=([^&]+)"],
        "rules":["ref"]},
    "shop":{"urlPattern":"^https?:\\/\\/(?:[a-z0-9-]+\\.)*?shop\\.example",
        "exceptions":["^https?:\\/\\/shop\\.example\\/keep"],
        "rawRules":["\\/ref=[^/?]*"],
        "rules":["tag"]},
    "news":{"urlPattern":"^https?:\\/\\/news\\.example","rules":["utm(?:_[a-z_]*)?"]},
    "mover":{"urlPattern":"^https?:\\/\\/move\\.example","rawRules":["move\\.example\\/go\\/"]},
    "global":{"urlPattern":".*","rules":["utm_source","fbclid"]}}})json";

const QList<Provider>& fixtureList() {
    static const QList<Provider> list = *CleanRules::parse(fixture);
    return list;
}

Deadline far() {
    return std::chrono::steady_clock::now() + 60s;
}

// A wrapper around a link, with tracking of its own.
QString wrapped(const QString& link) {
    return "https://wrap.example/out?to=" + QString::fromLatin1(QUrl::toPercentEncoding(link)) + "&utm_source=w";
}

QString nested(int depth) {
    QString link = "https://end.example/?utm_source=x&id=1";
    for (int i = 0; i < depth; ++i)
        link = wrapped(link);
    return link;
}

}

TEST(CleanLink, TheFixtureListCleansItsTenLinks) {
    TestHome home;
    ASSERT_EQ(fixtureList().size(), 5);
    const struct {
        QString link;
        QString cleaned;
    } cases[] = {
        // Only a tracking item: the query goes, "?" and all.
        {"https://a.example/p?utm_source=x", "https://a.example/p"},
        // Rule names match whole names in any case; the rest keeps its order.
        {"https://a.example/p?id=1&UTM_SOURCE=x&xutm_source=2&utm_source2=3&flag",
         "https://a.example/p?id=1&xutm_source=2&utm_source2=3&flag"},
        {"https://news.example/a?utm_source_extra=1&id=2", "https://news.example/a?id=2"},
        // Fragments: a plain anchor never changes; empty parts go only when something is dropped.
        {"https://a.example/p#utm_source", "https://a.example/p#utm_source"},
        {"https://a.example/p#a=1&&b=2", "https://a.example/p#a=1&&b=2"},
        {"https://news.example/p#utm_medium=1&&b=2&=utm_campaign=x", "https://news.example/p#b=2"},
        // Raw rules cut text; an exception leaves the provider out, not the ones after it.
        {"https://www.shop.example/item/ref=sr_1?tag=t&id=2", "https://www.shop.example/item?id=2"},
        {"https://shop.example/keep/ref=1?tag=t&fbclid=f", "https://shop.example/keep/ref=1?tag=t"},
        // A file target is never unwrapped; the next redirection is tried.
        {"https://wrap.example/out?to=file%3A%2F%2F%2Fetc%2Fpasswd&ref=r",
         "https://wrap.example/out?to=file%3A%2F%2F%2Fetc%2Fpasswd"},
        {"https://wrap.example/out?to=file%3A%2F%2F%2Fx&next=https%3A%2F%2Fb.example%2F%3Futm_source%3D1",
         "https://b.example/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(clean(c.link, fixtureList(), far()), c.cleaned) << c.link.toStdString();
}

TEST(CleanLink, OnlyWhatTheRulesRemoveChanges) {
    TestHome home;
    const struct {
        QString link;
        QString cleaned;
    } cases[] = {
        // Text that is no absolute link comes back as it is.
        {"not a link ?utm_source=x", "not a link ?utm_source=x"},
        {"/%E0%A4%A?utm_source=x", "/%E0%A4%A?utm_source=x"},
        {"a.example/p?utm_source=x", "a.example/p?utm_source=x"},
        // In a link, what the parser would escape stays as written around the removed item.
        {"https://a.example/%E0%A4%A?utm_source=x", "https://a.example/%E0%A4%A"},
        {"https://a.example/a b?id=[1]&utm_source=x#top", "https://a.example/a b?id=[1]#top"},
        {"https://a.example/ä?q=ü&utm_source=x", "https://a.example/ä?q=ü"},
        {"https://a.example/p?id=%zz&utm_source=x#a=%&fbclid=1", "https://a.example/p?id=%zz#a=%"},
        // Nothing removed: the very same text, unparsable escapes and all.
        {"https://a.example/%E0%A4%A?id=1", "https://a.example/%E0%A4%A?id=1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(clean(c.link, fixtureList(), far()), c.cleaned) << c.link.toStdString();
}

TEST(CleanLink, NestedWrappersStopAfterFiveUnwraps) {
    TestHome home;
    const struct {
        int depth;
        QString cleaned;
    } cases[] = {
        {1, "https://end.example/?id=1"},
        {4, "https://end.example/?id=1"},
        // The fifth unwrap ends the cleaning: the link keeps its own tracking.
        {5, "https://end.example/?utm_source=x&id=1"},
        {6, nested(1)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(clean(nested(c.depth), fixtureList(), far()), c.cleaned) << c.depth;
}

TEST(CleanLink, OnlyARedirectionMovesALinkToAnotherSite) {
    TestHome home;
    // The raw rule would turn move.example/go/evil.example/... into evil.example/...
    EXPECT_EQ(clean("https://move.example/go/evil.example/p?utm_source=1", fixtureList(), far()),
              "https://move.example/go/evil.example/p");
    // Within the site, a raw rule may change the host.
    EXPECT_EQ(clean("https://move.example/go/www.move.example/p?utm_source=1", fixtureList(), far()),
              "https://www.move.example/p");
    // A text that is no link is left to the raw rules and redirections only.
    EXPECT_EQ(clean("1http://a.example/?utm_source=1", fixtureList(), far()), "1http://a.example/?utm_source=1");
    EXPECT_EQ(clean("https://a.example/?utm_source=1", {}, far()), "https://a.example/?utm_source=1");
}

TEST(CleanLink, TimeUpLeavesTheLinkUnchanged) {
    TestHome home;
    CleanRules::resetForTesting();
    const QString link = "https://a.example/p?id=1&utm_source=x";
    // The built-in list, as the program uses it.
    EXPECT_EQ(cleanLink(link, 0.1), "https://a.example/p?id=1");
    EXPECT_EQ(cleanLink(link, 0), link);
    EXPECT_EQ(cleanLink(link, -1), link);
    EXPECT_EQ(cleanLink(link, std::nan("")), link);

    // A pattern that backtracks for ages on its own link: the deadline cuts it off inside the
    // search, and what the providers before it did is given up too.
    const auto slow = CleanRules::parse(R"json({"providers":{
        "global":{"urlPattern":".*","rules":["utm_source"]},
        "slow":{"urlPattern":"^https:\\/\\/(a+)+$"}}})json");
    ASSERT_TRUE(slow);
    const QString catastrophic = "https://" + QString(40, u'a') + "!?utm_source=1";
    EXPECT_THROW(clean(catastrophic, *slow, std::chrono::steady_clock::now() + 50ms), TimeUp);
}

TEST(CleanLink, JoinedRulesAnswerAsTheSeparateOnes) {
    TestHome home;
    QList<Provider> separate = CleanRules::builtIn();
    for (Provider& provider : separate) {
        provider.anyException.reset();
        provider.anyParam.reset();
    }
    for (const char* link : {
             "https://www.amazon.de/Some-Item/dp/B0ABCDEFGH/ref=sr_1_3?crid=X1&keywords=a+b&qid=1700000000&sr=8-3",
             "https://www.google.com/url?sa=t&q=&url=https%3A%2F%2Fa.example%2F%3Futm_source%3Dx%26id%3D2&usg=AOv",
             "https://www.google.com/search?q=coffee&oq=coffee&sourceid=chrome&ie=UTF-8&ved=0ah&ei=X",
             "https://l.facebook.com/l.php?u=https%3A%2F%2Fb.example%2Fp%3Ffbclid%3DIwAR1&h=AT1",
             "https://www.youtube.com/watch?v=abcdefghijk&feature=share&si=XYZ",
             "https://a.example/p?utm_source=n&utm_medium=email&mc_cid=1&mc_eid=2&_hsenc=p2&id=7#utm_campaign=x",
             "https://gitlab.example/group/proj/-/refs/switch?ref=main&utm_source=x",
             "https://myaccount.google.com/?utm_source=x",
             "https://a.example/plain/page",
         }) {
        const Deadline deadline = far();
        EXPECT_EQ(clean(link, CleanRules::builtIn(), deadline), clean(link, separate, deadline)) << link;
    }
}

// The prepared list (providers found by the literals their patterns need, names looked up in a
// set) cleans every link exactly as trying each expression does: the benchmark's corpus, and
// links whose other-than-ASCII letters a case-insensitive match reads as ASCII ones.
TEST(CleanLink, ThePreparedListCleansAsTryingEveryExpression) {
    TestHome home;
    QList<Provider> plain = CleanRules::builtIn();
    for (Provider& provider : plain) {
        provider.scan.reset();
        provider.matchesAll = false;
        provider.paramNames.clear();
        provider.otherParams = provider.params;
        provider.otherParamNeeds.clear();
    }
    QStringList links{
        "https://\u212Aahoot.it/x?si=1&utm_\u017Fource=2",
        "https://www.AMAZON.de/dp/B0ABC/ref=sr_1?TAG=x&UTM_SOURCE=y&pd_rd_w=1#ref_=n",
        "https://www.ama\u017Eon.de/dp/B0ABC?tag=x",
        "https://a.example/p?%3Futm_source=1&FB_REF=2&wtzmc=3&Echobox=4&ref_src=5&\u00e9=6",
        "https://a.example/go?to=https%3A%2F%2Fwww.amazon.com%2Fdp%2FX%3Ftag%3D1",
        "https://www.google.com/url?q=https%3A%2F%2Fwww.youtube.com%2Fwatch%3Fv%3Dx%26feature%3Dshare",
        "https://github.com/a/b?utm_source=x&ref=y",
    };
    QFile corpus(QStringLiteral(BREVANTO_LINK_CORPUS));
    ASSERT_TRUE(corpus.open(QIODevice::ReadOnly));
    for (const QByteArray& line : corpus.readAll().split('\n')) {
        if (!line.trimmed().isEmpty() && !line.startsWith('#'))
            links << QString::fromUtf8(line.trimmed());
    }
    ASSERT_GT(links.size(), 200);
    int changed = 0;
    for (const QString& link : links) {
        const Deadline deadline = far();
        const QString cleaned = clean(link, CleanRules::builtIn(), deadline);
        EXPECT_EQ(cleaned, clean(link, plain, deadline)) << link.toStdString();
        changed += cleaned != link;
    }
    EXPECT_GT(changed, 150);
}
