#include "Simulation/Rng.h"

#include <gtest/gtest.h>

using Simulation::Rng;

// Expected values computed independently from the SplitMix64 steps, in 64-bit wrapping
// arithmetic:
//   state += 0x9E3779B97F4A7C15
//   z = state; z = (z ^ z>>30) * 0xBF58476D1CE4E5B9; z = (z ^ z>>27) * 0x94D049BB133111EB
//   output = z ^ z>>31
// From state 0 the state runs 0x9E3779B97F4A7C15, 0x3C6EF372FE94F82A, 0xDAA66D2C7DDF743F.
// From the world's seed 0x5A112026 it ends at 0xDAA66D2CD7F09465 after three steps.
TEST(Rng, FollowsSplitMix64) {
    const struct {
        std::uint64_t seed;
        std::uint64_t outputs[3];
        std::uint64_t after;
    } cases[] = {
        {0, {0xE220A8397B1DCDAFull, 0x6E789E6AA1B965F4ull, 0x06C45D188009454Full}, 0xDAA66D2C7DDF743Full},
        {0x5A112026, {0xE96E8217C7EE4648ull, 0x5AD3C55AB8DD0E01ull, 0x9BB34E056F0F1A54ull}, 0xDAA66D2CD7F09465ull},
    };
    for (const auto& c : cases) {
        Rng rng{c.seed};
        for (const auto expected : c.outputs)
            EXPECT_EQ(rng.next(), expected) << c.seed;
        EXPECT_EQ(rng.state, c.after) << c.seed;
    }
}

TEST(Rng, FirstStepFromZeroAdvancesByTheGoldenGamma) {
    Rng rng;
    rng.next();
    EXPECT_EQ(rng.state, 0x9E3779B97F4A7C15ull);
}

// First output from 0x5A112026 is 0xE96E8217C7EE4648:
//   >> 11 = 0x1D2DD042F8FDC8, × 2^-53 = 0.9118424709376365
//   mod 11 = 7 → 10...20 gives 17; mod 7 = 6 → -3...3 gives 3.
TEST(Rng, DerivedDrawsUseOneOutputEach) {
    Rng a{0x5A112026}, b{0x5A112026}, c{0x5A112026}, d{0x5A112026};
    EXPECT_DOUBLE_EQ(a.fraction(), 0.9118424709376365);
    EXPECT_EQ(b.intIn(10, 20), 17);
    EXPECT_EQ(c.intIn(-3, 3), 3);
    EXPECT_EQ(d.pick(std::vector<int>{0, 1, 2, 3, 4, 5, 6}), 6);
    for (const Rng* rng : {&a, &b, &c, &d})
        EXPECT_EQ(rng->state, 0x5A112026ull + 0x9E3779B97F4A7C15ull);
}

TEST(Rng, SingleValueRangeStillSteps) {
    Rng rng;
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(rng.intIn(5, 5), 5);
        EXPECT_EQ(rng.state, 0x9E3779B97F4A7C15ull * std::uint64_t(i));
    }
}

TEST(Rng, TokenStepsOncePerCharacter) {
    Rng empty;
    EXPECT_EQ(empty.token(0, u"abc"), QString());
    EXPECT_EQ(empty.state, 0u);

    Rng long24;
    EXPECT_EQ(long24.token(24, u"abcdefghijklmnopqrstuvwxyz0123456789").size(), 24);
    EXPECT_EQ(long24.state, 0x9E3779B97F4A7C15ull * 24);

    // Outputs from 0 mod 36: 0xE220A8397B1DCDAF → 7 "h", then 0, 19, 16, 31, 30, 5, 8.
    Rng short8;
    EXPECT_EQ(short8.token(8, u"abcdefghijklmnopqrstuvwxyz0123456789"), "hatq54fi");
}

// Outputs from 0x5A112026 mod 3: 1, 0, 2, 1, 2, 0. The alphabet's second character is two
// code points (e + combining acute) and its third a surrogate pair; both come out whole.
TEST(Rng, TokenDrawsWholeCharacters) {
    const QString e = QString::fromUtf8("e\xCC\x81"), smile = QString::fromUtf8("\xF0\x9F\x98\x80");
    Rng rng{0x5A112026};
    EXPECT_EQ(rng.token(6, QString("a" + e + smile)), e + "a" + smile + e + smile + "a");
}

// The low bytes of 0xE220A8397B1DCDAF, 0x6E789E6AA1B965F4, 0x06C45D188009454F.
TEST(Rng, BytesKeepTheLowByteOfEachOutput) {
    Rng rng;
    EXPECT_EQ(rng.bytes(3), QByteArray("\xAF\xF4\x4F", 3));
}
