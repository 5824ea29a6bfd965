#include "Links/CleanRules.h"
#include "Links/ShortLinks.h"
#include "Support/Seeds.h"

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
