/*
 * Follows the panel between home, search and picker as text is typed, emptied or found on the
 * pasteboard. A test first writes visits, then build() copies them into an index, and setQuery()
 * fills the mode, headline, rows and other matches from it; visits written after build() would not
 * be found. Rows are compared with profiles of the fake world, while a selection is a position in
 * the store's own list of profiles.
 */
#include "Base/Sites.h"
#include "Store/StoreFixture.h"

#include <gtest/gtest.h>

namespace {

// The panel's home view and search over the fake world: Chrome's Alpha, Beta, Gamma and
// Firefox's Default.
class StoreHomeTest : public StoreTest {
protected:
    // Visits of a link in a profile, the newest an hour ago.
    void visits(int which, int count, const QString& url, const QString& title = QString()) {
        // Ages count from the constant now, where the fixture's clock also starts; no test here
        // moves that clock.
        world->addVisits(which, count, url, now, title);
    }
    // Six sites whose names begin with "shop", used less and less, all in Alpha.
    void sixShops() {
        // The counts are 12, 10, 8, 6, 4 and 2 for shopa to shopf, so the order by use is also the
        // order by letter.
        for (int i = 0; i < 6; ++i)
            visits(0, 12 - 2 * i, QStringLiteral("https://www.shop%1.example/").arg(QChar(u'a' + i)));
    }
    // Hosts keep their www here. A row without a link gives "-" and one without a host "?", so a
    // wrong row shows up in the comparison.
    QStringList sitesOf(const QList<Choice>& rows) const {
        QStringList sites;
        for (const Choice& row : rows)
            sites.append(row.url ? hostOf(*row.url).value_or("?") : "-");
        return sites;
    }
};

TEST_F(StoreHomeTest, SearchShowsTheFirstSiteAndNamesFourOthers) {
    sixShops();
    build();
    store->setQuery(" shop\t");

    EXPECT_EQ(store->mode(), Mode(Modes::Search{}));
    EXPECT_EQ(store->headlineSite(), "shopa.example");
    EXPECT_EQ(store->headline(), "matched by domain");
    // One site in the headline and four beside it make five; shopf, with only 2 visits, is the
    // sixth and is left out.
    EXPECT_EQ(store->otherMatches(), QStringList({"shopb.example", "shopc.example", "shopd.example", "shope.example"}));
    ASSERT_EQ(store->choices().size(), 1);
    EXPECT_EQ(store->choices()[0].profile, world->p[0]);
    EXPECT_EQ(sitesOf(store->choices()), QStringList({"www.shopa.example"}));
    EXPECT_FALSE(store->pagesFrom());
}

TEST_F(StoreHomeTest, PageSearchAppendsFivePagesAndCountsTheRest) {
    // Set before build(), so that the index is made with pages; the assertion on hasPages() checks
    // this.
    prefs->setPageSearch(true);
    visits(0, 5, "https://www.shopa.example/");   // its pages are left out of page search
    // The host does not contain "shop" but the titles do, so these twelve can only be found as
    // pages.
    for (int i = 0; i < 12; ++i)
        visits(1, 1, QStringLiteral("https://notes.example/%1").arg(i), QStringLiteral("Shopping list %1").arg(i));
    build();
    ASSERT_TRUE(store->index()->hasPages());
    store->setQuery("shop");

    ASSERT_EQ(store->pagesFrom(), std::optional(1));   // after the one profile of shopa.example
    // Twelve pages match and five are shown, which leaves 7.
    EXPECT_EQ(store->morePages(), 7);
    const QList<Choice> rows = store->choices();
    ASSERT_EQ(rows.size(), 6);
    for (const Choice& row : rows.mid(1)) {
        ASSERT_TRUE(row.page);
        EXPECT_EQ(row.profile, world->p[1]);
        EXPECT_EQ(row.url, row.page->url);
        EXPECT_TRUE(row.status.isEmpty());
        EXPECT_TRUE(row.reasons.isEmpty());
    }

    // The index still has its pages, so the setting alone stops them, without a new build. The
    // text has to change as well, since the same text does not search again.
    prefs->setPageSearch(false);
    store->setQuery("shopa");
    EXPECT_FALSE(store->pagesFrom());
    EXPECT_EQ(store->morePages(), 0);
}

TEST_F(StoreHomeTest, ATypedLinkListsItsRankingUnderTheLinkHeadline) {
    sixShops();
    visits(2, 3, "https://www.shopb.example/");
    build();
    // This search fills the other matches first, so that finding them empty below shows that the
    // typed link cleared them.
    store->setQuery("shop");
    store->setQuery("https://www.shopb.example/cart");

    EXPECT_EQ(store->headline(), "open link in\u2026");
    EXPECT_EQ(store->headlineSite(), "www.shopb.example");
    EXPECT_TRUE(store->otherMatches().isEmpty());
    // Alpha has 10 visits to shopb and Gamma 3; the other two profiles never went there and get no
    // row. The rows carry the typed address, not the visited one.
    ASSERT_EQ(store->choices().size(), 2);
    for (const Choice& row : store->choices())
        EXPECT_EQ(row.url, "https://www.shopb.example/cart");
}

TEST_F(StoreHomeTest, EmptyingTheTextReturnsHomeOnce) {
    sixShops();
    build();
    int shown = 0;
    QObject::connect(store.get(), &Store::homeShownChanged, [&](int) { ++shown; });

    // There are four profiles, so 9 is brought back to the last position, 3.
    store->setSelection(9);
    store->setQuery("   ");   // at home: only the selection is kept in range
    EXPECT_EQ(store->mode(), Mode(Modes::Home{}));
    EXPECT_EQ(store->selection(), 3);
    // Blank text while already at home is not a return to home; only leaving the search below is
    // counted.
    EXPECT_EQ(shown, 0);

    store->setQuery("shop");
    store->setQuery("");
    EXPECT_EQ(store->mode(), Mode(Modes::Home{}));
    EXPECT_TRUE(store->choices().isEmpty());
    EXPECT_TRUE(store->otherMatches().isEmpty());
    EXPECT_TRUE(store->headline().isEmpty());
    EXPECT_EQ(shown, 1);
}

TEST_F(StoreHomeTest, OnlyANewTextSearchesAgain) {
    sixShops();
    build();
    store->setQuery("shop");
    // Emptying the rows by hand leaves a mark: a repeated search for the same text would fill them
    // again.
    store->setChoices({});
    store->setQuery("shop");
    EXPECT_TRUE(store->choices().isEmpty());
    store->setQuery("shopb");
    EXPECT_EQ(store->headlineSite(), "shopb.example");
}

TEST_F(StoreHomeTest, ThePickerStaysUntilTextIsTyped) {
    sixShops();
    build();
    // Only the mode is set, so the rows are still empty, and updateResults() without text must
    // neither fill them nor leave the picker.
    store->setMode(Modes::Pick{"https://www.shopa.example/"});
    store->updateResults();
    EXPECT_EQ(store->mode(), Mode(Modes::Pick{"https://www.shopa.example/"}));
    EXPECT_TRUE(store->choices().isEmpty());
    store->setQuery("shopc");
    EXPECT_EQ(store->mode(), Mode(Modes::Search{}));
    EXPECT_EQ(store->headlineSite(), "shopc.example");
}

TEST_F(StoreHomeTest, HomeSelectsWhereACopiedLinkWouldGo) {
    // Gamma leads on the copied site while Alpha has more visits overall, so choosing Gamma shows
    // that the site's own ranking counts.
    visits(2, 9, "https://www.shopa.example/");
    visits(0, 20, "https://other.example/");
    build();
    // The store may list the profiles in another order than the world does, so the position is
    // looked up.
    const auto position = [&](int which) {
        const auto& shown = store->profiles();
        return int(std::find(shown.begin(), shown.end(), world->p[size_t(which)]) - shown.begin());
    };
    const struct {
        const char* name;
        std::optional<QString> copied;
        std::optional<int> rule;   // profile the site's rule names
        int selected;              // -1: the first position
    } cases[] = {
        {"the ranking's profile", "  https://www.shopa.example/x\n", std::nullopt, 2},
        {"the rule's profile", "https://www.shopa.example/x", 3, 3},
        {"no link on the pasteboard", "www.shopa.example", std::nullopt, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Rules outlive a case, so the one set by the case before must go first.
        prefs->removeRule("shopa.example");
        if (c.rule)
            prefs->setRule("shopa.example", *world->p[size_t(*c.rule)]);
        store->testClipboard = c.copied;
        // Starts away from 0, so that an untouched selection cannot pass for the first position.
        store->setSelection(1);
        store->showHome();
        EXPECT_EQ(store->selection(), c.selected < 0 ? 0 : position(c.selected));
    }
}

TEST_F(StoreHomeTest, ReadsOnlyWebLinksFromThePasteboard) {
    // Surrounding blanks are cut off, but the link is otherwise returned as written: no slash is
    // added to a bare host. A control character inside it rules the text out.
    const struct {
        std::optional<QString> text;
        std::optional<QString> link;
    } cases[] = {
        {" https://a.example/x \n", "https://a.example/x"},
        {"http://a.example", "http://a.example"},
        {"a.example", std::nullopt},
        {"ftp://a.example/", std::nullopt},
        {"https://a.example/\x01", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        store->pasteboardText = c.text;
        EXPECT_EQ(store->clipboardURL(), c.link) << c.text.value_or("(none)").toStdString();
    }
    store->pasteboardText = "https://a.example/";
    store->testClipboard = std::optional<QString>();   // the self-test's empty pasteboard wins
    EXPECT_EQ(store->clipboardURL(), std::nullopt);
}

// Without build() there is nothing to rank, so typed text does not even switch to search.
TEST_F(StoreHomeTest, PredictsNothingWithoutAnIndex) {
    EXPECT_EQ(store->predicted("https://a.example/"), nullptr);
    store->setQuery("shop");
    EXPECT_EQ(store->mode(), Mode(Modes::Home{}));
}

}
