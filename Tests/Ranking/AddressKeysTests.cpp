/*
 * Runs tables of addresses and titles through the functions that turn them into comparable keys,
 * and checks the exact text that comes out. The address functions work on the written string, so
 * text without a scheme and host is a case in their tables. The tests share nothing and can run in
 * any order.
 */
#include "Ranking/AddressKeys.h"

#include <gtest/gtest.h>

TEST(Norm, KeepsLettersMarksAndDigitsLowerCased) {
    const struct {
        const char16_t* text;
        const char16_t* normal;
    } cases[] = {
        {u"Café-Noir 2", u"cafénoir2"},
        {u"Docs.Site", u"docssite"},
        {u"ÉTÉ", u"été"},
        {u"cafe\u0301", u"cafe\u0301"},   // a combining accent is a mark and stays
        {u"  ", u""},
        {u"", u""},
        {u"--!?·", u""},
        {u"١٢٣ Ab", u"١٢٣ab"},             // digits of other scripts stay
        {u"\U0001F600 smile", u"smile"},   // symbols go
        {u"@AZ[`az{/09:", u"azaz09"},      // the edges of ASCII's letters and digits
        {u"ABC Straße", u"abcstraße"},     // other letters after plain ones
    };
    for (const auto& c : cases)
        EXPECT_EQ(norm(QString::fromUtf16(c.text)), QString::fromUtf16(c.normal))
            << QString::fromUtf16(c.text).toStdString();
    // A repeated call must not depend on anything the first call left behind.
    EXPECT_EQ(norm("Twice"), norm("Twice"));
}

// Both sides are compared in normalised form, so xy finds x%20y, and case and pluses make no
// difference. The text must stand at the start of a value: maps is refused for trail+maps. Text
// that normalises to nothing, such as --, finds nothing, although any string begins with the empty
// one.
TEST(IsSearch, SomeQueryValueBeginsWithTheText) {
    const struct {
        const char* address;
        const char* text;
        bool search;
    } cases[] = {
        {"https://s.example/?a=1&q=trail+maps", "trail", true},
        {"https://s.example/?a=1&q=trail+maps", "TRAIL", true},
        {"https://s.example/?a=1&q=trail+maps", "trail maps", true},
        {"https://s.example/?a=1&q=trail+maps", "maps", false},
        {"https://s.example/?q=Trail+Maps+login", "Trail Maps", true},
        {"https://s.example/?q=", "anything", false},
        {"https://s.example/search", "search", false},
        {"https://s.example/?q=abc", "--", false},
        {"https://s.example/?flag&q=x%20y", "xy", true},
        {"not a link:", "x", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isSearch(c.address, c.text), c.search) << c.address << " / " << c.text;
}

// The host is lower-cased while the scheme keeps its case, and a port stays even where it is the
// scheme's default, as 443 here. The user name and password are dropped, and an address without //
// comes back whole.
TEST(OriginString, SchemeHostAndWrittenPort) {
    const struct {
        const char* address;
        const char* origin;
    } cases[] = {
        {"Scheme://Shop.NAME:8080/path?x=1", "Scheme://shop.name:8080"},
        {"https://a.example:443/x", "https://a.example:443"},
        {"https://user:pw@a.example/x#f", "https://a.example"},
        {"mailto:a", "mailto:a"},
        {"not a link:", "not a link:"},
        {"file:///etc/hosts", "file://"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(originString(c.address), c.origin) << c.address;
}

// The keys start with the host argument as given, not with the host in the address. Empty pieces
// are skipped, so /Docs//API/Guide/ gives three keys, and eight pieces stop at six keys. %41b
// stays escaped and does not become ab.
TEST(PathKeys, HostAndUpToSixLowerCasedPieces) {
    const struct {
        const char* address;
        const char* host;
        QStringList keys;
    } cases[] = {
        {"scheme://Host.Name:8080/Docs//API/Guide/?q=1#top", "h", {"h/docs", "h/docs/api", "h/docs/api/guide"}},
        {"https://a.example/1/2/3/4/5/6/7/8",
         "a",
         {"a/1", "a/1/2", "a/1/2/3", "a/1/2/3/4", "a/1/2/3/4/5", "a/1/2/3/4/5/6"}},
        {"a.example/docs", "a", {}},
        {"https://a.example", "a", {}},
        {"https://a.example/", "a", {}},
        {"scheme://a.b?x=/c/d", "a", {}},
        {"https://a.example/Docs/API", "", {"/docs", "/docs/api"}},
        {"https://a.example/%41b", "a", {"a/%41b"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pathKeys(c.address, c.host), c.keys) << c.address;
}

TEST(TitleSeparators, NeedWhiteSpaceOnBothSides) {
    const struct {
        const char16_t* title;
        int matches;
    } cases[] = {
        {u"Inbox - Mail", 1},      {u"Inbox-Mail", 0},      {u"e-mail · 10:30 | a |b", 2},
        {u"A — B – C : D • E", 4}, {u"A\u00A0|\u00A0B", 1},   // white space of any script
    };
    for (const auto& c : cases) {
        int count = 0;
        // hasNext() does not advance the iterator, so without next() in the loop header the loop
        // would not end.
        for (auto it = titleSeparators().globalMatch(QString::fromUtf16(c.title)); it.hasNext(); it.next())
            ++count;
        EXPECT_EQ(count, c.matches) << QString::fromUtf16(c.title).toStdString();
    }
}

// A title without separators comes back as one piece, and an empty title as one empty piece, not
// as an empty list.
TEST(TitlePieces, SplitAtSeparatorsOnly) {
    const struct {
        const char16_t* title;
        QStringList pieces;
    } cases[] = {
        {u"Inbox - Mail", {"Inbox", "Mail"}},      {u"Inbox-Mail", {"Inbox-Mail"}},
        {u"Plain title", {"Plain title"}},         {u"", {""}},
        {u"A \u2014 B \u2022 C", {"A", "B", "C"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(titlePieces(QString::fromUtf16(c.title)), c.pieces) << QString::fromUtf16(c.title).toStdString();
}
