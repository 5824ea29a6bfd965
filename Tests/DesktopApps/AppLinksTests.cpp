/*
 * Follows a rule from a single example to its use: learn turns a page address and the app link it
 * opened into an AppLink, adding puts that into a list by replacing, merging or appending, and
 * link fills the template of a fitting rule for a new address. The helper steps split, siblings,
 * dropMissing, valueKindOf and shape are tested on their own. Tests that work out a site run in
 * AppLinksTest, which sets the shared suffix list first; the others do without it. Templates and
 * paths are compared as short text made by the two written functions.
 */
#include "DesktopApps/AppLinks.h"

#include "Support/Seeds.h"

#include <gtest/gtest.h>

namespace {

// The published suffix list, so that www.tunes.co.uk has the site tunes.co.uk.
class AppLinksTest : public ::testing::Test {
protected:
    void SetUp() override { Suffixes::setSharedForTesting(seedSuffixes()); }
    // The list is shared by the whole process, so it is taken back here to keep it from reaching
    // tests outside this fixture.
    void TearDown() override { Suffixes::setSharedForTesting(nullptr); }
};

// The app behind the rules in these tests: learn is expected to copy bundleID into app and name
// into appName, and rule does the same by hand.
const DesktopApp tunes{"com.example.Tunes", "Tunes", "/Applications/Tunes.app"};

// A template written as its text with the other parts in braces: "tunes://{path 0}/{path 1}".
QString written(const QList<LinkPart>& parts) {
    // std::visit needs an overload for each kind of part, so a new kind will not compile until it
    // has a written form here.
    struct Writer {
        QString operator()(const LinkPart::Text& part) const { return part.text; }
        QString operator()(const LinkPart::Host&) const { return QStringLiteral("{host}"); }
        QString operator()(const LinkPart::Site&) const { return QStringLiteral("{site}"); }
        QString operator()(const LinkPart::Path& part) const { return QStringLiteral("{path %1}").arg(part.index); }
        QString operator()(const LinkPart::Query& part) const { return QStringLiteral("{query %1}").arg(part.name); }
    };
    QString text;
    for (const LinkPart& part : parts)
        text += std::visit(Writer{}, part.value);
    return text;
}

// A path written as its pieces, a value as its kind in angle brackets: "track <any>".
QString written(const QList<PathPiece>& path) {
    QStringList pieces;
    for (const PathPiece& piece : path) {
        const auto* word = std::get_if<PathPiece::Word>(&piece.value);
        // A piece is either a word or a value; with a third kind, std::get would throw here.
        pieces.append(word ? word->text : u'<' + rawValue(std::get<PathPiece::Value>(piece.value).kind) + u'>');
    }
    return pieces.join(u' ');
}

PathPiece word(const char* text) {
    return PathPiece{PathPiece::Word{QString::fromUtf8(text)}};
}
PathPiece value(ValueKind kind) {
    return PathPiece{PathPiece::Value{kind}};
}
LinkPart text(const char* text) {
    return LinkPart{LinkPart::Text{QString::fromUtf8(text)}};
}
// The index counts path segments from zero: in /track/Ab1, segment(1) is Ab1.
LinkPart segment(qint64 index) {
    return LinkPart{LinkPart::Path{index}};
}
LinkPart query(const char* name) {
    return LinkPart{LinkPart::Query{QString::fromUtf8(name)}};
}

// The example is left empty and the time is 1, so tests that look at either set their own. Without
// anyHost the rule is meant for exactly the given host.
AppLink rule(const char* host, QList<PathPiece> path, QList<LinkPart> parts, bool anyHost = false) {
    return AppLink{tunes.bundleID, tunes.name, QString::fromUtf8(host), anyHost, path, parts, QString(), 1};
}

}

// Only ASCII counts. Digits alone are digits; letters with "-" or "_" are letters, even when they
// could be hex, as in deadbeef. A mix of digits and the letters a to f is hex from eight
// characters on: deadbee1 has eight and is hex, a1b2c3d has seven and is any. Whatever is left is
// any, including percent escapes and digits of other scripts.
TEST(ValueKind, OfASegment) {
    const struct {
        const char* segment;
        ValueKind kind;
    } cases[] = {
        {"12345", ValueKind::digits}, {"deadbeef", ValueKind::letters},     {"deadbee1", ValueKind::hex},
        {"abc123", ValueKind::any},   {"a1b2c3d4e5", ValueKind::hex},       {"A1B2C3D4", ValueKind::hex},
        {"a1b2c3d", ValueKind::any},  {"billing-page", ValueKind::letters}, {"snake_case", ValueKind::letters},
        {"NW-320", ValueKind::any},   {"caf%C3%A9", ValueKind::any},        {"v1.2", ValueKind::any},
        {"~user", ValueKind::any},    {"a1b2c3d4g5", ValueKind::any},       {"\u0661\u0662", ValueKind::any},
    };
    for (const auto& c : cases)
        EXPECT_EQ(valueKindOf(QString::fromUtf8(c.segment)), c.kind) << c.segment;
}

TEST_F(AppLinksTest, TwoExamplesOfOneShapeMergeIntoOneRule) {
    // The word track is in both addresses, so the template copies it as {path 0} although the path
    // keeps it as a fixed word. That is what lets a second section share the template later.
    const auto track =
        AppLinks::learn(u"https://tunes.example/track/Qx7Lm2Pa9", u"tunes://track/Qx7Lm2Pa9", tunes, 100, std::nullopt);
    ASSERT_TRUE(track);
    EXPECT_EQ(written(track->linkTemplate), "tunes://{path 0}/{path 1}");
    EXPECT_EQ(written(track->path), "track <any>");
    EXPECT_EQ(track->host, "tunes.example");
    EXPECT_FALSE(track->anyHost);
    EXPECT_EQ(track->app, "com.example.Tunes");
    EXPECT_EQ(track->appName, "Tunes");
    EXPECT_EQ(track->example, "https://tunes.example/track/Qx7Lm2Pa9");
    EXPECT_EQ(track->learned, 100);

    const auto album =
        AppLinks::learn(u"https://tunes.example/album/Rt5Kp0Lw3", u"tunes://album/Rt5Kp0Lw3", tunes, 200, std::nullopt);
    ASSERT_TRUE(album);
    EXPECT_EQ(written(album->path), "album <any>");
    // Equal templates are the condition for the merge below.
    EXPECT_EQ(album->linkTemplate, track->linkTemplate);

    // Pieces are merged position by position: track and album are different words of letters and
    // become <letters>, while <any> with <any> stays. Example and time come from the newer rule.
    const QList<AppLink> merged = AppLinks::adding(*album, {*track}, true);
    ASSERT_EQ(merged.size(), 1);
    EXPECT_EQ(written(merged[0].path), "<letters> <any>");
    EXPECT_EQ(merged[0].example, album->example);
    EXPECT_EQ(merged[0].learned, 200);

    // Without merging the second example is a rule of its own.
    EXPECT_EQ(AppLinks::adding(*album, {*track}, false), QList<AppLink>({*track, *album}));

    // No example named playlist; it opens because the merged rule takes letters in the first
    // place.
    const auto found = AppLinks::link(u"https://tunes.example/playlist/Zz9", merged);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->link, "tunes://playlist/Zz9");
}

// Each row gives one page and app link with the template, path and host to be learned from them.
// Host, site, path segments and query values found in the link become references, and the rest of
// the link stays as fixed text. At least one segment or query value has to be copied, or the link
// would be the same for each page of the site.
TEST_F(AppLinksTest, LearnsWhatTheAppLinkCopies) {
    const struct {
        const char* page;
        const char* link;
        const char* parts;   // empty: nothing is learned
        const char* path;
        const char* host;
    } cases[] = {
        // The full host is replaced before the shorter site; the rule then takes the whole site.
        {"https://www.tunes.co.uk/track/123", "tunes://www.tunes.co.uk/track/123", "tunes://{host}/{path 0}/{path 1}",
         "track <digits>", "tunes.co.uk"},
        {"https://www.tunes.co.uk/t/123", "tunes://open?site=tunes.co.uk&id=123",
         "tunes://open?site={site}&id={path 1}", "t <digits>", "tunes.co.uk"},
        // A segment inside a longer token (12 in 123, 12 next to letters) is not copied.
        {"https://a.example/item/12", "app://item/123/x12", "app://{path 0}/123/x12", "item 12", "a.example"},
        // A copied segment with capitals is a value; a lower-case word of letters stays a word.
        {"https://a.example/Docs/cafe-au-lait", "app://Docs/cafe-au-lait", "app://{path 0}/{path 1}",
         "<letters> cafe-au-lait", "a.example"},
        // A repeated segment always refers to its first place; one character is never copied.
        {"https://a.example/ab/ab/c", "app://ab/c", "app://{path 0}/c", "ab ab c", "a.example"},
        // A query item as name and value, and its value on its own elsewhere.
        {"https://a.example/x?ref=ab", "app://open?ref=ab&to=ab", "app://open?ref={query ref}&to={query ref}", "x",
         "a.example"},
        // A one-character value is copied only after its name.
        {"https://a.example/x?n=5", "app://x?n=5&m=5", "app://x?n={query n}&m=5", "x", "a.example"},
        // Copying only the host, or nothing, teaches nothing.
        {"https://www.a.example/x/y", "app://www.a.example", "", "", ""},
        {"https://a.example/x/12", "app://home", "", "", ""},
        // No app link: a web or file link, or text without a scheme.
        {"https://a.example/x/12", "https://a.example/x/12", "", "", ""},
        {"https://a.example/x/12", "FILE:///x/12", "", "", ""},
        {"https://a.example/x/12", "x/12", "", "", ""},
        // No page: not a web link, or no host.
        {"ftp://a.example/x/12", "app://x/12", "", "", ""},
        {"file:///x/12", "app://x/12", "", "", ""},
        // A scheme made of a copied segment could turn another page into a web link.
        {"https://a.example/tunes/12345", "tunes://play/12345", "", "", ""},
    };
    for (const auto& c : cases) {
        const auto learned =
            AppLinks::learn(QString::fromUtf8(c.page), QString::fromUtf8(c.link), tunes, 1, std::nullopt);
        // An empty string here stands for a pair that must be refused, and there is no rule to
        // look into after that.
        if (!*c.parts) {
            EXPECT_FALSE(learned) << c.page << " " << c.link;
            continue;
        }
        ASSERT_TRUE(learned) << c.page << " " << c.link;
        EXPECT_EQ(written(learned->linkTemplate), c.parts) << c.page;
        EXPECT_EQ(written(learned->path), c.path) << c.page;
        EXPECT_EQ(learned->host, c.host) << c.page;
        EXPECT_EQ(learned->anyHost, learned->host != hostOf(QString::fromUtf8(c.page))) << c.page;
    }
}

TEST_F(AppLinksTest, GivenWordsFixThePathPieces) {
    const QString page = QStringLiteral("https://a.example/acme/issue/42");
    const QString link = QStringLiteral("tracker://acme/issue/42");
    // The words decide only the path; the template is the same in each row. With a set, a segment
    // in it is a fixed word and one outside it is <any>, so 42 is not narrowed to digits. An empty
    // set therefore makes each piece <any>, while no set leaves the choice to learn, which gives
    // <digits> for 42.
    const struct {
        std::optional<QSet<QString>> words;
        const char* path;
    } cases[] = {
        {QSet<QString>{"issue"}, "<any> issue <any>"},
        {QSet<QString>{"acme", "issue", "42"}, "acme issue 42"},
        {QSet<QString>{}, "<any> <any> <any>"},
        {std::nullopt, "acme issue <digits>"},
    };
    for (const auto& c : cases) {
        const auto learned = AppLinks::learn(page, link, tunes, 1, c.words);
        ASSERT_TRUE(learned);
        EXPECT_EQ(written(learned->linkTemplate), "tracker://{path 0}/{path 1}/{path 2}");
        EXPECT_EQ(written(learned->path), c.path);
    }
}

// Whatever learn accepts must lead back to the link it was taught with. The pairs include a host
// in the query, a percent escape, a plus sign and a fragment, which have to come out exactly as
// written, neither decoded nor encoded again.
TEST_F(AppLinksTest, ALearnedRuleGivesBackItsOwnAppLink) {
    const struct {
        const char* page;
        const char* link;
    } pairs[] = {
        {"https://tunes.example/track/Qx7Lm2Pa9", "tunes://track/Qx7Lm2Pa9"},
        {"https://www.tunes.co.uk/album/deadbee1cafe", "tunes://album?host=www.tunes.co.uk&id=deadbee1cafe"},
        {"https://a.example/u/caf%C3%A9/posts/7", "app://user/caf%C3%A9?post=7#top"},
        {"https://a.example/search?q=blue+note&page=2", "app://search?q=blue+note&p=2"},
    };
    for (const auto& pair : pairs) {
        const auto learned =
            AppLinks::learn(QString::fromUtf8(pair.page), QString::fromUtf8(pair.link), tunes, 1, std::nullopt);
        ASSERT_TRUE(learned) << pair.page;
        // The list holds just the learned rule, so the link cannot come from anywhere else.
        const auto found = AppLinks::link(QString::fromUtf8(pair.page), {*learned});
        ASSERT_TRUE(found) << pair.page;
        EXPECT_EQ(found->link, pair.link);
    }
}

TEST(AppLinks, SplitReplacesOnlyWholeTokens) {
    // Segment 9 is merely a mark that is easy to see in the result. An occurrence counts when no
    // letter or digit touches it on either side, and case matters. In 1212-12 the first 12 runs
    // into a 1 and the second follows a 2, so only the last is replaced. The letter U+1D400 takes
    // two UTF-16 units, and both must be read together to see that it is a letter.
    const struct {
        const char* text;
        const char* needle;
        const char* parts;
    } cases[] = {
        {"x/123/y", "123", "x/{path 9}/y"},
        {"x/1234/y", "123", "x/1234/y"},
        {"1212-12", "12", "1212-{path 9}"},   // rejected occurrences overlap the next try
        {"12/12", "12", "{path 9}/{path 9}"},
        {"-x-x", "-x", "{path 9}{path 9}"},   // right after a replacement nothing before counts
        {"\u00e912", "12", "\u00e912"},       // a letter beyond ASCII joins the token
        {"\u0663"
         "12",
         "12",
         "\u0663"
         "12"},   // so does a digit of another script
        {"12\U0001D400", "12", "12\U0001D400"},
        {"ab", "AB", "ab"},
        {"", "12", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(written(AppLinks::split(QString::fromUtf8(c.text), QString::fromUtf8(c.needle), {segment(9)})),
                  QString::fromUtf8(c.parts))
            << c.text << " at " << c.needle;
    }
}

TEST(AppLinks, SiblingsOfOneSectionAreTheOtherSectionsTheSiteTakes) {
    const SiteApp site{"tunes.example",
                       "ABCDE12345",
                       {"/track/*", "/album/*", "/top-10/*", "/a/b/*", "/*", "/Artist/*", "/playlist/*"},
                       {"/playlist/*"},
                       {"com.example.Tunes"}};
    // The section is swapped in the page and in the app link alike, while the identifier, query
    // and fragment stay. The results follow the order of the site's paths.
    EXPECT_EQ(AppLinks::siblings(u"https://tunes.example/track/Qx7?s=1#f", u"tunes://track/Qx7?from=web", site),
              QList<AppLinks::Sibling>({{"https://tunes.example/album/Qx7?s=1#f", "tunes://album/Qx7?from=web"},
                                        {"https://tunes.example/top-10/Qx7?s=1#f", "tunes://top-10/Qx7?from=web"}}));

    // Siblings need a page of exactly two segments, the first a lower-case section the site takes,
    // and an app link with that section right after "://". Each row breaks one of these, so no
    // guess is made.
    const struct {
        const char* page;
        const char* link;
    } none[] = {
        {"https://tunes.example/track", "tunes://track"},
        {"https://tunes.example/track/Qx7/x", "tunes://track/Qx7/x"},
        {"https://tunes.example/track/Qx7", "tunes://song/Qx7"},
        {"https://tunes.example/track/Qx7", "tunes://Qx7/track"},
        {"https://tunes.example/track/Qx7", "tunes:track/Qx7"},
        {"https://tunes.example/track/Qx7", "tunes://?track/Qx7"},
        {"https://tunes.example/Track/Qx7", "tunes://Track/Qx7"},
        {"https://tunes.example/track/Qx7", "not a link"},
    };
    for (const auto& c : none)
        EXPECT_TRUE(AppLinks::siblings(QString::fromUtf8(c.page), QString::fromUtf8(c.link), site).isEmpty())
            << c.page << " " << c.link;
}

TEST(AppLinks, AddingReplacesMergesOrAppends) {
    // Whether two paths may merge depends on what the template copies: this one uses both
    // segments, the next only the second, with a fixed x in place of the first.
    const QList<LinkPart> copiesBoth{text("t://"), segment(0), text("/"), segment(1)};
    const QList<LinkPart> copiesSecond{text("t://x/"), segment(1)};
    const AppLink digits = rule("a.example", {word("item"), value(ValueKind::digits)}, copiesBoth);
    // Differs from digits in its host alone, so it must come through each call untouched.
    const AppLink other = rule("b.example", {word("item"), value(ValueKind::digits)}, copiesBoth);

    // Same app, host and path: replaced in place, template and all.
    AppLink newer = rule("a.example", {word("item"), value(ValueKind::digits)}, copiesSecond);
    newer.learned = 5;
    // Merging is off, which shows that replacing does not depend on it. The neighbours on both
    // sides show that the new rule keeps the old one's place instead of moving to the end.
    EXPECT_EQ(AppLinks::adding(newer, {other, digits, other}, false), QList<AppLink>({other, newer, other}));

    // Differing pieces widen to the narrowest kind that takes both, a word counting as the kind of
    // its text: 42 is digits, thing is letters, x2 is any. Digits and hex give hex, since digits
    // are hex too; digits and letters give any.
    const struct {
        QList<PathPiece> path;
        QList<LinkPart> parts;
        const char* merged;   // empty: appended
    } cases[] = {
        {{word("item"), value(ValueKind::hex)}, copiesBoth, "item <hex>"},
        {{word("item"), value(ValueKind::letters)}, copiesBoth, "item <any>"},
        {{word("thing"), value(ValueKind::digits)}, copiesBoth, "<letters> <digits>"},
        {{word("item"), word("42")}, copiesBoth, "item <digits>"},
        {{word("x2"), value(ValueKind::digits)}, copiesBoth, "<any> <digits>"},
        // Widening a segment the app link does not copy is not allowed.
        {{word("thing"), value(ValueKind::digits)}, copiesSecond, ""},
        {{word("item"), value(ValueKind::digits), word("x")}, copiesBoth, ""},
    };
    for (const auto& c : cases) {
        AppLink added = rule("a.example", c.path, c.parts);
        added.example = QStringLiteral("https://a.example/new");
        added.learned = 9;
        // Both rules share the row's template, so only the paths decide whether they merge.
        AppLink existing = rule("a.example", {word("item"), value(ValueKind::digits)}, c.parts);
        const QList<AppLink> list = AppLinks::adding(added, {other, existing}, true);
        // When the paths cannot merge, the existing rule stays as it was and the new one goes to
        // the end.
        if (!*c.merged) {
            EXPECT_EQ(list, QList<AppLink>({other, existing, added})) << qPrintable(written(c.path));
            continue;
        }
        // Two entries mean that the new rule went into the existing one; the check also guards the
        // index 1 used below.
        ASSERT_EQ(list.size(), 2) << qPrintable(written(c.path));
        EXPECT_EQ(written(list[1].path), c.merged);
        EXPECT_EQ(list[1].example, "https://a.example/new");
        EXPECT_EQ(list[1].learned, 9);
        EXPECT_EQ(list[1].linkTemplate, existing.linkTemplate);
    }
}

TEST_F(AppLinksTest, LinkFillsTheFirstRuleThatFits) {
    // The order is part of the test. The general rule stands first so that the track rule can win
    // only by having more words, hex stands before digits so that 42 goes to hex, and the rule
    // asking for segment 7 stands before the one that works. Here a hex piece takes 42 and cafe,
    // short as they are: the length that valueKindOf asks for when learning does not apply to
    // matching.
    const QList<AppLink> rules = {
        rule("tunes.example", {value(ValueKind::letters), value(ValueKind::any)},
             {text("tunes://"), segment(0), text("/"), segment(1)}),
        rule("tunes.example", {word("track"), value(ValueKind::any)},
             {text("tunes://song/"), segment(1), text("?id="), query("id"), text("&x=1")}),
        rule("tunes.example", {word("id"), value(ValueKind::hex)}, {text("tunes://hex/"), segment(1)}),
        rule("tunes.example", {word("id"), value(ValueKind::digits)}, {text("tunes://digits/"), segment(1)}),
        rule("tunes.example", {word("q"), value(ValueKind::any)}, {text("tunes://q/"), query("id")}),
        rule("tunes.example", {word("f"), value(ValueKind::any)},
             {text("tunes://f/"), segment(1), text("#"), query("t")}),
        rule("tunes.example", {word("stored"), value(ValueKind::any)}, {text("tunes://"), segment(7)}),
        rule("tunes.example", {word("stored"), value(ValueKind::any)}, {text("tunes://ok/"), segment(1)}),
        rule("tunes.co.uk", {word("n"), value(ValueKind::letters)},
             {text("tunes://"), LinkPart{LinkPart::Host{}}, text("/"), segment(1)}, true),
        rule("www.tunes.co.uk", {word("m"), value(ValueKind::letters)}, {text("tunes://m/"), segment(1)}),
        rule("tunes.example", {word("double"), value(ValueKind::any)},
             {text("tunes://d?a=1&&b="), query("b"), text("&&c=2")}),
    };
    const struct {
        const char* url;
        const char* link;   // empty: no rule applies
    } cases[] = {
        // More words first, whatever the stored order.
        {"https://tunes.example/track/Ab1?id=7", "tunes://song/Ab1?id=7&x=1"},
        {"https://tunes.example/album/Ab1", "tunes://album/Ab1"},
        // A missing query item drops its parameter; an empty value keeps it.
        {"https://tunes.example/track/Ab1", "tunes://song/Ab1?x=1"},
        {"https://tunes.example/track/Ab1?id", "tunes://song/Ab1?x=1"},
        {"https://tunes.example/track/Ab1?id=", "tunes://song/Ab1?id=&x=1"},
        // Among rules of as many words the earlier in the list wins.
        {"https://tunes.example/id/42", "tunes://hex/42"},
        {"https://tunes.example/id/cafe", "tunes://hex/cafe"},
        {"https://tunes.example/id/42g", "tunes://id/42g"},
        // A value the app link needs outside its query makes the rule not apply.
        {"https://tunes.example/q/x", "tunes://q/x"},
        {"https://tunes.example/f/x", "tunes://f/x"},
        {"https://tunes.example/f/xy?t=1", "tunes://f/xy#1"},
        // A stored rule naming a segment the link lacks gives way to the next one.
        {"https://tunes.example/stored/x", "tunes://ok/x"},
        // Segment counts: a trailing slash adds none.
        {"https://tunes.example/album/Ab1/", "tunes://album/Ab1"},
        {"https://tunes.example/album", ""},
        {"https://tunes.example/album/Ab1/more", ""},
        // Letters take "-" and "_", never digits.
        {"https://tunes.example/cafe-au-lait/x", "tunes://cafe-au-lait/x"},
        {"https://tunes.example/a1/x", ""},
        // A rule for the whole site takes every host of it; a rule for one host only that host.
        {"https://www.tunes.co.uk/n/abc", "tunes://www.tunes.co.uk/abc"},
        {"https://shop.tunes.co.uk/n/abc", "tunes://shop.tunes.co.uk/abc"},
        {"https://www.tunes.co.uk/m/abc", "tunes://m/abc"},
        {"https://shop.tunes.co.uk/m/abc", ""},
        {"https://TUNES.example/album/Ab1", "tunes://album/Ab1"},
        // Doubled "&" stay when nothing is missing, and go when something is.
        {"https://tunes.example/double/x?b=2", "tunes://d?a=1&&b=2&&c=2"},
        {"https://tunes.example/double/x", "tunes://d?a=1&c=2"},
        // Not a web link, or no host.
        {"tunes://album/Ab1", ""},
        {"file:///album/Ab1", ""},
        {"not a link", ""},
    };
    for (const auto& c : cases) {
        const auto found = AppLinks::link(QString::fromUtf8(c.url), rules);
        if (!*c.link) {
            // The link is read for the message only if there is one, since an empty optional must
            // not be dereferenced.
            EXPECT_FALSE(found) << c.url << " gave " << (found ? found->link.toStdString() : "");
            continue;
        }
        ASSERT_TRUE(found) << c.url;
        EXPECT_EQ(found->link, c.link) << c.url;
        // The rule handed back is one of those passed in, unchanged, so a caller can find it again
        // in its list.
        EXPECT_TRUE(rules.contains(found->rule));
    }
}

// The finished link is judged, not just the template, because a segment of the address may end up
// as its scheme or host. With {path 1}://evil.example/x, /go/https would make a web link to
// another site and is refused, in capitals too, while /go/app makes an ordinary app link. A web
// link is fine within the page's own site, as m.a.example is for a.example. Telling sites apart
// takes the suffix list, hence the fixture.
TEST_F(AppLinksTest, LinkNeverGivesAFileLinkOrAWebLinkToAnotherSite) {
    const QList<LinkPart> schemeFromPath{segment(1), text("://evil.example/x")};
    const struct {
        QList<LinkPart> parts;
        const char* url;
        const char* link;   // empty: refused
    } cases[] = {
        {schemeFromPath, "https://a.example/go/https", ""},
        {schemeFromPath, "https://a.example/go/HTTP", ""},
        {schemeFromPath, "https://a.example/go/file", ""},
        {schemeFromPath, "https://a.example/go/app", "app://evil.example/x"},
        {{text("https://m.a.example/"), segment(1)}, "https://a.example/go/1", "https://m.a.example/1"},
        {{text("https://"), segment(1), text("/")}, "https://a.example/go/b.example", ""},
        {{segment(1), text(":///etc/passwd")}, "https://a.example/go/file", ""},
    };
    for (const auto& c : cases) {
        // The piece after go takes any text, so the path fits in each row and a refusal comes from
        // the link that was built.
        const auto found =
            AppLinks::link(QString::fromUtf8(c.url), {rule("a.example", {word("go"), value(ValueKind::any)}, c.parts)});
        if (!*c.link)
            EXPECT_FALSE(found) << c.url << " gave " << (found ? found->link.toStdString() : "");
        else
            EXPECT_EQ(found ? found->link : QString(), c.link) << c.url;
    }
}

TEST(AppLinks, DropMissingRemovesOnlyQueryParameters) {
    // The mark that stands in a filled template where a value was not there.
    const QString gap(AppLinks::missing);
    // A parameter holding the mark goes together with its "&", and the "?" goes with the last
    // parameter. Once something is dropped, empty parameters go as well: a=1&&id=(mark)&&b=2
    // becomes a=1&b=2, whereas a text without the mark keeps its "&&". A mark in the scheme, path
    // or fragment cannot be left out, so there is no result.
    const struct {
        QString text;
        std::optional<QString> result;
    } cases[] = {
        {"t://x?a=1&&b=2#f", "t://x?a=1&&b=2#f"},  {"t://x?id=" + gap + "&x=1", "t://x?x=1"},
        {"t://x?x=1&id=" + gap, "t://x?x=1"},      {"t://x?id=" + gap, "t://x"},
        {"t://x?id=" + gap + "#top", "t://x#top"}, {"t://x?a=1&&id=" + gap + "&&b=2", "t://x?a=1&b=2"},
        {"t://x/" + gap + "?a=1", std::nullopt},   {"t://x/" + gap, std::nullopt},
        {"t://x?a=1#" + gap, std::nullopt},        {gap + "://x?a=1", std::nullopt},
    };
    // The mark is swapped for "<gap>" in the message so that a failing row can be read.
    for (const auto& c : cases)
        EXPECT_EQ(AppLinks::dropMissing(c.text), c.result) << qPrintable(QString(c.text).replace(gap, "<gap>"));
}

TEST(AppLink, ShapeShowsHostAndPathPieces) {
    // Words show as they are and each value as an ellipsis, whatever its kind; an empty path
    // leaves the host alone, without a slash. A rule for the whole site looks the same as one for
    // a single host, so the shape alone does not tell two such rules apart.
    const struct {
        AppLink rule;
        const char* shape;
    } cases[] = {
        {rule("tunes.example", {word("track"), value(ValueKind::any)}, {}), "tunes.example/track/\u2026"},
        {rule("tunes.example", {}, {}), "tunes.example"},
        {rule("tunes.co.uk", {value(ValueKind::digits), word("x"), value(ValueKind::hex)}, {}, true),
         "tunes.co.uk/\u2026/x/\u2026"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.rule.shape(), QString::fromUtf8(c.shape));
}
