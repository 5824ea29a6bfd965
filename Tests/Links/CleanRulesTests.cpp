/*
 * Checks how tracking-rule documents are parsed, limited in size, cached and refreshed, how lists
 * of short-link hosts are read, and how literal texts are drawn from regular expressions to rule
 * links out before matching. Parsing gives an optional list, so a refused document (no value) and
 * a valid empty one stay distinct. The list in use is shared by the whole process and read once,
 * so tests that touch the cache reset it before they start and again when they end. Small builders
 * make documents that land exactly on a limit or one step past it.
 */
#include "Links/CleanRules.h"
#include "Links/ShortLinks.h"
#include "Support/FixedClock.h"
#include "Support/Seeds.h"
#include "Support/TestHome.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace {

// Reduces providers to their pattern texts, so one comparison checks both which entries survived
// and in what order.
QStringList patterns(const QList<Provider>& list) {
    QStringList out;
    for (const Provider& provider : list)
        out << provider.pattern.pattern();
    return out;
}

}

TEST(CleanRules, ProvidersComeInDocumentOrder) {
    // Three of the seven entries survive. A completeProvider of true or of the number 1 drops the
    // entry, but the text "true" does not. A pattern that doesn't compile, or a missing one, costs
    // just that entry. "zeta" stays ahead of "alpha", so the names are not sorted on the way.
    const auto list = CleanRules::parse(R"({"version":1,"providers":{
        "zeta":{"urlPattern":"z"},
        "alpha":{"urlPattern":"a","completeProvider":false},
        "skipped":{"urlPattern":"s","completeProvider":true},
        "one":{"urlPattern":"o","completeProvider":1},
        "texty":{"urlPattern":"t","completeProvider":"true"},
        "bad":{"urlPattern":"(unclosed"},
        "none":{"rules":["x"]}}})");
    // The assertion ends the test here when nothing was parsed, before the list is dereferenced
    // below.
    ASSERT_TRUE(list);
    EXPECT_EQ(patterns(*list), QStringList({"z", "a", "t"}));
}

TEST(CleanRules, RefusesDocumentsThatAreNotRuleLists) {
    // Each of these is refused as a whole. In the last one the valid "good" entry doesn't help: a
    // provider that is not an object condemns the document, unlike a bad pattern, which costs one
    // entry.
    for (const char* bytes :
         {"", "[]", R"({"providers":[]})", R"({"other":{}})", R"({"providers":{"good":{"urlPattern":"a"},"bad":3}})"})
        EXPECT_FALSE(CleanRules::parse(bytes)) << bytes;
    // No providers at all is still a well-formed document, so the result holds an empty list
    // instead of being absent.
    const auto empty = CleanRules::parse(R"({"providers":{}})");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->isEmpty());
}

TEST(CleanRules, ParameterRulesMatchWholeNamesInAnyCase) {
    // The 7 among the rules empties that whole list, and exceptions given as a text instead of a
    // list count as none. Of the two raw rules the unclosed one is dropped, which leaves 1.
    const auto list = CleanRules::parse(R"({"providers":{"p":{"urlPattern":".*",
        "rules":["utm_source","(bad",7],"rawRules":["\\/ref=[^/?]*","(bad"],"exceptions":"x"}}})");
    ASSERT_TRUE(list && list->size() == 1);
    const Provider& provider = list->front();
    // A list with a non-string member counts as empty; a bad expression costs only itself.
    EXPECT_TRUE(provider.params.isEmpty());
    EXPECT_EQ(provider.raw.size(), 1);
    EXPECT_TRUE(provider.exceptions.isEmpty());

    // The same rules without the number: now just the expression that doesn't compile is lost, so
    // 1 of 2 remains.
    const auto rules = CleanRules::parse(R"({"providers":{"p":{"urlPattern":".*","rules":["utm_source","(bad"]}}})");
    const Regex& param = rules->front().params.front();
    EXPECT_EQ(rules->front().params.size(), 1);
    for (const char* name : {"utm_source", "UTM_Source"})
        EXPECT_TRUE(param.contains(QString(name))) << name;
    // The expression has to cover the name from end to end; one more character on either side is a
    // different parameter.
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
    // A list is acceptable from 80 % of the built-in size, rounded up: (195 * 8 + 9) / 10 = 1569 /
    // 10 = 156 in whole numbers. So 155 providers are refused here and 156 pass on the next line.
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
    // Builds a list with a comment and a blank line on top, neither of which counts as a bad line.
    // The valid hosts alternate between a tab with "s" and a space with "S", as in "\ts0.Example"
    // and " S1.Example", to exercise trimming, line ends and lower-casing. The invalid ones have
    // no dot.
    const auto list = [](int valid, int invalid, const char* extra = "") {
        QByteArray bytes = "# comment\r\n\n";
        for (int i = 0; i < valid; ++i)
            bytes += (i % 2 ? " S" : "\ts") + QByteArray::number(i) + ".Example\r\n";
        for (int i = 0; i < invalid; ++i)
            bytes += "no_dot_" + QByteArray::number(i) + "\n";
        return bytes + extra;
    };
    // No line is bad here, so 999 hosts are refused for their number alone.
    EXPECT_FALSE(ShortLinks::parse(list(999, 0)));
    // The 1000 generated hosts and the extra one make 1001. The extra host shows that letters
    // outside ASCII are kept as they are.
    const auto exact = ShortLinks::parse(list(1000, 0, "bü.ex\n"));
    ASSERT_TRUE(exact);
    EXPECT_EQ(exact->size(), 1001);
    EXPECT_TRUE(exact->contains("s1.example") && exact->contains("bü.ex"));
    EXPECT_TRUE(ShortLinks::parse(list(1800, 200)));   // exactly 90 % valid
    // One more bad line gives 1800 of 2001, just under 90 %.
    EXPECT_FALSE(ShortLinks::parse(list(1800, 201)));
    // The byte 0xff can't occur in UTF-8. One bad line in 1001 is far below the tenth that is
    // tolerated, so the share of bad lines is not what refuses this list.
    EXPECT_FALSE(ShortLinks::parse(list(1000, 0, "\xff\n")));
}

namespace {

// A rule document of count trivial providers.
QByteArray providers(int count) {
    // Each provider gets its own name, p0, p1 and so on, since equal keys would collapse into one
    // when the JSON is read and make the count wrong.
    QByteArray bytes = R"({"providers":{)";
    for (int i = 0; i < count; ++i)
        bytes += (i ? "," : "") + QByteArray(R"("p)") + QByteArray::number(i) + R"(":{"urlPattern":"x"})";
    return bytes + "}}";
}

}

TEST(CleanRules, RefusesListsLargerThanASaneOne) {
    // The limit itself is still allowed; one provider more refuses the document instead of cutting
    // it short.
    EXPECT_TRUE(CleanRules::parse(providers(CleanRules::maxProviders)));
    EXPECT_FALSE(CleanRules::parse(providers(CleanRules::maxProviders + 1)));

    // Fills the rules with exactly the permitted number of expressions, so that the provider's
    // urlPattern is the one that goes over.
    QByteArray rules;
    for (int i = 0; i < CleanRules::maxExpressions; ++i)
        rules += (i ? ",\"r\"" : "\"r\"");
    // The provider's own pattern counts too.
    EXPECT_FALSE(CleanRules::parse(R"({"providers":{"p":{"urlPattern":"x","rules":[)" + rules + "]}}}"));

    // Spaces after the closing brace leave the JSON valid, and the padding alone is as long as the
    // limit, so the document is too large by the length of its content.
    QByteArray padded = providers(200);
    padded.append(QByteArray(CleanRules::maxDocumentBytes, ' '));
    EXPECT_FALSE(CleanRules::parse(padded));
}

TEST(CleanRules, TheCurrentListIsAnAcceptableCacheOrTheBuiltInOne) {
    const qsizetype builtIn = CleanRules::builtIn().size();
    // The smallest acceptable size, 80 % rounded up. Adding 9 before the division by 10 does the
    // rounding.
    const qsizetype least = (builtIn * 8 + 9) / 10;
    // Pairs a cached file, or none, with the size expected of the current list. One provider below
    // the least size, broken JSON and a refused document all fall back to the built-in list.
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
        // The list is kept once read, so without this reset the second case would still see the
        // list of the first.
        CleanRules::resetForTesting();
        if (c.cached)
            home.write(QStringLiteral(".cache/Brevanto/clearurls.json"), *c.cached);
        // This call does the reading, so the cached file has to be in place before it.
        EXPECT_EQ(CleanRules::current().size(), c.size) << c.cached.value_or("<none>").left(40).toStdString();
        // Read once: a later change of the file does not show until a refresh.
        home.write(QStringLiteral(".cache/Brevanto/clearurls.json"), providers(int(builtIn)));
        EXPECT_EQ(CleanRules::current().size(), c.size);
    }
    // Drops the list that came from the last temporary home, so that later tests don't work with
    // it.
    CleanRules::resetForTesting();
}

TEST(CleanRules, RefreshesAtMostOncePerSixHours) {
    // Cached copies younger than a week are served without a download, so no network is used.
    TestHome home;
    CleanRules::resetForTesting();
    const qsizetype builtIn = CleanRules::builtIn().size();
    const qsizetype least = (builtIn * 8 + 9) / 10;
    const QString cache = QStringLiteral(".cache/Brevanto/clearurls.json");
    // The fake clock starts at the real time because the cache files written below get real
    // timestamps. The test moves it 43200 seconds in all, which keeps them well under a week old.
    const double now = double(QDateTime::currentSecsSinceEpoch());
    std::optional<FixedClock> clock;
    // Calling emplace again destroys the earlier clock before it makes the next, so two of them
    // never overlap.
    clock.emplace(now);

    // One provider short of acceptable, so this first refresh fails but still starts the six
    // hours.
    home.write(cache, providers(int(least) - 1));
    CleanRules::refresh();   // nothing acceptable: the built-in list
    EXPECT_EQ(CleanRules::current().size(), builtIn);

    home.write(cache, providers(int(least)));
    // 21600 seconds are six hours; this is one second short, so the good file just written is not
    // picked up yet.
    clock.emplace(now + 21599);
    CleanRules::refresh();   // within six hours of the first, failed or not
    EXPECT_EQ(CleanRules::current().size(), builtIn);

    // Exactly six hours are enough. They count from the first refresh: the call a second ago,
    // which did nothing, has not restarted the wait.
    clock.emplace(now + 21600);
    CleanRules::refresh();
    EXPECT_EQ(CleanRules::current().size(), least);

    // A refresh replaces the list whole, with the built-in one when the cache went bad.
    home.write(cache, "garbage");
    // Six hours after the refresh that succeeded, so this one is allowed to run and finds the bad
    // file.
    clock.emplace(now + 2 * 21600);
    CleanRules::refresh();
    EXPECT_EQ(CleanRules::current().size(), builtIn);
    CleanRules::resetForTesting();
}

TEST(CleanRules, JoinsOnlyExpressionsThatKeepTheirMeaningInOneAlternation) {
    // Several expressions are joined into one alternation when that changes nothing. A back
    // reference counts groups from the start of the whole expression, a named group could clash
    // with another, and an inline option could alter how the text is read, so each of these
    // prevents it. A single rule has nothing to join with.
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
        // The rules vary while the two exceptions stay the same, which shows that one list is
        // joined regardless of what happened to the other.
        const auto list = CleanRules::parse(QByteArray(R"({"providers":{"p":{"urlPattern":"x","rules":)") + c.rules
                                            + R"(,"exceptions":["^https:\\/\\/a","^https:\\/\\/b"]}}})");
        ASSERT_TRUE(list && list->size() == 1) << c.rules;
        EXPECT_EQ(list->front().anyParam.has_value(), c.joined) << c.rules;
        // Exceptions that are all anchored at the start make an anchored alternation.
        ASSERT_TRUE(list->front().anyException);
        EXPECT_TRUE(list->front().anyException->pattern().startsWith("^(?:")) << c.rules;
    }
}

TEST(RuleLiterals, RequiredTextsAreOnesEveryMatchHolds) {
    using Required = RuleLiterals::Required;
    // Each inner list holds alternatives of which one must occur, and every inner list must be
    // satisfied. Texts are lower-cased and by default have at least three letters: abcd?e gives
    // "abc", because the d may be absent and the e alone is too short. An optional group names
    // nothing, and one branch without a usable text voids the whole alternation.
    const struct {
        const char* pattern;
        Required required;
    } cases[] = {
        {R"(^https?:\/\/(?:[a-z0-9-]+\.)*?amazon(?:\.[a-z]{2,}){1,})", {{"amazon"}}},
        {R"(^https?:\/\/(?:[a-z0-9-]+\.)*?msn\.com)", {{"msn.com"}}},
        // An unescaped "." is any character; the letters around it are still required.
        {R"(^https?:\/\/(?:[a-z0-9-]+\.)*?Twitter.com)", {{"twitter"}, {"com"}}},
        {R"(^https?:\/\/(?:[a-z0-9-]+\.)*?(youtube\.com|youtu\.be))", {{"youtube.com", "youtu.be"}}},
        {R"(^https?:\/\/(?:[a-z0-9-]+\.)*?weibo\.(cn|com))", {{"weibo."}}},
        {R"(google(?:\.[a-z]{2,}){1,}\/safe[-]?browsing\/([^&]+))", {{"google"}, {"/safe"}, {"browsing/"}}},
        {R"(amazon\/gp\/.*?(?:redirector.html|video\/api\/))", {{"amazon/gp/"}, {"redirector", "video/api/"}}},
        {R"(git(lab)?\.[^/]*\/x)", {{"git"}}},
        {R"(abcd?e)", {{"abc"}}},
        {R"(^wss?:\/\/(?:[a-z0-9-]+\.)*?zoom\.us|^https?:\/\/irs\.gov)", {{"zoom.us", "://irs.gov"}}},
        {R"((?:amazon)?\.com)", {{".com"}}},
        // Only what every link holds, or a branch that names nothing: nothing.
        {R"(.*)", {}},
        {R"(^https?:\/\/)", {}},
        {R"(^https?:\/\/a\.b|x)", {}},
        {R"((?=amazon)\w+)", {}},
        // Not plainly understood: nothing, rather than a guess.
        {R"((?i)amazon)", {}},
        {R"(\x{61}mazon)", {}},
        {R"(\Qamazon\E)", {}},
        {R"([]amazon])", {}},
        {R"(amazon[a-z]{2,)", {}},
        {R"(ama\u007Aon)", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RuleLiterals::required(QString::fromUtf8(c.pattern)), c.required) << c.pattern;
    // Names are short: two letters may be worth naming there.
    EXPECT_EQ(RuleLiterals::required("[a-z]?mc", 2), (Required{{"mc"}}));
    // Both lists are satisfied, the second by "x_" alone. On the next line the second list has
    // just "y_", which the name lacks.
    EXPECT_TRUE(RuleLiterals::holds("x_mc", {{"mc"}, {"x_", "y_"}}));
    EXPECT_FALSE(RuleLiterals::holds("x_mc", {{"mc"}, {"y_"}}));
}

TEST(RuleLiterals, SpelledOutNamesAreEveryNameARuleMatches) {
    using Texts = std::vector<std::string>;
    // The names come lower-cased and sorted, and the comparison depends on that order. Optional
    // parts and branches multiply: (?:%3F)?fb_(?:source|ref) gives 2 * 2 = 4 names. Classes, dots,
    // repeats, anchors, lookbehinds and letters outside ASCII give no value. In the row over the
    // limit six optional letters before g make 64 names, and the empty one makes 65.
    const struct {
        const char* rule;
        std::optional<Texts> names;
    } cases[] = {
        {"utm_source", Texts{"utm_source"}},
        {"Echobox", Texts{"echobox"}},
        {"(?:%3F)?fb_(?:source|ref)", Texts{"%3ffb_ref", "%3ffb_source", "fb_ref", "fb_source"}},
        {"wt_?z?mc", Texts{"wt_mc", "wt_zmc", "wtmc", "wtzmc"}},
        {"(?:ref_?)?src", Texts{"ref_src", "refsrc", "src"}},
        {R"(\$deep_link)", Texts{"$deep_link"}},
        {"a|b", Texts{"a", "b"}},
        {"utm(?:_[a-z_]*)?", std::nullopt},
        {"[a-z]?mc", std::nullopt},
        {"ref.", std::nullopt},
        {"^ref", std::nullopt},
        {"(?<!x)ref", std::nullopt},
        {"ga_[a-z_]+", std::nullopt},
        {"ab+", std::nullopt},
        {"(?:a?b?c?d?e?f?g)?", std::nullopt},   // more than 64 names
        {"r\u00e9f", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RuleLiterals::spelledOut(QString::fromUtf8(c.rule)), c.names) << c.rule;
}

TEST(RuleLiterals, TheScanFindsEveryHeldLiteral) {
    LiteralScan scan;
    // Adding a literal returns its index, which later selects its entry in the result of held.
    const int amazon = scan.add("amazon");
    const int ama = scan.add("ama");
    const int com = scan.add(".com");
    // A literal added twice keeps its first index.
    EXPECT_EQ(scan.add("amazon"), amazon);
    // The requirement is translated into indexes of the same shape: "ama" is known already, and
    // "new" becomes the fourth literal, index 3.
    EXPECT_EQ(scan.add(RuleLiterals::Required{{"ama", "new"}, {".com"}}), (LiteralScan::Needs{{ama, 3}, {com}}));
    // The link holds "amazon" with "ama" inside it, and both must be reported although they
    // overlap. The ".co/" comes within one letter of ".com" and must not count.
    const std::vector<std::uint8_t> held = scan.held("https://www.amazon.de/a.co/new");
    EXPECT_TRUE(held[std::size_t(amazon)]);
    EXPECT_TRUE(held[std::size_t(ama)]);
    EXPECT_FALSE(held[std::size_t(com)]);
    // One entry for each of the four distinct literals, all zero because the text is shorter than
    // any of them.
    EXPECT_EQ(scan.held("am"), std::vector<std::uint8_t>(4, 0));
    EXPECT_EQ(RuleLiterals::lowerAscii(u"HTTPS://A.example/%3F"), "https://a.example/%3f");
    // U+212A is the Kelvin sign, which Unicode case folding turns into a plain k. Lower-casing
    // just the ASCII letters would miss that, so a text with it gives no value.
    EXPECT_EQ(RuleLiterals::lowerAscii(u"https://\u212Aahoot.it/"), std::nullopt);
}
