/*
 * Checks the text rules that the page index rests on: cutting text, paths and hosts into folded
 * words, reducing text to bare letters and digits, splitting and decoding addresses, and
 * recognising a results page by its title. Each test runs a table of inputs through one function
 * and compares the result with the expected text. Word lists are joined with spaces first, so
 * order and repeats are compared too.
 */
#include "Ranking/PageWords.h"
#include "Support/TestHome.h"

#include <gtest/gtest.h>

namespace {

// Words joined by single spaces, readable in a failure message.
std::string spaced(const std::vector<QByteArray>& words) {
    QByteArray out;
    // The separator depends on what is already in the buffer, so the first word has no space
    // before it and an empty list gives an empty string.
    for (const QByteArray& word : words)
        out += (out.isEmpty() ? "" : " ") + word;
    return out.toStdString();
}

}

// Folding removes accents, turns full-width letters into plain ones and can lengthen a word, as
// "ß" becomes "ss". Characters such as "½" keep their form and are not split into digits. Repeated
// words stay in the list, as "a b a" shows.
TEST(PageWords, CutsFoldsAndKeepsRepeats) {
    const struct {
        const char16_t* text;
        const char* words;
    } cases[] = {
        {u"Hello, World!", "hello world"},
        {u"a--b a", "a b a"},
        {u"tab\there\nnow", "tab here now"},
        {u"x86_64 v2.0", "x86 64 v2 0"},
        {u"Café Crème", "cafe creme"},
        {u"ＣＡＦＥ", "cafe"},
        {u"Straße", "strasse"},
        {u"2½ cups", "2½ cups"},   // a numeric character joins the word
        {u"Ⅻ chapters", "ⅻ chapters"},
        {u"€5 deal", "5 deal"},   // a currency sign ends it
        {u"🙂fun", "fun"},
        {u"𝐀bc", "𝐀bc"},           // four UTF-8 bytes, no case mapping
        {u"\xD800lone", "lone"},   // a lone surrogate reads as a replacement character
        {u"", ""},
        {u" ,;- ", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(spaced(pageWords(c.text)), c.words) << QString::fromUtf16(c.text).toStdString();
}

// The path ends at "?" or "#", so a slash inside a query does not start one. Escapes are decoded
// before the text is cut into words. The 24-byte limit applies to the folded word: "%C3%BC"
// becomes a single "u", which leaves 25 bytes, still one too many.
TEST(AddressWords, PathOnlyDecodedAndNoLongWords) {
    const struct {
        const char* address;
        const char* words;
    } cases[] = {
        {"https://example.com/Docs/Getting-Started?topic=hidden#frag", "docs getting started"},
        {"https://example.com/caf%C3%A9/menu", "cafe menu"},
        {"https://example.com/bad%E9/x", "bad e9 x"},   // not UTF-8: left as written
        {"https://example.com/100%/x", "100 x"},        // a stray "%": left as written
        {"https://example.com/abcdefghijklmnopqrstuvwxyz/short", "short"},
        {"https://example.com/abcdefghijklmnopqrstuvwx/ok", "abcdefghijklmnopqrstuvwx ok"},   // 24 bytes stay
        {"https://example.com/%C3%BCberlangeswortmitumlauten/y", "y"},                        // 25 bytes folded
        {"https://example.com", ""},
        {"https://example.com?next=/a/b", ""},
        {"mailto:someone@example.com/x", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(spaced(addressWords(QString::fromUtf8(c.address))), c.words) << c.address;
}

// The public suffix goes as a whole, "co.uk" as well as "com", and the remaining labels keep their
// order. Only a label that is exactly "www" is dropped, so "www3" stays.
TEST(HostWords, HostLessSuffixAndWww) {
    TestHome home;
    const struct {
        const char* host;
        const char* words;
    } cases[] = {
        {"www.bbc.co.uk", "bbc"},
        {"docs.github.com", "docs github"},
        {"a.b.example.co.uk", "a b example"},
        {"www3.shop.example.com", "www3 shop example"},
        {"10.0.0.1", "10"},
        {"localhost", "localhost"},
        {"[::1]", "1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(spaced(hostWords(QString::fromUtf8(c.host))), c.words) << c.host;
}

TEST(Squash, LettersAndDigitsOnly) {
    const struct {
        const char* bytes;
        // Says whether "%" starts an escape. When it does not, "%" is dropped like any other mark
        // and the digits after it stay, which turns "%20" into "20".
        bool encoded;
        const char* squashed;
    } cases[] = {
        {"Garden Roses+Care", false, "gardenrosescare"},
        {"garden%20roses+care", true, "gardenrosescare"},
        {"garden%20roses", false, "garden20roses"},
        {"%41BC", true, "abc"},   // the escape's capital is lowered too
        {"%2541", true, "41"},    // what an escape stands for is not decoded again
        {"100%", true, "100"},
        {"%4", true, "4"},
        {"%zz1", true, "zz1"},
        {"Café Noir", false, "cafenoir"},
        {"caf%C3%A9", true, "cafe"},   // an escape of a non-ASCII byte
        {"caf%C3%A9", false, "cafc3a9"},
        {"café%ZZ", true, "cafezz"},   // decoding fails: the text as it was
        {"%E9t%E9", true, "e9te9"},    // not UTF-8 once decoded: as it was
        {"\xff\xfe"
         "ab",
         false, "ab"},   // invalid UTF-8 is replaced
        {"", true, ""},
    };
    // The flag is part of the message because the same bytes appear in the table with both values.
    for (const auto& c : cases)
        EXPECT_EQ(squash(c.bytes, c.encoded).toStdString(), c.squashed) << c.bytes << " " << c.encoded;
}

// The title is cut at marks that have spaces around them, and any of the segments may repeat a
// value, as in "Shop : Lilies". Both sides are compared without case, spaces or accents. A segment
// of three bytes or more may be just the beginning of the value, but a shorter one must equal all
// of it: "ab" matches "q=ab" and not "q=abc".
TEST(SearchPage, TitleRepeatsAQueryValue) {
    // With "q=" in front, 298 letters make a piece of exactly 300 bytes, the longest that is read.
    // One more letter makes 301.
    const QString longValue(298, u'a');
    const struct {
        QString address;
        QString title;
        bool search;
    } cases[] = {
        {"https://www.google.com/search?q=garden%20roses+care", "garden roses care - Google Search", true},
        {"https://www.google.com/search?q=garden+roses+care", "Garden Roses Care", true},
        {"https://shop.example/item?id=42", "Blue Kettle", false},
        {"https://example.com/roses", "roses", false},
        {"https://example.com/p?q=ab", "ab", true},               // short, but the whole value
        {"https://example.com/p?q=abc", "ab", false},             // short and only a prefix
        {"https://example.com/p?q=abcdef", "abc | Site", true},   // a segment of 3 bytes
        {"https://example.com/p?q=x", "x", false},                // values under 2 bytes are not kept
        {"https://example.com/p?tag=&&q=lilies", "Lilies · Shop", true},
        {"https://example.com/p?q=lilies", "Lilies-Shop", false},   // a mark needs spaces around it
        {"https://example.com/p?q=lilies", "Shop : Lilies", true},
        {"https://example.com/p?q=lilies", "lilies and roses", false},
        {"https://example.com/p?lilies", "lilies", false},   // a piece without "="
        {"https://example.com/p#q=lilies", "lilies", false},
        {"mailto:a@example.com?subject=lilies", "lilies", false},
        {"https://example.com/s?q=caf%C3%A9", "Café – Search", true},
        {"https://example.com/p?q=" + longValue, longValue, true},           // a piece of 300 bytes
        {"https://example.com/p?q=a" + longValue, "a" + longValue, false},   // 301 bytes: ignored
    };
    for (const auto& c : cases)
        EXPECT_EQ(isSearchPage(c.address, c.title), c.search)
            << c.address.left(60).toStdString() << " | " << c.title.left(40).toStdString();
}

// The path keeps its leading slash and the query loses its "?". A "#" ends both, so a "?" or "/"
// after it belongs to neither. Without "//" in the address both pieces are empty, whatever
// follows.
TEST(PageWords, PathAndQueryAfterTheDoubleSlash) {
    const struct {
        const char* address;
        const char* path;
        const char* query;
    } cases[] = {
        {"https://a.com/x/y?z=1#f", "/x/y", "z=1"},
        {"https://a.com?z=1", "", "z=1"},
        {"https://a.com/x?", "/x", ""},
        {"https://a.com/p#f?z", "/p", ""},
        {"https://a.com#f/p", "", ""},
        {"https:/a.com/x?y", "", ""},
        {"mailto:a@b.com?x=1", "", ""},
    };
    for (const auto& c : cases) {
        const PathAndQuery pieces = pathAndQuery(QString::fromUtf8(c.address));
        EXPECT_EQ(pieces.path, c.path) << c.address;
        EXPECT_EQ(pieces.query, c.query) << c.address;
    }
}

// Decoding is all or nothing: when the bytes do not form UTF-8, or a "%" has no digits after it,
// the text comes back as written. A "+" is left alone here and does not become a space.
TEST(PageWords, DecodedOnlyWhenTheEscapesAreUtf8) {
    const struct {
        const char* text;
        const char16_t* decoded;
    } cases[] = {
        {"caf%C3%A9", u"café"}, {"a%20b", u"a b"}, {"%E9", u"%E9"}, {"100%", u"100%"}, {"plain+text", u"plain+text"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decoded(QString::fromUtf8(c.text)), QString::fromUtf16(c.decoded)) << c.text;
}
