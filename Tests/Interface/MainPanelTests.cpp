#include "Interface/Controls/A11y.h"
#include "Interface/Controls/Theme.h"
#include "Interface/PanelFixture.h"

#include <QClipboard>
#include <QGuiApplication>

namespace {

class MainPanelTest : public PanelTest {
protected:
    void SetUp() override {
        PanelTest::SetUp();
        fiveProfiles();
        build();
        show();
    }
    ProfilePtr openedProfile(size_t at = 0) const { return world->openings.at(at).profile; }
};

}

TEST_F(MainPanelTest, ArrowKeysWrapTheSelectionAndCountKeyMoves) {
    ASSERT_TRUE(field()->hasActiveFocus());

    // Home: through the five profiles.
    ASSERT_EQ(store->profiles().size(), 5u);
    store->setSelection(4);
    const int moves = store->keyMoves();
    key(Qt::Key_Down);
    EXPECT_EQ(store->selection(), 0);
    EXPECT_EQ(store->keyMoves(), moves + 1);

    // Search: through the choices; a selection beyond them comes back with the next key.
    type("gitlab");
    ASSERT_EQ(store->mode(), Mode(Modes::Search{}));
    ASSERT_EQ(store->choices().size(), 3);
    EXPECT_EQ(store->selection(), 0);
    key(Qt::Key_Up);
    EXPECT_EQ(store->selection(), 2);
    store->setSelection(7);
    key(Qt::Key_Down);
    EXPECT_EQ(store->selection(), 2);
    EXPECT_EQ(field()->property("text").toString(), "gitlab") << "the keys never reach the text";
    EXPECT_EQ(field()->property("cursorPosition").toInt(), 6);

    // Nothing to move through: nothing changes, not even the count.
    type("zz");
    ASSERT_TRUE(store->choices().isEmpty());
    const int before = store->keyMoves();
    key(Qt::Key_Down);
    key(Qt::Key_Up);
    EXPECT_EQ(store->selection(), 0);
    EXPECT_EQ(store->keyMoves(), before);
}

TEST_F(MainPanelTest, ReturnOpensTheSelectedResultWithoutAToastAndCloses) {
    type("gitlab");
    ASSERT_EQ(store->choices().size(), 3);
    key(Qt::Key_Down);
    const Choice selected = store->choices()[1];
    key(Qt::Key_Return);

    ASSERT_EQ(world->openings.size(), 1u);
    EXPECT_EQ(openedProfile(), selected.profile);
    EXPECT_EQ(world->openings[0].url, selected.url);
    EXPECT_FALSE(world->openings[0].privately);
    EXPECT_EQ(toasts, 0) << "a choice made in the panel shows no toast";
    EXPECT_EQ(dismissed, 1);
    EXPECT_EQ(field()->property("text").toString(), "gitlab");

    // Out of range: nothing opens and the panel stays.
    store->setSelection(3);
    key(Qt::Key_Return);
    EXPECT_EQ(world->openings.size(), 1u);
    EXPECT_EQ(dismissed, 1);
}

TEST_F(MainPanelTest, ReturnAtHomeOpensTheFocusedProfileWithTheCopiedLink) {
    store->setSelection(2);
    store->testClipboard = std::optional<QString>(QStringLiteral("  https://news.example/a\n"));
    key(Qt::Key_Return);
    ASSERT_EQ(world->openings.size(), 1u);
    EXPECT_EQ(openedProfile(0), world->p[2]);
    EXPECT_EQ(world->openings[0].url, std::optional<QString>("https://news.example/a"));

    // Plain text is no link: the profile opens alone.
    store->testClipboard = std::optional<QString>(QStringLiteral("just words"));
    key(Qt::Key_Return);
    ASSERT_EQ(world->openings.size(), 2u);
    EXPECT_EQ(openedProfile(1), world->p[2]);
    EXPECT_EQ(world->openings[1].url, std::nullopt);

    // Shift held at that moment asks for a private window.
    Keyboard::setShiftHeldForTesting([] { return true; });
    key(Qt::Key_Return);
    ASSERT_EQ(world->openings.size(), 3u);
    EXPECT_TRUE(world->openings[2].privately);
    EXPECT_EQ(dismissed, 3);
    EXPECT_EQ(toasts, 0);
}

TEST_F(MainPanelTest, ReturnAtHomeWithoutProfilesOpensNothing) {
    TextSet hidden;
    for (const ProfilePtr& profile : world->p)
        hidden.insert(profile->key());
    prefs->setHiddenProfiles(hidden);
    settle();
    ASSERT_TRUE(store->profiles().empty());
    key(Qt::Key_Return);
    key(Qt::Key_Down);
    EXPECT_TRUE(world->openings.empty());
    EXPECT_EQ(dismissed, 0);
    EXPECT_EQ(store->keyMoves(), 0);
}

TEST_F(MainPanelTest, EscapeGoesHomeFromASearchAndClosesFromHome) {
    type("github");
    ASSERT_EQ(store->mode(), Mode(Modes::Search{}));
    key(Qt::Key_Escape);
    EXPECT_EQ(store->mode(), Mode(Modes::Home{}));
    EXPECT_EQ(store->query(), "");
    EXPECT_EQ(field()->property("text").toString(), "");
    EXPECT_EQ(dismissed, 0) << "the panel stays";

    key(Qt::Key_Escape);
    EXPECT_EQ(dismissed, 1);
}

TEST_F(MainPanelTest, TheEditKeysWorkInTheField) {
    type("gith");
    key(Qt::Key_A, Qt::ControlModifier);
    key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "gith");
    type("x");
    EXPECT_EQ(store->query(), "x");
    key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(store->query(), "xgith");
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(field()->property("text").toString(), "x");
    EXPECT_EQ(store->query(), "x") << "an undone edit searches again";
}

TEST_F(MainPanelTest, TheTrailingElementShowsWhereReturnOpens) {
    const QQuickItem* box = item("box");
    const auto border = [&] { return box->property("border").value<QObject*>()->property("color").value<QColor>(); };
    Theme theme;

    // Home: neither, and the plain border.
    EXPECT_FALSE(shows("chip"));
    EXPECT_FALSE(shows("clear"));
    EXPECT_EQ(border(), theme.border());

    // A selected result: its profile's chip and colour.
    type("gitlab");
    ASSERT_TRUE(shows("chip"));
    EXPECT_FALSE(shows("clear"));
    EXPECT_EQ(named(item("chip"), "name")->property("text").toString(), "Work");
    EXPECT_EQ(border(), theme.profileColour(ProfileValue(world->p[0])));
    {
        ScopedMode fewer(ColourMode::fewer);
        EXPECT_EQ(border(), theme.accent());
    }

    // No selection: the clear button, which goes home.
    store->setSelection(5);
    frame();
    EXPECT_FALSE(shows("chip"));
    ASSERT_TRUE(shows("clear"));
    EXPECT_EQ(border(), theme.border());
    EXPECT_TRUE(A11y::press(u"Clear search", &window));
    EXPECT_EQ(store->mode(), Mode(Modes::Home{}));
    EXPECT_EQ(store->query(), "");
}

// Under the results, the keys and what they do, each action followed by its separator.
TEST_F(MainPanelTest, TheKeyHintsReadAsOneLine) {
    type("github");
    QQuickItem* keys = item("keys");
    ASSERT_NE(keys, nullptr);
    EXPECT_EQ(texts(keys).join(u' '), "↑ ↓ move · Enter open · Esc back");
}

TEST_F(MainPanelTest, AWalkFindsEveryControlNamed) {
    type("github");
    ASSERT_EQ(store->choices().size(), 10);
    QStringList buttons;
    bool field = false;
    for (const A11y::Item& each : A11y::items(&window)) {
        if (each.role == "AXButton")
            buttons.append(each.name);
        field = field || (each.role == "AXTextField" && each.name == "Type a service or paste a link");
    }
    EXPECT_TRUE(field);
    // The rail's tiles come first; the first result row names Work.
    const auto first = std::find_if(buttons.begin(), buttons.end(),
                                    [](const QString& name) { return name.startsWith("Work, Chrome, "); });
    ASSERT_NE(first, buttons.end()) << buttons.join(" | ").toStdString();
    EXPECT_EQ(unnamedControls(window), QStringList());
    EXPECT_EQ(misreportedControls(window), QStringList());
    // Pressing a row opens its choice through the panel's one open action.
    EXPECT_TRUE(A11y::press(*first, &window));
    ASSERT_EQ(world->openings.size(), 1u);
    EXPECT_EQ(world->openings[0].profile, store->choices()[0].profile);
    EXPECT_EQ(dismissed, 1);

    store->setSelection(-1);
    frame();
    bool clear = false;
    for (const A11y::Item& each : A11y::items(&window))
        clear = clear || (each.role == "AXButton" && each.name == "Clear search");
    EXPECT_TRUE(clear);
    EXPECT_EQ(unnamedControls(window), QStringList());
}

// A screen reader hears each drawn result once: the rows a list sets aside for reuse after each
// keystroke are hidden, and what the list has scrolled out of view is reported off screen.
TEST_F(MainPanelTest, EachResultIsReadOnceAndNothingOutOfViewIsShowing) {
    // Each keystroke makes every row anew, so earlier rows of the same profiles lie aside.
    type("gith");
    type("ub");
    ASSERT_EQ(store->choices().size(), 10);
    QQuickItem* results = item("SearchContent");
    ASSERT_TRUE(results);
    const QRectF list(results->mapToGlobal(QPointF(0, 0)), results->size());
    const auto inList = [&](const A11y::Item& each) {
        const auto* quick = qobject_cast<const QQuickItem*>(each.object->object());
        return quick && results->isAncestorOf(quick);
    };
    const auto check = [&](const char* when) {
        QStringList rows;
        int headings = 0;
        for (const A11y::Item& each : A11y::items(&window)) {
            if (!inList(each))
                continue;
            if (each.role == "AXButton")
                rows.append(each.name);
            headings += each.role == "AXHeading" && each.name.startsWith("Pages you visited");
            if (each.frame.isEmpty())
                continue;
            const bool inView = each.frame.intersects(list);
            EXPECT_EQ(each.object->state().offscreen, !inView)
                << when << ": " << each.role.toStdString() << " " << each.name.toStdString();
        }
        QStringList once = rows;
        once.removeDuplicates();
        EXPECT_EQ(rows, once) << when;
        EXPECT_FALSE(rows.isEmpty()) << when;
        EXPECT_LE(headings, 1) << when;
    };
    check("at the top");
    // To the last row: the list scrolls, and its headline leaves the view.
    for (int step = 0; step < 9; ++step)
        key(Qt::Key_Down);
    animations.step(300);
    frame();
    check("at the end");
}

// With page search on, a search for a site shows its headline below the search field, and the
// last row reached with the keyboard shows the key hints whole above the footer.
TEST_F(MainPanelTest, TheHeadlineAndTheKeyHintsShowWhole) {
    for (const char* query : {"github", "gitlab", "github notes"}) {
        store->setQuery(QString());
        frame();
        type(query);
        QQuickItem* results = item("SearchContent");
        QQuickItem* headline = item("headline");
        ASSERT_TRUE(results && headline);
        const QRectF list = results->mapRectToScene(QRectF(0, 0, results->width(), results->height()));
        if (headline->isVisible() && headline->height() > 0) {
            const QRectF line = headline->mapRectToScene(QRectF(0, 0, headline->width(), headline->height()));
            EXPECT_GE(line.top(), list.top()) << query;
            EXPECT_LE(line.bottom(), list.bottom()) << query;
        }
        for (int step = 1; step < int(store->choices().size()); ++step)
            key(Qt::Key_Down);
        animations.step(300);
        frame();
        QQuickItem* keys = item("keys");
        ASSERT_TRUE(keys);
        const QRectF hints = keys->mapRectToScene(QRectF(0, 0, keys->width(), keys->height()));
        EXPECT_LE(hints.bottom(), list.bottom() + 0.5) << query;
        EXPECT_GE(hints.top(), list.top()) << query;
    }
}

TEST_F(MainPanelTest, TheBackgroundIsRoundedToThePanelsCorners) {
    const QImage image = window.grabWindow().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(image.size(), QSize(640, 480));
    EXPECT_EQ(QColor(image.pixel(0, 0)), Scene::behind);
    EXPECT_EQ(QColor(image.pixel(639, 479)), Scene::behind);
    EXPECT_NE(QColor(image.pixel(16, 16)), Scene::behind);
    EXPECT_NE(QColor(image.pixel(320, 470)), Scene::behind);
}
