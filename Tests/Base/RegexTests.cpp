#include "Base/Regex.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

Deadline far() {
    return std::chrono::steady_clock::now() + 60s;
}

}

TEST(Regex, FirstMatchGivesUtf16SpansAndTheFirstGroup) {
    const auto wrapper = Regex::compile(R"(to=([^&]+)|(none))", true);
    ASSERT_TRUE(wrapper);
    // A character outside the BMP takes two UTF-16 positions.
    const QString text = QString::fromUtf8("https://x.example/\xF0\x9F\x98\x80?TO=target&b");
    const auto match = wrapper->firstMatch(text, far());
    ASSERT_TRUE(match);
    EXPECT_EQ(match->whole, (Regex::Span{21, 9}));
    ASSERT_TRUE(match->firstGroup);
    EXPECT_EQ(text.mid(match->firstGroup->start, match->firstGroup->length), "target");

    // A group that took no part in the match is absent.
    const auto other = wrapper->firstMatch(u"none", far());
    ASSERT_TRUE(other);
    EXPECT_FALSE(other->firstGroup);
    EXPECT_FALSE(wrapper->firstMatch(u"nothing here", far()));
    EXPECT_FALSE(Regex::compile("(unclosed"));
}

TEST(Regex, MatchesAreEveryPieceLeftToRight) {
    const auto ref = Regex::compile(R"(\/ref=[^/?]*)");
    ASSERT_TRUE(ref);
    const std::vector<Regex::Span> expected = {{9, 7}, {20, 6}};
    EXPECT_EQ(ref->matches(u"https://a/ref=ab/x/y/ref=c?q", far()), expected);
    EXPECT_TRUE(ref->matches(u"", far()).empty());
    // Empty matches do not stall the enumeration.
    EXPECT_EQ(Regex::compile("x*")->matches(u"ab", far()).size(), 3u);
}

TEST(Regex, TheDeadlineStopsARunawaySearch) {
    // Backtracking at a single start position: without the deadline this runs for ages.
    const auto runaway = Regex::compile("^(a+)+$", true);
    ASSERT_TRUE(runaway);
    const QString text = QString(40, u'a') + u'!';
    EXPECT_THROW(runaway->firstMatch(text, std::chrono::steady_clock::now() + 20ms), TimeUp);
    EXPECT_THROW(runaway->matches(text, std::chrono::steady_clock::now() + 20ms), TimeUp);
    // Past its deadline, a search that finds nothing is late too.
    const auto plain = Regex::compile("z");
    EXPECT_THROW(plain->firstMatch(u"abc", std::chrono::steady_clock::now() - 1s), TimeUp);
    EXPECT_THROW(plain->matches(u"abc", std::chrono::steady_clock::now() - 1s), TimeUp);
    // The unbounded test still gives up on its own, as no match.
    EXPECT_FALSE(runaway->contains(text));
    // The same expression afterwards is as good as new.
    EXPECT_TRUE(runaway->firstMatch(u"aaa", far()));
}

TEST(Regex, ThreadsShareOneExpression) {
    const auto expression = Regex::compile(R"(id=(\d+))");
    ASSERT_TRUE(expression);
    std::vector<std::thread> threads;
    std::vector<int> found(8, 0);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            const QString text = "?a=1&id=" + QString::number(t * 1000 + 7);
            for (int i = 0; i < 200; ++i) {
                const auto match = expression->firstMatch(text, far());
                if (match
                    && text.mid(match->firstGroup->start, match->firstGroup->length) == QString::number(t * 1000 + 7))
                    ++found[t];
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    for (int t = 0; t < 8; ++t)
        EXPECT_EQ(found[t], 200) << t;
}
