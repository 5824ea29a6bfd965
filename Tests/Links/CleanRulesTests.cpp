#include "Links/CleanRules.h"
#include "Links/ShortLinks.h"
#include "Support/FixedClock.h"
#include "Support/Seeds.h"
#include "Support/TestHome.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace {

QStringList patterns(const QList<Provider>& list) {
    QStringList out;
    for (const Provider& provider : list)
        out << provider.pattern.pattern();
    return out;
}

}

TEST(CleanRules, ProvidersComeInDocumentOrder) {
    const auto list = CleanRules::parse(R"({"version":1,"providers":{
        "zeta":{"urlPattern":"z"},
        "alpha":{"urlPattern":"a","completeProvider":false},
        "skipped":{"urlPattern":"s","completeProvider":true},
        "one":{"urlPattern":"o","completeProvider":1},
        "texty":{"urlPattern":"t","completeProvider":"true"},
        "bad":{"urlPattern":"(unclosed"},
        "none":{"rules":["x"]}}})");
    ASSERT_TRUE(list);
    EXPECT_EQ(patterns(*list), QStringList({"z", "a", "t"}));
}

TEST(CleanRules, RefusesDocumentsThatAreNotRuleLists) {
    for (const char* bytes :
         {"", "[]", R"({"providers":[]})", R"({"other":{}})", R"({"providers":{"good":{"urlPattern":"a"},"bad":3}})"})
        EXPECT_FALSE(CleanRules::parse(bytes)) << bytes;
    const auto empty = CleanRules::parse(R"({"providers":{}})");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->isEmpty());
}

TEST(CleanRules, ParameterRulesMatchWholeNamesInAnyCase) {
    const auto list = CleanRules::parse(R"({"providers":{"p":{"urlPattern":".*",
        "rules":["utm_source","(bad",7],"rawRules":["\\/ref=[^/?]*","(bad"],"exceptions":"x"}}})");
    ASSERT_TRUE(list && list->size() == 1);
    const Provider& provider = list->front();
    // A list with a non-string member counts as empty; a bad expression costs only itself.
    EXPECT_TRUE(provider.params.isEmpty());
    EXPECT_EQ(provider.raw.size(), 1);
    EXPECT_TRUE(provider.exceptions.isEmpty());

    const auto rules = CleanRules::parse(R"({"providers":{"p":{"urlPattern":".*","rules":["utm_source","(bad"]}}})");
    const Regex& param = rules->front().params.front();
    EXPECT_EQ(rules->front().params.size(), 1);
    for (const char* name : {"utm_source", "UTM_Source"})
        EXPECT_TRUE(param.contains(QString(name))) << name;
    for (const char* name : {"utm_source2", "xutm_source"})
        EXPECT_FALSE(param.contains(QString(name))) << name;
}

TEST(CleanRules, TheBuiltInListIsThePublishedOne) {
    const auto& list = CleanRules::builtIn();
    // The shipped copy has 205 providers; its 10 complete-provider entries are skipped.
    EXPECT_EQ(list.size(), 195);
    EXPECT_TRUE(list.front().pattern.pattern().contains(u"amazon"));   // first in the document
    EXPECT_TRUE(list.front().pattern.contains(u"https://www.amazon.de/dp/1"));
    EXPECT_TRUE(CleanRules::acceptable(list));
    EXPECT_FALSE(CleanRules::acceptable(list.mid(0, (list.size() * 8 + 9) / 10 - 1)));
    EXPECT_TRUE(CleanRules::acceptable(list.mid(0, (list.size() * 8 + 9) / 10)));
}

TEST(ShortLinks, ParsesThePublishedList) {
    const auto hosts = ShortLinks::parse(seedFile("url-shorteners.txt"));
    ASSERT_TRUE(hosts);
    EXPECT_GT(hosts->size(), 1000);
    EXPECT_TRUE(hosts->contains("bit.ly"));
}

TEST(ShortLinks, RefusesListsTooShortOrTooDirty) {
    const auto list = [](int valid, int invalid, const char* extra = "") {
        QByteArray bytes = "# comment\r\n\n";
        for (int i = 0; i < valid; ++i)
            bytes += (i % 2 ? " S" : "\ts") + QByteArray::number(i) + ".Example\r\n";
        for (int i = 0; i < invalid; ++i)
            bytes += "no_dot_" + QByteArray::number(i) + "\n";
        return bytes + extra;
    };
    EXPECT_FALSE(ShortLinks::parse(list(999, 0)));
    const auto exact = ShortLinks::parse(list(1000, 0, "bü.ex\n"));
    ASSERT_TRUE(exact);
    EXPECT_EQ(exact->size(), 1001);
    EXPECT_TRUE(exact->contains("s1.example") && exact->contains("bü.ex"));
    EXPECT_TRUE(ShortLinks::parse(list(1800, 200)));   // exactly 90 % valid
    EXPECT_FALSE(ShortLinks::parse(list(1800, 201)));
    EXPECT_FALSE(ShortLinks::parse(list(1000, 0, "\xff\n")));
}

namespace {

// A rule document of count trivial providers.
QByteArray providers(int count) {
    QByteArray bytes = R"({"providers":{)";
    for (int i = 0; i < count; ++i)
        bytes += (i ? "," : "") + QByteArray(R"("p)") + QByteArray::number(i) + R"(":{"urlPattern":"x"})";
    return bytes + "}}";
}

}

TEST(CleanRules, RefusesListsLargerThanASaneOne) {
    EXPECT_TRUE(CleanRules::parse(providers(CleanRules::maxProviders)));
    EXPECT_FALSE(CleanRules::parse(providers(CleanRules::maxProviders + 1)));

    QByteArray rules;
    for (int i = 0; i < CleanRules::maxExpressions; ++i)
        rules += (i ? ",\"r\"" : "\"r\"");
    // The provider's own pattern counts too.
    EXPECT_FALSE(CleanRules::parse(R"({"providers":{"p":{"urlPattern":"x","rules":[)" + rules + "]}}}"));

    QByteArray padded = providers(200);
    padded.append(QByteArray(CleanRules::maxDocumentBytes, ' '));
    EXPECT_FALSE(CleanRules::parse(padded));
}

TEST(CleanRules, TheCurrentListIsAnAcceptableCacheOrTheBuiltInOne) {
    const qsizetype builtIn = CleanRules::builtIn().size();
    const qsizetype least = (builtIn * 8 + 9) / 10;
    const struct {
        std::optional<QByteArray> cached;
        qsizetype size;
    } cases[] = {
        {std::nullopt, builtIn},
        {providers(int(least)), least},
        {providers(int(least) - 1), builtIn},
        {QByteArray("not json"), builtIn},
        {R"({"providers":{"bad":1}})", builtIn},
    };
    for (const auto& c : cases) {
        TestHome home;
        CleanRules::resetForTesting();
        if (c.cached)
            home.write(QStringLiteral(".cache/Brevanto/clearurls.json"), *c.cached);
        EXPECT_EQ(CleanRules::current().size(), c.size) << c.cached.value_or("<none>").left(40).toStdString();
        // Read once: a later change of the file does not show until a refresh.
        home.write(QStringLiteral(".cache/Brevanto/clearurls.json"), providers(int(builtIn)));
        EXPECT_EQ(CleanRules::current().size(), c.size);
    }
    CleanRules::resetForTesting();
}

TEST(CleanRules, RefreshesAtMostOncePerSixHours) {
    // Cached copies younger than a week are served without a download, so no network is used.
    TestHome home;
    CleanRules::resetForTesting();
    const qsizetype builtIn = CleanRules::builtIn().size();
    const qsizetype least = (builtIn * 8 + 9) / 10;
    const QString cache = QStringLiteral(".cache/Brevanto/clearurls.json");
    const double now = double(QDateTime::currentSecsSinceEpoch());
    std::optional<FixedClock> clock;
    clock.emplace(now);

    home.write(cache, providers(int(least) - 1));
    CleanRules::refresh();   // nothing acceptable: the built-in list
    EXPECT_EQ(CleanRules::current().size(), builtIn);

    home.write(cache, providers(int(least)));
    clock.emplace(now + 21599);
    CleanRules::refresh();   // within six hours of the first, failed or not
    EXPECT_EQ(CleanRules::current().size(), builtIn);

    clock.emplace(now + 21600);
    CleanRules::refresh();
    EXPECT_EQ(CleanRules::current().size(), least);

    // A refresh replaces the list whole, with the built-in one when the cache went bad.
    home.write(cache, "garbage");
    clock.emplace(now + 2 * 21600);
    CleanRules::refresh();
    EXPECT_EQ(CleanRules::current().size(), builtIn);
    CleanRules::resetForTesting();
}

TEST(CleanRules, JoinsOnlyExpressionsThatKeepTheirMeaningInOneAlternation) {
    const struct {
        const char* rules;
        bool joined;
    } cases[] = {
        {R"j(["utm_source","fb(?:clid|_ref)","(?<!x)ref"])j", true},
        {R"j(["only"])j", false},
        {R"j(["(a)\\1","b"])j", false},
        {R"j(["(?<n>a)","b"])j", false},
        {R"j(["(?x) a","b"])j", false},
    };
    for (const auto& c : cases) {
        const auto list = CleanRules::parse(QByteArray(R"({"providers":{"p":{"urlPattern":"x","rules":)") + c.rules
                                            + R"(,"exceptions":["^https:\\/\\/a","^https:\\/\\/b"]}}})");
        ASSERT_TRUE(list && list->size() == 1) << c.rules;
        EXPECT_EQ(list->front().anyParam.has_value(), c.joined) << c.rules;
        // Exceptions that are all anchored at the start make an anchored alternation.
        ASSERT_TRUE(list->front().anyException);
        EXPECT_TRUE(list->front().anyException->pattern().startsWith("^(?:")) << c.rules;
    }
}
