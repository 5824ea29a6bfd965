/*
 * Checks how hand-written visits, titles and bookmarks turn into pages, and how a search over
 * those pages selects and orders them. Each test fills the facts of one or two profiles through
 * the Pages fixture, then either groups one profile's facts directly or builds an index over both.
 * The facts have to be complete before that call, since its result is what the test examines.
 * Grouping tests look at titles, addresses and counts. Index tests look at search results or at
 * the sorted words and the page numbers stored beside them.
 */
#include "Ranking/PageIndex.h"
#include "Support/TestHome.h"

#include <gtest/gtest.h>

namespace {

// Two profiles of one browser whose history and bookmarks are written by hand.
struct Pages {
    // Members are constructed in the order they are declared, so this one exists before the
    // browser is made and is destroyed after everything else here.
    TestHome home;
    BrowserPtr browser = Browser::make("Chrome", "com.google.Chrome", "", Family::chromium, "/nowhere");
    std::vector<ProfilePtr> profiles;
    // Keyed by the same pointers that profiles holds. Removing an entry is how a test describes a
    // profile that has no facts.
    std::unordered_map<ProfilePtr, FactsPtr> facts;

    Pages() {
        // Tests refer to these two by position, 0 and 1, so the default argument "which = 0" means
        // the first one.
        browser->setProfiles({{"Default", "A", "", "", "/nowhere/Default", std::nullopt, std::nullopt},
                              {"Profile 1", "B", "", "", "/nowhere/Profile 1", std::nullopt, std::nullopt}});
        profiles = browser->profiles();
        // Both profiles start with their own empty facts, so of() finds an entry even for a
        // profile that a test leaves without visits.
        for (const auto& profile : profiles)
            facts.emplace(profile, std::make_shared<Facts>());
    }
    // The lookup throws when the entry has been erased, so a test that drops a profile's facts
    // must do so after its last visit() or bookmark() for that profile.
    Facts& of(int which) { return *facts.at(profiles[std::size_t(which)]); }
    // An address visited at each of the times, under a title.
    Pages& visit(const QString& url, const QString& title, std::initializer_list<double> times, int which = 0) {
        // One record is added per time, while the title is stored once for the address. With {50,
        // 60} the address gets two visits under a single title.
        for (double time : times)
            of(which).visits.append(Visit{time, url, "", VisitKind::link});
        of(which).titles.insert(url, title);
        return *this;
    }
    // Adds no visit and no history title, so a test can tell apart what a bookmark brings by
    // itself and what it adds to a visited page.
    Pages& bookmark(const QString& url, const QString& title, double added, int which = 0) {
        of(which).bookmarks.append(Bookmark{url, title, added});
        return *this;
    }
    // Grouping sees one profile at a time, so pages of different profiles can meet only in
    // build().
    std::vector<PageGroup> groups(int which = 0) { return pageGroups(of(which)); }
    // Hands over both profiles in their order together with the facts. Page numbers in the index
    // follow that order, which the tie and the posting tests depend on.
    std::unique_ptr<PageIndex> build() const { return std::make_unique<PageIndex>(profiles, facts); }
};

// The titles of the pages found, in their order.
QStringList titles(const PageResults& results) {
    QStringList out;
    for (const Page& page : results.pages)
        out.append(page.title);
    return out;
}

}

TEST(PageGroups, OneTitleOnOneHostIsOnePage) {
    const struct {
        double a, b;
        const char* url;
    } cases[] = {
        {10, 20, "https://docs.example.com/b"},
        {20, 10, "https://docs.example.com/a"},
        {15, 15, "https://docs.example.com/a"},   // equal times: the smaller address stays
    };
    for (const auto& c : cases) {
        Pages pages;
        // The second title differs only by surrounding white space, which must be trimmed before
        // titles are compared, or there would be two groups. The extra visit at time 1 is older
        // than the others, so it raises the visit count without deciding the address or the last
        // time.
        pages.visit("https://docs.example.com/b", "Guide", {c.b})
            .visit("https://docs.example.com/a", "  Guide\n", {c.a, 1});
        const auto groups = pages.groups();
        ASSERT_EQ(groups.size(), 1u) << c.url;
        EXPECT_EQ(groups[0].title, "Guide");
        EXPECT_EQ(groups[0].url, c.url);
        // The group takes its time from the newest visit of either address. Its visits are the
        // sum, 1 + 2 = 3, while its addresses count distinct ones, 2.
        EXPECT_EQ(groups[0].last, std::max(c.a, c.b));
        EXPECT_EQ(groups[0].visits, 3);
        EXPECT_EQ(groups[0].addresses, 2);
        EXPECT_EQ(groups[0].host, "docs.example.com");
    }
}

// Four visits share words but differ in host, in the case of the title or in profile, and none may
// merge. Titles are compared with their case here, although searching ignores it.
TEST(PageGroups, HostsTitlesAndProfilesKeepPagesApart) {
    Pages pages;
    pages.visit("https://a.example.com/x", "Guide", {1})
        .visit("https://b.example.com/x", "Guide", {1})
        .visit("https://a.example.com/y", "guide", {1})
        .visit("https://a.example.com/x", "Guide", {1}, 1);
    const auto index = pages.build();
    ASSERT_EQ(index->pages().size(), 4u);
    // Pages of the first profile take numbers 0 to 2, so the second profile's page is number 3.
    EXPECT_EQ(index->pages()[3].profile, pages.profiles[1]);
}

// Each case has one visit and must give no group: a title of white space alone, a scheme other
// than web addresses, a browser's new tab page, a results page whose title repeats its query, a
// missing host and an address that does not parse.
TEST(PageGroups, LeavesOutWhatIsNoPage) {
    const struct {
        const char* url;
        const char16_t* title;
    } cases[] = {
        {"https://example.com/blank", u" \t\n\u2028"},
        {"ftp://example.com/file", u"Files"},
        {"file:///home/a/notes.html", u"Notes"},
        {"https://ntp.msn.com/edge", u"New tab"},
        {"https://www.google.com/search?q=garden+roses+care", u"garden roses care - Google Search"},
        {"https:///nohost", u"Nothing"},
        {"http//example.com", u"Not parsed"},
    };
    for (const auto& c : cases) {
        Pages pages;
        // Titles are UTF-16 because one case contains U+2028, a line separator that must count as
        // white space.
        pages.visit(c.url, QString::fromUtf16(c.title), {1});
        EXPECT_TRUE(pages.groups().empty()) << c.url;
    }
    // The title is written straight into the facts because visit() would add a visit along with
    // it. A title alone does not make a page.
    Pages unvisited;
    unvisited.of(0).titles.insert("https://example.com/titled", "Titled but never visited");
    EXPECT_TRUE(unvisited.groups().empty());
}

// Bookmarks are added out of order on purpose. Sorted by address and then by title, "Flask" comes
// before "Kettle" and "Guide" before "Manual", and each of those first ones decides where the
// second belongs.
TEST(PageGroups, BookmarksJoinOrFormPages) {
    Pages pages;
    pages.visit("https://docs.example.com/a", "Guide", {50, 60})
        .visit("https://docs.example.com/b", "Guide", {55})
        .bookmark("https://docs.example.com/a", "Handbook", 5)     // joins by address
        .bookmark("https://docs.example.com/b", "Reference", 4)    // by a merged address too
        .bookmark("https://shop.example.com/k", "Kettle", 7)       // joins the page of its address
        .bookmark("https://shop.example.com/k", "Flask", 2)        // no visits: its own page, first by title
        .bookmark("https://blog.example.com/untitled", " ", 8)     // named after its host
        .bookmark("https://docs.example.com/other", "Guide", 9)    // joins by host and title
        .bookmark("https://docs.example.com/other", "Manual", 3)   // its address belongs now
        .bookmark("https://ntp.msn.com/", "New tab", 1)
        .bookmark("javascript:alert(1)", "Script", 1);
    const auto groups = pages.groups();
    ASSERT_EQ(groups.size(), 3u);

    const PageGroup& guide = groups[0];
    EXPECT_TRUE(guide.bookmarked);
    // The bookmark of "/other" joins this page but was not visited, so the count stays at the two
    // visited addresses.
    EXPECT_EQ(guide.addresses, 2);
    EXPECT_EQ(guide.visits, 3);
    // The time comes from the visits, 60, and the times at which the bookmarks were added do not
    // affect it.
    EXPECT_EQ(guide.last, 60);
    EXPECT_EQ(guide.url, "https://docs.example.com/a");
    // Bookmark titles that differ from the page's own title stay searchable as lower-case words
    // kept beside it.
    for (const char* word : {"handbook", "reference", "manual"})
        EXPECT_TRUE(std::find(guide.otherWords.begin(), guide.otherWords.end(), word) != guide.otherWords.end())
            << word;

    // Bookmarks go in address order: the blog's comes before the shop's.
    EXPECT_EQ(groups[1].title, "blog.example.com");
    EXPECT_EQ(groups[2].title, "Flask");
    EXPECT_EQ(groups[2].visits, 0);
    // Without visits the time is that of the bookmark that formed the page. "Kettle", added at 7
    // and joined later, does not move it from 2.
    EXPECT_EQ(groups[2].last, 2);
    EXPECT_TRUE(groups[2].bookmarked);
    EXPECT_TRUE(std::find(groups[2].otherWords.begin(), groups[2].otherWords.end(), "kettle")
                != groups[2].otherWords.end());
}

// A visit without a title cannot name a page, so it waits for the bookmark to supply one. The page
// then reports the visit's time, 40, and not the bookmark's 5.
TEST(PageGroups, ABookmarkOfAnUntitledVisitKeepsItsVisits) {
    Pages pages;
    pages.of(0).visits.append(Visit{40, "https://example.com/v", "", VisitKind::typed});
    pages.bookmark("https://example.com/v", "Visited", 5);
    const auto groups = pages.groups();
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].visits, 1);
    EXPECT_EQ(groups[0].last, 40);
}

// Every query word must begin some word of the page, in any order. "doc guide" passes over
// "Documentation", which lacks the second word, and "Style Guide", which lacks the first.
// "documentations" is longer than the title word it resembles, so it is no prefix of it.
TEST(PageIndex, PrefixesAndFoldingFindPages) {
    Pages pages;
    pages.visit("https://a.example/1", "Documentation", {1})
        .visit("https://a.example/2", "Café Noir", {2})
        .visit("https://a.example/3", "Docs guide", {3})
        .visit("https://a.example/4", "Style Guide", {4});
    const auto index = pages.build();
    const struct {
        const char16_t* query;
        const char* found;
    } cases[] = {
        {u"docu", "Documentation"},   {u"cafe", "Café Noir"},       {u"CAFÉ", "Café Noir"},
        {u"doc guide", "Docs guide"}, {u"guide doc", "Docs guide"}, {u"documentations", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(titles(index->search(QString::fromUtf16(c.query), 10, std::nullopt)).join(u'|'), c.found)
            << QString::fromUtf16(c.query).toStdString();
}

// The title contains all the letters asked for, so a total of 0 comes from the query's length and
// not from a missing word. The cases fit a minimum of three letters over all the words: "a b" has
// two and "a b c" has three. "!?" has no words at all.
TEST(PageIndex, ShortQueriesFindNothing) {
    Pages pages;
    pages.visit("https://a.example/x", "A b C ab abc", {1});
    const auto index = pages.build();
    const struct {
        const char* query;
        qint64 total;
    } cases[] = {
        {"a", 0}, {"ab", 0}, {"a b", 0}, {"!?", 0}, {"", 0}, {"a b c", 1}, {"abc", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(index->search(c.query, 10, std::nullopt).total, c.total) << c.query;
}

// In the first query "zzz" is word seventeen and is ignored, so the page still matches. In the
// second it is word sixteen and counts, and since no page has it nothing is found, while "w16"
// falls outside.
TEST(PageIndex, OnlyTheFirstSixteenWordsCount) {
    Pages pages;
    pages.visit("https://a.example/x", "w01 w02 w03 w04 w05 w06 w07 w08 w09 w10 w11 w12 w13 w14 w15 w16", {1});
    const auto index = pages.build();
    const QString sixteen = "w01 w02 w03 w04 w05 w06 w07 w08 w09 w10 w11 w12 w13 w14 w15 w16";
    EXPECT_EQ(index->search(sixteen + " zzz", 10, std::nullopt).total, 1);
    EXPECT_EQ(
        index->search("w01 w02 w03 w04 w05 w06 w07 w08 w09 w10 w11 w12 w13 w14 w15 zzz w16", 10, std::nullopt).total,
        0);
}

// The exclusion covers the named site and its subdomains, and lowers the total as well as the
// list. With two words it is not applied, so "kettle care" still finds a page on docs.example.com.
// "kett" shows that a single unfinished word is treated like a whole one.
TEST(PageIndex, ExceptLeavesOutASiteForOneWordOnly) {
    Pages pages;
    pages.visit("https://docs.example.com/k", "Kettle care", {3})
        .visit("https://www.example.com/k", "Kettle shop", {2})
        .visit("https://other.test/k", "Kettle review", {1});
    const auto index = pages.build();
    const struct {
        const char* query;
        qint64 total;
        const char* titles;
    } cases[] = {
        {"kettle", 1, "Kettle review"},
        {"kettle care", 1, "Kettle care"},
        {"kett", 1, "Kettle review"},
    };
    for (const auto& c : cases) {
        const PageResults results = index->search(c.query, 10, QString("example.com"));
        EXPECT_EQ(results.total, c.total) << c.query;
        EXPECT_EQ(titles(results).join(u'|'), c.titles) << c.query;
    }
    // A site that none of the pages belong to removes nothing, so all three remain.
    EXPECT_EQ(index->search("kettle", 10, QString("nowhere.test")).total, 3);
}

TEST(PageIndex, TitleMatchesComeFirstThenNewest) {
    Pages pages;
    pages
        .visit("https://a.example/blue/kettles", "Kitchen", {900})   // both words, one only in its path
        .visit("https://a.example/k1", "Blue Kettle", {100})
        .visit("https://a.example/k2", "Kettle, blue", {300})
        .visit("https://a.example/blue", "Kettle", {500})           // "blue" only in its path
        .visit("https://b.example/k2", "Kettle, blue", {300}, 1);   // a tie: the lower page number first
    const auto index = pages.build();
    const PageResults results = index->search("kettle blue", 10, std::nullopt);
    // The three titles containing both words lead, ordered 300, 300, 100. Then come the pages that
    // needed their path for a match, ordered 900, 500, so the newest page of all is only fourth.
    EXPECT_EQ(titles(results).join(u'|'), "Kettle, blue|Kettle, blue|Blue Kettle|Kitchen|Kettle");
    ASSERT_EQ(results.pages.size(), 5u);
    // The two pages tied at 300 have equal titles, so only the profile shows which of them came
    // first.
    EXPECT_EQ(results.pages[0].profile, pages.profiles[0]);
}

// Later recipes have later times, so the newest first is "Recipe 4". A limit of zero or below
// gives an empty list, and a limit above the number of matches gives them all, but the total is 5
// each time.
TEST(PageIndex, LimitCutsPagesButNotTheTotal) {
    Pages pages;
    for (int i = 0; i < 5; ++i)
        pages.visit(QString("https://a.example/%1").arg(i), QString("Recipe %1").arg(i), {double(i)});
    const auto index = pages.build();
    const struct {
        int limit;
        const char* titles;
    } cases[] = {
        {2, "Recipe 4|Recipe 3"},
        {0, ""},
        {-3, ""},
        {9, "Recipe 4|Recipe 3|Recipe 2|Recipe 1|Recipe 0"},
    };
    for (const auto& c : cases) {
        const PageResults results = index->search("recipe", c.limit, std::nullopt);
        EXPECT_EQ(results.total, 5) << c.limit;
        EXPECT_EQ(titles(results).join(u'|'), c.titles) << c.limit;
    }
}

TEST(PageIndex, WordsOfPathsHostsAndBookmarks) {
    Pages pages;
    // The bookmark has the visited address and joins that page, so a match on its title still
    // counts one page. The long path word has 26 letters and is not indexed, which is why even its
    // beginning finds nothing. Words of the query string, "www" and the host's suffix are left out
    // too.
    pages.visit("https://www.kettles.example/brewing/abcdefghijklmnopqrstuvwxyz?topic=descaling", "Care", {1})
        .bookmark("https://www.kettles.example/brewing/abcdefghijklmnopqrstuvwxyz?topic=descaling", "Limescale", 1);
    const auto index = pages.build();
    const struct {
        const char* query;
        qint64 total;
    } cases[] = {
        {"brewing", 1},   {"kettles", 1}, {"limescale", 1}, {"abcdefghij", 0},
        {"descaling", 0}, {"www", 0},     {"example", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(index->search(c.query, 10, std::nullopt).total, c.total) << c.query;
}

TEST(PageIndex, WordsAreSortedBytewiseWithOneEntryPerPage) {
    Pages pages;
    pages.visit("https://a.example/kettle/zebra", "Kettle éclair Ωmega", {1})
        .visit("https://a.example/z", "Zebra", {2});
    const auto index = pages.build();
    const auto& words = index->words();
    // Bytes are compared as unsigned because char may be signed. Then 0xCF would be negative and
    // sort before the ASCII letters, and a binary search would miss words.
    ASSERT_TRUE(std::is_sorted(words.begin(), words.end(), [](const QByteArray& a, const QByteArray& b) {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                            [](char x, char y) { return uchar(x) < uchar(y); });
    }));
    const auto postingsOf = [&](const QByteArray& word) {
        // lowerBound gives the first word not less than the one asked for, which may be a
        // different word or the end. Both have to be ruled out before the postings are read.
        const std::size_t at = index->lowerBound(word);
        return at < words.size() && words[at] == word ? index->postings()[at] : std::vector<std::uint32_t>{};
    };
    // A posting is twice the page number, plus 1 when the word is in the title. Page 0 gives 0 or
    // 1 and page 1 gives 2 or 3, so a title match can be told from the number alone.
    EXPECT_EQ(postingsOf("kettle"), (std::vector<std::uint32_t>{1}));     // title and path: once, as a title word
    EXPECT_EQ(postingsOf("zebra"), (std::vector<std::uint32_t>{0, 3}));   // a path word of page 0, a title word of 1
    EXPECT_EQ(postingsOf("eclair"), (std::vector<std::uint32_t>{1}));
    EXPECT_EQ(postingsOf("\xCF\x89mega"), (std::vector<std::uint32_t>{1}));   // after every ASCII word
    EXPECT_EQ(words.back(), "\xCF\x89mega");
    EXPECT_EQ(index->lowerBound(""), 0u);
    // The byte 0xFF does not occur in UTF-8, so it sorts after every word and the answer is the
    // end.
    EXPECT_EQ(index->lowerBound("\xff"), words.size());
    EXPECT_EQ(index->buildTime(), 0);
}

// Words reach page 0 again after page 1 has already been given its own, so postings cannot be
// assumed to arrive in page order. Each word must still end with one entry per page.
TEST(PageIndex, WordsJoiningAnEarlierPageFindIt) {
    Pages pages;
    // The third address joins the first page after the second made its own, and so does the
    // bookmark of the first address.
    pages.visit("https://a.example/first/kettle", "Guide", {1})
        .visit("https://a.example/middle", "Other", {2})
        .visit("https://a.example/zlast/guide/teapot", "Guide", {3})
        .bookmark("https://a.example/first/kettle", "Descaling tips", 1);
    const auto index = pages.build();
    ASSERT_EQ(index->pages().size(), 2u);
    EXPECT_EQ(index->pages()[0].addresses, 2);
    const auto& words = index->words();
    const auto postingsOf = [&](const QByteArray& word) {
        const std::size_t at = index->lowerBound(word);
        return at < words.size() && words[at] == word ? index->postings()[at] : std::vector<std::uint32_t>{};
    };
    // Page 0 is "Guide" and page 1 is "Other". "teapot" gives 0 as a path word of page 0, "middle"
    // gives 2 as a path word of page 1, and "other" gives 3 as its title word.
    const struct {
        const char* word;
        std::vector<std::uint32_t> postings;
    } cases[] = {
        {"kettle", {0}}, {"teapot", {0}}, {"descaling", {0}},
        {"tips", {0}},   {"guide", {1}},   // a title word that a later address repeats: once, as a title word
        {"other", {3}},  {"middle", {2}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(postingsOf(c.word), c.postings) << c.word;
}

TEST(PageIndex, AProfileWithoutFactsHasNoPages) {
    Pages pages;
    pages.visit("https://a.example/x", "Kettle", {1}, 1);
    // The profile stays in the list while its facts are gone, so the index has to cope with a
    // lookup that finds nothing. Page 0 then belongs to the second profile.
    pages.facts.erase(pages.profiles[0]);
    const auto index = pages.build();
    ASSERT_EQ(index->pages().size(), 1u);
    EXPECT_EQ(index->pages()[0].profile, pages.profiles[1]);
    // An index with no profiles at all must still answer a search, with a total of 0.
    EXPECT_EQ(PageIndex({}, {}).search("kettle", 10, std::nullopt).total, 0);
}
