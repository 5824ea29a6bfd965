/*
 * Puts the panel's root view into one state after another and checks what it shows: loading, home
 * with a banner, a pick, results, nothing found. History goes into the fake world first, build()
 * turns it into an index and show() makes the view. frame() reads the view, so show() must come
 * before it and before twelveResults(). Changes made straight on the store are followed by
 * frame(), which lays out and draws before items are looked at. Tests that leave build() until
 * after show() do so to see the panel without an index.
 */
#include "Interface/Controls/Theme.h"
#include "Interface/PanelFixture.h"
#include "Support/QtWarnings.h"

#include <QMetaObject>
#include <QPointer>

namespace {

// Adds ways to look into the results list. They find items by object name in the live tree, so
// they follow whatever the view shows at that moment.
class PanelStatesTest : public PanelTest {
protected:
    Problem problem() const {
        Problem one;
        one.bold = "Brevanto's helper is missing.";
        one.text = " Save it to open links in profiles.";
        one.helper = true;
        return one;
    }
    // A search's state as the store would leave it: twelve results over the five profiles.
    void twelveResults() {
        // Sets mode, rows and selection directly, without a query. The profiles repeat after five,
        // so rows 0, 5 and 10 belong to p[0] and rows 1, 6 and 11 to p[1].
        QList<Choice> rows;
        for (int i = 0; i < 12; ++i)
            rows.append(Choice::of(world->p[size_t(i % 5)], QStringLiteral("https://site%1.example/").arg(i),
                                   QStringLiteral("signed in"), {"used today"}));
        store->setMode(Modes::Search{});
        store->setChoices(rows);
        store->setSelection(0);
        frame();
    }
    QQuickItem* list() const { return item("SearchContent"); }
    // The list is known here only as a QQuickItem, so its itemAtIndex is called by name. It gives
    // null for an index past the end and for a row the list has no item for just now, as can
    // happen far outside the visible part.
    QQuickItem* row(int at) const {
        QQuickItem* found = nullptr;
        QMetaObject::invokeMethod(list(), "itemAtIndex", Q_RETURN_ARG(QQuickItem*, found), Q_ARG(int, at));
        return found;
    }
    // Whether a row lies wholly inside the list's visible area.
    bool inView(int at) const {
        const QQuickItem* shown = row(at);
        if (!shown)
            return false;
        // A row moves with the scrolled content while the list stays put, so both rectangles are
        // taken to scene coordinates before they are compared. A row cut off at an edge does not
        // count.
        const QRectF area = list()->mapRectToScene(QRectF(0, 0, list()->width(), list()->height()));
        const QRectF place = shown->mapRectToScene(QRectF(0, 0, shown->width(), shown->height()));
        return area.contains(place);
    }
    double contentY() const { return list()->property("contentY").toDouble(); }
};

}

TEST_F(PanelStatesTest, WithoutAnIndexThePanelLoads) {
    fiveProfiles();
    // The problem is set before the view exists, and build() is left out, so the loading state has
    // to hold back a banner that is already due.
    store->setProblem(problem());
    show();
    EXPECT_TRUE(shows("Spinner"));
    EXPECT_FALSE(field()->isEnabled());
    EXPECT_DOUBLE_EQ(field()->opacity(), 0.6);
    EXPECT_FALSE(shows("WarnBanner")) << "a problem waits for the index";
    EXPECT_EQ(view->implicitHeight(), 480);
    EXPECT_EQ(view->implicitWidth(), 640);
    type("git");
    EXPECT_EQ(store->query(), "") << "a disabled field takes no keys";

    // The same problem with an index: the banner, and a taller panel; the field takes the keyboard.
    build();
    frame();
    EXPECT_FALSE(shows("Spinner"));
    EXPECT_TRUE(shows("WarnBanner"));
    EXPECT_EQ(view->implicitHeight(), 560);
    EXPECT_GE(item("searchField")->y(), item("WarnBanner")->height()) << "the field moves below the banner";
    EXPECT_TRUE(field()->isEnabled());
    EXPECT_DOUBLE_EQ(field()->opacity(), 1);
    EXPECT_TRUE(field()->hasActiveFocus()) << "a field that becomes usable takes the keyboard";
}

TEST_F(PanelStatesTest, APickWaitsForTheIndexInTheMainPanel) {
    fiveProfiles();
    show();
    // There is no index yet, so the store keeps the link while the main panel shows its spinner.
    store->pick("https://github.com/x", nullptr, std::nullopt);
    frame();
    EXPECT_TRUE(shows("MainPanel"));
    EXPECT_TRUE(shows("Spinner"));
    EXPECT_FALSE(shows("PickerDialog"));

    // Nothing picks the link again: finishing the index is enough to bring up the picker with it.
    build();
    frame();
    ASSERT_TRUE(shows("PickerDialog"));
    EXPECT_EQ(item("PickerDialog")->property("url").toString(), "https://github.com/x");
    EXPECT_FALSE(shows("MainPanel"));

    // Back home: the main panel again, its field holding the keyboard.
    store->showHome();
    frame();
    ASSERT_TRUE(shows("MainPanel"));
    EXPECT_TRUE(field()->hasActiveFocus());
}

TEST_F(PanelStatesTest, TheSpinnerTurnsWithTheClock) {
    show();
    const QQuickItem* arc = item("arc");
    ASSERT_TRUE(arc);
    // The angle comes from the test's clock, at one turn a second: a quarter second gives 90
    // degrees. The step merely makes the animation tick; its 16 ms alone would be less than 6
    // degrees.
    time = now + 0.25;
    animations.step(16);
    EXPECT_DOUBLE_EQ(arc->rotation(), 90);
    time = now + 0.5;
    animations.step(16);
    EXPECT_DOUBLE_EQ(arc->rotation(), 180);
}

TEST_F(PanelStatesTest, NothingFoundQuotesTheTrimmedQuery) {
    fiveProfiles();
    build();
    show();
    store->setQuery(QStringLiteral("  foo\t"));
    frame();
    // Setting a query is enough to switch the store from home to search, even when nothing is
    // found.
    ASSERT_EQ(store->mode(), Mode(Modes::Search{}));
    ASSERT_TRUE(shows("EmptyResults"));
    EXPECT_FALSE(shows("SearchContent"));
    EXPECT_EQ(named(item("EmptyResults"), "title")->property("text").toString(),
              "Nothing matches “foo” in any profile");
}

TEST_F(PanelStatesTest, ResultsNameOtherMatchesAndMorePages) {
    fiveProfiles();
    build();
    show();
    twelveResults();
    store->setOtherMatches({"a.com", "b.com"});
    // Row 3 becomes the first page row. The twelve choices carry no page of their own, so the
    // heading goes by this index alone.
    store->setPagesFrom(3);
    store->setMorePages(7);
    store->setHeadlineSite("github.com");
    store->setHeadline("matched by domain");
    frame();
    ASSERT_TRUE(shows("SearchContent"));
    EXPECT_FALSE(shows("EmptyResults"));
    EXPECT_EQ(item("otherMatches")->property("text").toString(), "Also matches: a.com, b.com");
    EXPECT_EQ(item("site")->property("text").toString(), "github.com");
    EXPECT_EQ(item("how")->property("text").toString(), " · matched by domain");
    ASSERT_TRUE(row(3));
    const QQuickItem* more = named(row(3), "more");
    ASSERT_TRUE(more);
    EXPECT_FALSE(named(row(2), "more")->isVisible()) << "the heading stands above the first page only";
    EXPECT_TRUE(more->isVisible());
    EXPECT_EQ(more->property("text").toString(), "· 7 more, add a word to narrow them");
}

TEST_F(PanelStatesTest, HoverSelectsWithoutScrollingAndKeysScrollTheSelectionIntoView) {
    fiveProfiles();
    build();
    show();
    twelveResults();
    ASSERT_TRUE(list());

    // Scrolled to the end by hand: hovering row 9 selects it where it is.
    QMetaObject::invokeMethod(list(), "positionViewAtEnd");
    // The offset noted below is taken after this layout, so a later difference can come only from
    // the hover.
    frame();
    ASSERT_TRUE(inView(9));
    const double scrolled = contentY();
    const QQuickItem* nine = row(9);
    QTest::mouseMove(&window, nine->mapToScene(QPointF(nine->width() / 2, nine->height() / 2)).toPoint());
    frame();
    EXPECT_EQ(store->selection(), 9);
    EXPECT_EQ(contentY(), scrolled) << "hovering never scrolls";

    // Down wraps to the first row, out of view: it scrolls in over 0.15 s.
    QTest::mouseMove(&window, QPoint(2, 2));
    // Twelve rows end at index 11, so Down goes round to 0. The pointer was moved off the rows
    // first, so that none of them can take the selection by hover as the list scrolls.
    store->setSelection(11);
    key(Qt::Key_Down);
    EXPECT_EQ(store->selection(), 0);
    EXPECT_FALSE(inView(0));
    // Two steps of 80 ms make 160, just past the 150 ms the scroll takes. Before them the list has
    // not moved far enough to show row 0, since animations stand still between steps.
    animations.step(80);
    animations.step(80);
    frame();
    EXPECT_TRUE(inView(0));
}

// A new look keeps the panel as it stands: the same items, the list where it was scrolled and the
// keyboard where it was; the colours follow the theme by binding.
TEST_F(PanelStatesTest, ANewLookKeepsThePanelItsScrollAndItsFocus) {
    fiveProfiles();
    build();
    show();
    twelveResults();
    QMetaObject::invokeMethod(list(), "positionViewAtEnd");
    frame();
    const double scrolled = contentY();
    ASSERT_GT(scrolled, 0);
    // A QPointer turns null when its item is deleted, so a panel that was rebuilt fails the later
    // check instead of leaving a dangling pointer.
    const QPointer<QQuickItem> panel = item("MainPanel");
    const QPointer<QQuickItem> settings = item("settings");
    ASSERT_TRUE(panel && settings);
    // The focus goes to a control other than the search field, because the field takes the
    // keyboard by itself when the panel opens. Focus found there afterwards would not prove that
    // it was kept.
    settings->forceActiveFocus();
    ASSERT_TRUE(settings->hasActiveFocus());

    Theme theme;
    prefs->setColourMode(ColourMode::fewer);
    frame();
    EXPECT_EQ(theme.mode(), "fewer") << "the colours follow the look";
    ASSERT_TRUE(panel && settings) << "the content is kept";
    EXPECT_EQ(item("MainPanel"), panel.data());
    EXPECT_EQ(contentY(), scrolled);
    EXPECT_TRUE(settings->hasActiveFocus());
    EXPECT_FALSE(field()->hasActiveFocus());
}

TEST_F(PanelStatesTest, RowsShowFailuresAndGuessesOfTheirOwnProfileObject) {
    fiveProfiles();
    build();
    show();
    twelveResults();
    store->setFailed(world->p[1]);
    frame();
    // An absent badge counts the same as a hidden one, so the checks hold whether or not the row
    // creates it.
    const auto badge = [&](int at, const char* name) {
        const QQuickItem* found = named(row(at), QString::fromUtf8(name));
        return found && found->isVisible();
    };
    EXPECT_TRUE(badge(1, "failedBadge"));
    EXPECT_FALSE(badge(0, "failedBadge"));
    EXPECT_FALSE(badge(1, "guessBadge"));
    EXPECT_EQ(named(row(0), "reasons")->property("text").toString(), "Used\u00A0today");
    EXPECT_EQ(named(row(0), "address")->property("text").toString(), "site0.example/");
}

TEST_F(PanelStatesTest, ANewSearchsRowsShowOnlyTheirOwnChoices) {
    fiveProfiles();
    build();
    show();
    twelveResults();
    store->setPagesFrom(std::nullopt);
    // Marks p[1], which stands in row 1 now. The next choices put p[4] there, so a badge that
    // stayed would be a leftover of the old row.
    store->setFailed(world->p[1]);
    frame();
    ASSERT_TRUE(named(row(1), "failedBadge"));

    // Every choice new: two profile results, then pages where profile results stood.
    QList<Choice> next = {Choice::of(world->p[3], QStringLiteral("https://new.example/"), QString(), {}),
                          Choice::of(world->p[4], std::nullopt, QStringLiteral("open now"), {"used today"})};
    for (int i = 0; i < 3; ++i) {
        Choice page = Choice::of(world->p[0], QStringLiteral("https://notes.example/%1").arg(i), QString());
        // Reading the url here is safe from throwing because the choice was just made with one.
        page.page = Page{world->p[0], QStringLiteral("Page %1").arg(i), page.url.value(), "notes.example", now, 1, 1};
        next.append(page);
    }
    store->setChoices(next);
    store->setPagesFrom(2);
    store->setSelection(0);
    frame();

    // A choice with no reasons says so in words, and one with no link, as in row 1, has no address
    // text at all.
    EXPECT_EQ(texts(row(0)), QStringList({"C", "Club", "Chrome", "no visits", "new.example/"}));
    EXPECT_EQ(texts(row(1)), QStringList({"D", "Default", "Firefox", "open now", "Used\u00A0today"}))
        << "no failed badge, no address of a row that stood there before";
    EXPECT_FALSE(named(row(1), "detail")) << "a profile result is no page row";
    EXPECT_EQ(texts(row(2)).mid(0, 3), QStringList({"Pages you visited", "W", "Page 0"}))
        << "the heading moves to the first page";
    EXPECT_EQ(texts(row(4)).mid(0, 2), QStringList({"W", "Page 2"}));
    EXPECT_EQ(row(5), nullptr);
    EXPECT_GT(named(row(0), "selectedFill")->opacity(), 0);
    EXPECT_EQ(named(row(1), "selectedFill")->opacity(), 0);
}

TEST_F(PanelStatesTest, EveryFaceDrawsWithoutAWarning) {
    // Stands before show(), so that warnings from creating the view count as well as those from
    // later states.
    QtWarnings warnings;
    fiveProfiles();
    store->setProblem(problem());
    show();   // loading
    build();
    frame();          // home, with the banner
    type("github");   // results with pages
    // The field still holds the earlier word, so the query is now githubzzz, which matches
    // nothing.
    type("zzz");      // nothing found
    store->pick("https://github.com/x", nullptr, std::nullopt);
    frame();
    store->showHome();
    frame();
    EXPECT_EQ(QtWarnings::list(), QStringList());
}
