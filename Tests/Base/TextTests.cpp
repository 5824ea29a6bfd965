#include "Base/Text.h"

#include <gtest/gtest.h>

#include <algorithm>

TEST(Text, CaseMappingIgnoresTheLocale) {
    // Turkish dotted and dotless i, German sharp s: the default mappings, whatever the locale.
    EXPECT_EQ(Text::lower(u"ÉTÉ İI"), QStringLiteral("été i̇i"));
    EXPECT_EQ(Text::upper(u"straße"), QStringLiteral("STRASSE"));
    EXPECT_EQ(Text::lower(u"GitHub.COM"), QStringLiteral("github.com"));
}

TEST(Text, TrimmingKeepsOrDropsLineBreaks) {
    EXPECT_EQ(Text::trimmed(u"\u00A0 \t a b \r\n\u2028"), QStringLiteral("a b"));
    EXPECT_EQ(Text::trimmedHorizontal(u"\u00A0 \t a b \r\n"), QStringLiteral("a b \r\n"));
    EXPECT_EQ(Text::trimmedHorizontal(u" \t "), QString());
}

TEST(Text, LinesBreakAtEveryLineBreakWithCrLfAsOne) {
    const struct {
        const char16_t* text;
        QStringList lines;
    } cases[] = {
        {u"a\r\nb", {"a", "b"}},
        {u"a\n\nb\r\r\nc", {"a", "b", "c"}},
        {u"a\u000Bb\u000Cc\u0085d\u2028e\u2029f", {"a", "b", "c", "d", "e", "f"}},
        {u" a \n", {" a "}},
        {u"", {}},
        {u"\r\n\r\n", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Text::lines(c.text), c.lines) << QString::fromUtf16(c.text).toStdString();
}

TEST(Text, GraphemesCountWhatTheUserSees) {
    const struct {
        const char16_t* text;
        qsizetype count;
    } cases[] = {
        {u"", 0},
        {u"abc", 3},
        {u"e\u0301", 1},                                      // e and a combining accent
        {u"\U0001F600", 1},                                   // one emoji, two UTF-16 units
        {u"\U0001F1E9\U0001F1EA", 1},                         // a flag: two regional indicators
        {u"\U0001F468\u200D\U0001F469\u200D\U0001F467", 1},   // a family joined by ZWJ
    };
    for (const auto& c : cases)
        EXPECT_EQ(Text::graphemeCount(c.text), c.count) << QString::fromUtf16(c.text).toStdString();
    EXPECT_EQ(Text::leftGraphemes(u"e\u0301tude", 2), QStringLiteral("e\u0301t"));
    EXPECT_EQ(Text::leftGraphemes(u"ab", 5), QStringLiteral("ab"));
}

TEST(Text, FoldingIgnoresCaseDiacriticsAndWidth) {
    const struct {
        const char16_t* text;
        const char16_t* folded;
    } cases[] = {
        {u"Café", u"cafe"},
        {u"CAFE\u0301", u"cafe"},
        {u"ＣＡＦＥ１２", u"cafe12"},   // full-width letters and digits
        {u"ｶ", u"カ"},                  // half-width katakana
        {u"Straße", u"strasse"},
        {u"Ørsted", u"ørsted"},   // a letter of its own, not a diacritic
    };
    for (const auto& c : cases)
        EXPECT_EQ(Text::folded(c.text), QString::fromUtf16(c.folded)) << QString::fromUtf16(c.text).toStdString();
}

TEST(Text, LocalizedStandardOrderComparesDigitRunsByValue) {
    QStringList names = {"Profile 10", "profile 3", "Default", "Profile 2", "Profile 1"};
    std::stable_sort(names.begin(), names.end(),
                     [](const QString& a, const QString& b) { return Text::localizedStandardCompare(a, b) < 0; });
    EXPECT_EQ(names, QStringList({"Default", "Profile 1", "Profile 2", "profile 3", "Profile 10"}));
    EXPECT_EQ(Text::localizedStandardCompare(u"work", u"Work"), 0);
}

TEST(Text, PlainOrderIsByScalarAfterNormalising) {
    EXPECT_LT(Text::plainCompare(u"Profile 10", u"Profile 2"), 0);
    EXPECT_LT(Text::plainCompare(u"Zeta", u"alpha"), 0);             // capitals first
    EXPECT_EQ(Text::plainCompare(u"caf\u00E9", u"cafe\u0301"), 0);   // canonically equal
    // U+1F600 is two UTF-16 units starting 0xD83D, yet it sorts after U+FF01.
    EXPECT_GT(Text::plainCompare(u"\U0001F600", u"\uFF01"), 0);
    EXPECT_LT(Text::plainCompare(u"ab", u"abc"), 0);
}
