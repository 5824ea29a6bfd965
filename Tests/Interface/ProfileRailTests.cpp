/*
 * Drives the panel's profile rail through a fake world of browsers and profiles, and checks what
 * it draws, what assistive applications read and what a click opens. A test usually changes the
 * world first, then calls build to index it and show to put the panel on screen; later changes go
 * through the store or the preferences, followed by a frame before anything is read. The store's
 * selection decides the active tile: at home it counts profiles, in a search it counts result
 * rows. Openings are recorded in the world, so a test can compare their profile and address.
 */
#include "Interface/Controls/A11y.h"
#include "Interface/Panel/PanelGeometry.h"
#include "Interface/PanelFixture.h"

namespace {

class ProfileRailTest : public PanelTest {
protected:
    QQuickItem* rail() const { return item("ProfileRail"); }
    QQuickItem* tiles() const { return item("tiles"); }
    // The rail's tile for the profile at a position in the store's list.
    QQuickItem* tile(int at) const {
        // Stays null when the view has made no item for the index, as for a row far out of sight.
        // offCentre allows for that; the tests that use the result directly work with short lists.
        QQuickItem* found = nullptr;
        QMetaObject::invokeMethod(tiles(), "itemAtIndex", Q_RETURN_ARG(QQuickItem*, found), Q_ARG(int, at));
        return found;
    }
    // The names of the rail's buttons, as assistive applications read them.
    QStringList buttons() { return railElements("AXButton"); }
    // The names of the window's elements of a role that lie on the rail.
    QStringList railElements(const QString& role) {
        // The rail's rectangle is taken in global coordinates to match the elements' frames. An
        // element belongs to the rail if its centre lies inside, so one that merely overlaps the
        // edge is left out.
        const QRectF area(rail()->mapToGlobal(QPointF(0, 0)), rail()->size());
        QStringList names;
        for (const A11y::Item& each : A11y::items(&window)) {
            if (each.role == role && area.contains(each.frame.center()))
                names.append(each.name);
        }
        return names;
    }
    // Aims a third of the way in from the left, at mid height, to hit the tile itself and not the
    // open button that follows its text.
    void click(QQuickItem* target) {
        QTest::mouseClick(&window, Qt::LeftButton, {},
                          target->mapToScene(QPointF(target->width() / 3, target->height() / 2)).toPoint());
        frame();
    }
    // Where a tile's centre lies, from the centre of the list's visible area.
    double offCentre(int at) const {
        const QQuickItem* shown = tile(at);
        // A tile that was not made counts as enormously far away. A check for nearness then fails
        // without a crash, but a check that a tile is still off centre passes, so it needs a later
        // nearness check beside it.
        if (!shown)
            return 1e9;
        const QPointF centre = shown->mapToItem(tiles(), QPointF(shown->width() / 2, shown->height() / 2));
        return centre.y() - tiles()->height() / 2;
    }
    // Puts the store in a search with the given rows and selects the first. pagesFrom is the row
    // where pages begin, and with none given the dimmed tiles speak of visits to a site. The rows
    // go in before the selection, which is an index into them.
    void searchWith(const QList<Choice>& rows, std::optional<int> pagesFrom = std::nullopt) {
        store->setMode(Modes::Search{});
        store->setChoices(rows);
        store->setPagesFrom(pagesFrom);
        store->setSelection(0);
        frame();
    }
    // The number is an index into world->p. Rows share one address unless a test has to tell which
    // of them was opened.
    Choice choiceOf(int which, const QString& url = QStringLiteral("https://github.com/")) const {
        return Choice::of(world->p[size_t(which)], url, QStringLiteral("signed in"), {});
    }
};

}

TEST_F(ProfileRailTest, BeforeTheIndexTheRailShowsStandInsAndTheShortcut) {
    show();
    EXPECT_EQ(texts(item("header")), QStringList{"Profiles"});
    EXPECT_FALSE(shows("tiles"));
    ASSERT_TRUE(shows("ghosts"));

    // The four stand-ins' first bars: 70, 85, 92 and 78 % of their column.
    std::vector<double> shares;
    for (QQuickItem* ghost : item("ghosts")->childItems()) {
        if (const QQuickItem* bar = named(ghost, "firstBar"))
            shares.push_back(bar->width() / bar->parentItem()->width());
    }
    ASSERT_EQ(shares.size(), 4u);
    const double expected[] = {0.70, 0.85, 0.92, 0.78};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_NEAR(shares[i], expected[i], 1e-9) << i;

    EXPECT_EQ(texts(item("hint")), (QStringList{"Ctrl", "Alt", "Space", "from anywhere"}));
    // With an empty label the three key caps go and only the words after them remain.
    prefs->setHotKeyLabel(QString());
    frame();
    EXPECT_EQ(texts(item("hint")), QStringList{"from anywhere"});
    EXPECT_EQ(unnamedControls(window), QStringList());
}

TEST_F(ProfileRailTest, TheHeaderCountsListedProfilesAndTheOpenOnes) {
    fiveProfiles();
    // The numbers here add up to 4, yet the header says "3 open": it counts the open profiles, not
    // the numbers beside them. Hiding the last one then takes one off both counts, to 4 and 2.
    world->openNow = {{world->p[0], 1}, {world->p[2], 1}, {world->p[4], 2}};
    build();
    show();
    EXPECT_EQ(texts(item("header")), (QStringList{"Profiles", "5", "3 open"}));

    // An open profile hidden from the list is not counted.
    prefs->setHiddenProfiles({world->p[4]->key()});
    settle();
    frame();
    EXPECT_EQ(texts(item("header")), (QStringList{"Profiles", "4", "2 open"}));
    EXPECT_EQ(railElements("AXHeading"), QStringList{"Profiles, 4"});
}

TEST_F(ProfileRailTest, WithNoProfileKnownTheRailSaysHowOneIsFound) {
    show();
    EXPECT_FALSE(shows("noProfile"));
    world->facts.clear();
    store->load(world->build({}, false, {}));
    frame();
    ASSERT_TRUE(shows("noProfile"));
    EXPECT_EQ(item("noProfile")->property("text").toString(), Store::noProfileYet());
    EXPECT_FALSE(shows("ghosts"));

    // Profiles the user hid are known: the line is not for them.
    build();
    // Hiding all five leaves the list as empty as before, so a line that depended on the list's
    // length alone would wrongly appear here.
    prefs->setHiddenProfiles(
        {world->p[0]->key(), world->p[1]->key(), world->p[2]->key(), world->p[3]->key(), world->p[4]->key()});
    settle();
    frame();
    EXPECT_FALSE(shows("noProfile"));
}

TEST_F(ProfileRailTest, EachTileNamesItsBrowserAndOneFurtherLine) {
    world->chrome->setProfiles({{"A", "Work", "me@work.example", "", "/x/Chrome/A", 0x2A6FDB, {}},
                                {"B", "Home", "me@home.example", "", "/x/Chrome/B", {}, {}},
                                {"C", "Side", "", "", "/x/Chrome/C", {}, {}}});
    // Both p and facts are filled again from the browser's new list, since facts is keyed by
    // profile and would otherwise still describe the old ones.
    world->p = world->chrome->profiles();
    world->firefox->setProfiles({});
    world->facts.clear();
    for (const ProfilePtr& profile : world->p)
        world->facts.emplace(profile, std::make_shared<Facts>());
    world->of(1).unreadable = {"History"};
    world->openNow = {{world->p[0], 1}, {world->p[2], 1}};
    build();
    show();
    // Work is readable, so its further line is the address. Home has an address too, but its
    // unreadable history takes the line. Side has neither, and its name ends at the open mark.
    EXPECT_EQ(
        buttons(),
        (QStringList{"Work, Chrome · open, me@work.example", "Open Work in Chrome", "Home, Chrome, guess · blocked",
                     "Open Home in Chrome", "Side, Chrome · open", "Open Side in Chrome"}));
    Theme theme;
    EXPECT_EQ(named(tile(1), "third")->property("color").value<QColor>(), theme.warn());
    EXPECT_TRUE(named(tile(0), "openDot")->isVisible());

    // Dimmed: the reason wins over the guess note, and the open mark and dot go.
    searchWith({choiceOf(0)});
    EXPECT_EQ(buttons(),
              (QStringList{"Work, Chrome · open, me@work.example", "Home, Chrome, no visits to this site",
                           "Side, Chrome, no visits to this site"}));
    EXPECT_FALSE(named(tile(2), "openDot")->isVisible());
    EXPECT_EQ(named(tile(2), "name")->property("color").value<QColor>(), theme.text2());
}

TEST_F(ProfileRailTest, ProfilesWithoutResultsAreDimmedWithTheReason) {
    fiveProfiles();
    build();
    show();
    // Joins name and reason in list order, so one comparison covers which tiles are dimmed, why,
    // and that no others are.
    const auto dimmed = [&] {
        QStringList names;
        for (int at = 0; at < 5; ++at) {
            if (tile(at)->property("dim").toBool())
                names.append(tile(at)->property("name").toString() + ": " + tile(at)->property("dimReason").toString());
        }
        return names;
    };
    // A site first, pages after it: B and D have no visits to the site.
    const QList<Choice> sitesAndPages = {choiceOf(0), choiceOf(2), choiceOf(0, "https://notes.example/1")};
    // With pages from row 2, rows 0 and 1 are sites. The rows belong to profiles 0 and 2, which
    // leaves 1, 3 and 4 dimmed, and as a site comes first the reason speaks of visits.
    searchWith(sitesAndPages, 2);
    EXPECT_EQ(dimmed(),
              (QStringList{"Home: no visits to this site", "Club: no visits to this site",
                           "Default: no visits to this site"}));
    // Pages from row 0 means there is no site among the rows: the same three are dimmed, for the
    // other reason.
    searchWith({choiceOf(0, "https://notes.example/1"), choiceOf(2, "https://notes.example/2")}, 0);
    EXPECT_EQ(dimmed(),
              (QStringList{"Home: no matching pages", "Club: no matching pages", "Default: no matching pages"}));
    // With no rows at all nothing is dimmed, although no profile has a result.
    searchWith({});
    EXPECT_EQ(dimmed(), QStringList());
}

TEST_F(ProfileRailTest, AClickSelectsAtHomeAndOpensInASearchOrAPick) {
    fiveProfiles();
    build();
    show();

    // Home: the tile becomes active; nothing opens.
    store->setSelection(2);
    frame();
    EXPECT_TRUE(tile(2)->property("active").toBool());
    click(tile(4));
    EXPECT_EQ(store->selection(), 4);
    EXPECT_TRUE(tile(4)->property("active").toBool());
    EXPECT_FALSE(tile(2)->property("active").toBool());
    EXPECT_TRUE(world->openings.empty());
    EXPECT_TRUE(field()->hasActiveFocus()) << "a click leaves the keyboard with the field";

    // Search: a profile's first result; a profile without one opens alone.
    searchWith({choiceOf(0, "https://github.com/a"), choiceOf(2, "https://notes.example/p"),
                choiceOf(0, "https://github.com/b")});
    // Row 1 belongs to profile 2, so tile 2 must light up and tile 1 must not; mistaking the row
    // for a profile's position would fail here.
    store->setSelection(1);
    frame();
    EXPECT_TRUE(tile(2)->property("active").toBool()) << "the selected result's profile";
    EXPECT_FALSE(tile(1)->property("active").toBool());
    // Profile 0 has rows 0 and 2. The click opens row 0, the first of its own, though row 1 is the
    // selected one.
    click(tile(0));
    ASSERT_EQ(world->openings.size(), 1u);
    EXPECT_EQ(world->openings[0].profile, world->p[0]);
    EXPECT_EQ(world->openings[0].url, std::optional<QString>("https://github.com/a"));
    // The name includes the dimming reason. A dimmed tile still works, and its profile opens with
    // no address.
    EXPECT_TRUE(A11y::press(u"Home, Chrome, no visits to this site", &window));
    ASSERT_EQ(world->openings.size(), 2u);
    EXPECT_EQ(world->openings[1].profile, world->p[1]);
    EXPECT_EQ(world->openings[1].url, std::nullopt);

    // Pick: the link in that profile.
    store->setMode(Modes::Pick{"https://x.example/y"});
    frame();
    // Calls the rail's handler directly with a position and a profile, so no pointer is involved
    // in this step.
    ASSERT_TRUE(
        QMetaObject::invokeMethod(rail(), "tap", Q_ARG(int, 3), Q_ARG(ProfileValue, ProfileValue(world->p[3]))));
    ASSERT_EQ(world->openings.size(), 3u);
    EXPECT_EQ(world->openings[2].profile, world->p[3]);
    EXPECT_EQ(world->openings[2].url, std::optional<QString>("https://x.example/y"));
    // One dismissal for each of the three openings; the click at home, which only selected, added
    // none.
    EXPECT_EQ(dismissed, 3);
    EXPECT_EQ(toasts, 0);
}

TEST_F(ProfileRailTest, TheOpenButtonIsOfferedAtHomeOnly) {
    fiveProfiles();
    build();
    show();
    ASSERT_TRUE(buttons().contains("Open Work in Chrome"));
    const QQuickItem* button = named(tile(0), "openButton");
    // Reads the background's opacity, because the button is offered to assistive applications even
    // while nothing of it is drawn.
    const auto drawn = [&] { return button->property("background").value<QQuickItem*>()->opacity(); };
    const QQuickItem* column = named(tile(0), "textColumn");
    // Measured before the pointer arrives, since hovering narrows the column by the button's room.
    const double wide = column->width();
    EXPECT_EQ(drawn(), 0) << "drawn only under the pointer";
    QTest::mouseMove(&window, tile(0)->mapToScene(QPointF(30, 20)).toPoint());
    frame();
    EXPECT_EQ(drawn(), 1);
    EXPECT_DOUBLE_EQ(column->width(), wide - PanelGeometry::tileButtonRoom) << "the text ends before the button";

    EXPECT_TRUE(A11y::press(u"Open Work in Chrome", &window));
    ASSERT_EQ(world->openings.size(), 1u);
    EXPECT_EQ(world->openings[0].profile, world->p[0]);
    EXPECT_EQ(world->openings[0].url, std::nullopt);
    EXPECT_EQ(dismissed, 1);
    EXPECT_EQ(unnamedControls(window), QStringList());

    searchWith({choiceOf(0)});
    EXPECT_FALSE(buttons().contains("Open Work in Chrome"));
    EXPECT_FALSE(named(tile(0), "openButton")->isVisible());
}

TEST_F(ProfileRailTest, ProfilesOfOneNameInTwoBrowsersHaveButtonsNamedApart) {
    // The old profile is the key of its facts, so they are erased before p.back() is overwritten
    // and the key is lost.
    world->facts.erase(world->p.back());
    world->firefox->setProfiles({{"/x/Firefox/d", "Work", "", "", "/x/Firefox/d", {}, {}}});
    world->p.back() = world->firefox->profiles().front();
    world->facts.emplace(world->p.back(), std::make_shared<Facts>());
    fiveProfiles();
    build();
    show();
    const QStringList names = buttons();
    EXPECT_TRUE(names.contains("Open Work in Chrome")) << names.join(" | ").toStdString();
    EXPECT_TRUE(names.contains("Open Work in Firefox")) << names.join(" | ").toStdString();
    EXPECT_EQ(sharedNames(window), QStringList());
}

TEST_F(ProfileRailTest, ManyProfilesScrollWithTheActiveTileCentred) {
    std::vector<Browser::ProfileFields> fields;
    // Names are padded to two digits so that alphabetical order is also numerical: "Profile 02"
    // sorts before "Profile 10", and index 12 in the store is the profile made as number 12.
    for (int i = 0; i < 30; ++i)
        fields.push_back({QStringLiteral("P%1").arg(i),
                          QStringLiteral("Profile %1").arg(i, 2, 10, QChar('0')),
                          "",
                          "",
                          QStringLiteral("/x/Chrome/%1").arg(i),
                          {},
                          {}});
    world->chrome->setProfiles(fields);
    world->p = world->chrome->profiles();
    world->firefox->setProfiles({});
    world->facts.clear();
    for (const ProfilePtr& profile : world->p)
        world->facts.emplace(profile, std::make_shared<Facts>());
    prefs->setProfileOrder(ProfileOrder::alphabetical);
    // These visits tie the site to profile 15, which is how the copied link below comes to select
    // index 15.
    visits(15, 3, QStringLiteral("https://only.example/"));
    build();
    ASSERT_EQ(store->profiles().size(), 30u);
    // Selected before the panel is shown, to test where the list starts and not how it moves.
    store->setSelection(12);
    show();
    ASSERT_TRUE(tiles()->property("scrolls").toBool());
    EXPECT_TRUE(tiles()->property("interactive").toBool());
    EXPECT_NEAR(offCentre(12), 0, 1) << "centred when the list comes on screen";
    // Tiles lie beyond both edges: both fade, the cue that the rail scrolls.
    EXPECT_TRUE(shows("moreAbove"));
    EXPECT_TRUE(shows("moreBelow"));

    // Back home with a copied link that goes to profile 15: centred at once.
    store->testClipboard = std::optional<QString>("https://only.example/x");
    store->showHome();
    frame();
    ASSERT_EQ(store->selection(), 15);
    EXPECT_NEAR(offCentre(15), 0, 1);

    // A keyboard move: centred over 0.15 s.
    key(Qt::Key_Down);
    // Straight after the key the tile must still be off centre, or the list would have jumped.
    EXPECT_GT(std::abs(offCentre(16)), 1);
    // Two steps of 80 ms make 160, just past the 150 ms the move takes.
    animations.step(80);
    animations.step(80);
    frame();
    EXPECT_NEAR(offCentre(16), 0, 1);

    // No active tile: nothing scrolls.
    const double at = tiles()->property("contentY").toDouble();
    // The last index is 29, so 40 matches no tile. The position is then compared exactly, as even
    // a slight scroll would be wrong.
    store->setSelection(40);
    frame();
    EXPECT_EQ(tiles()->property("contentY").toDouble(), at);
}

TEST_F(ProfileRailTest, FewProfilesDoNotScroll) {
    fiveProfiles();
    build();
    show();
    EXPECT_FALSE(tiles()->property("scrolls").toBool());
    EXPECT_FALSE(tiles()->property("interactive").toBool());
    EXPECT_FALSE(shows("moreAbove"));
    EXPECT_FALSE(shows("moreBelow"));
}

TEST_F(ProfileRailTest, TheActiveTileFadesToItsProfilesTint) {
    fiveProfiles();
    build();
    show();
    Theme theme;
    const QQuickItem* fill = named(tile(1), "activeFill");
    const auto border = [&] { return fill->property("border").value<QObject*>()->property("color").value<QColor>(); };
    EXPECT_EQ(fill->opacity(), 0);
    store->setSelection(1);
    frame();
    EXPECT_LT(fill->opacity(), 1) << "over 0.15 s";
    // The fade starts with the next frame.
    for (int i = 0; i < 4; ++i) {
        // Four steps make 200 ms. Even if the first is spent on starting the fade, 150 ms are left
        // for its full length.
        animations.step(50);
        frame();
    }
    EXPECT_EQ(fill->opacity(), 1);
    const QColor tint = theme.profileColour(ProfileValue(world->p[1]));
    // The fill is the tint mixed at 0.13 with the card's colour, while the border takes the tint
    // undiluted.
    EXPECT_EQ(fill->property("color").value<QColor>(), theme.mix(tint, 0.13, theme.card()));
    EXPECT_EQ(border(), tint);

    // In this mode the accent replaces the profile's tint in both places, and the new colours are
    // read at once, with no frame stepped.
    ScopedMode fewer(ColourMode::fewer);
    EXPECT_EQ(fill->property("color").value<QColor>(), theme.mix(theme.accent(), 0.13, theme.card()));
    EXPECT_EQ(border(), theme.accent());
}
