/*
 * Runs the panel's home content in a real window and checks what it shows and what it opens. A
 * test prepares profiles or visits, calls build() and show(), then changes the selection, the
 * clipboard text or the preferences and calls frame() before it reads the window. Results are read
 * as assistive applications see them, or from properties of named QML items. Openings land in
 * world->openings, while dismissed, toasts and panelShown count what the panel asked for, so a
 * test can also tell that nothing happened.
 */
#include "Interface/Controls/A11y.h"
#include "Interface/PanelFixture.h"

namespace {

class HomeContentTest : public PanelTest {
protected:
    // The connection needs a live store, so the base set-up goes first. With the store as context
    // too, the connection ends with it and the lambda isn't called afterwards.
    void SetUp() override {
        PanelTest::SetUp();
        QObject::connect(store.get(), &Store::showPanel, store.get(), [this] { ++panelShown; });
    }
    // The elements of the panel as assistive applications read them, "ROLE name" each.
    QStringList elements() {
        QStringList found;
        for (const A11y::Item& each : A11y::items(&window))
            found.append(each.role + " " + each.name);
        return found;
    }
    // Puts text on the pasteboard (none: nothing) and lets the panel go home, as it does when shown.
    void copy(const std::optional<QString>& text) {
        // The text goes in before showHome(), so the trip home already finds it; std::nullopt, an
        // empty pasteboard, is a different case from text that is no link.
        store->testClipboard = text;
        store->showHome();
        frame();
    }
    // Collects the rows anew on each call, so the answer follows the current selection. Past the
    // last row it gives null, which lets a loop use it as its stop condition; at must not be
    // negative.
    QQuickItem* siteRow(int at) const {
        QList<QQuickItem*> rows;
        collect(item("TopSites"), rows);
        return at < rows.size() ? rows[at] : nullptr;
    }
    // Walks the items depth first, in childItems() order. A visible button counts as one row and
    // ends that branch, so a button inside a row isn't counted; a hidden button isn't a row, but
    // its children are still searched.
    static void collect(QQuickItem* from, QList<QQuickItem*>& rows) {
        if (from->inherits("QQuickAbstractButton") && from->isVisible()) {
            rows.append(from);
            return;
        }
        for (QQuickItem* child : from->childItems())
            collect(child, rows);
    }

    // The position of a profile in the store's list.
    int at(const ProfilePtr& profile) const {
        // An unlisted profile gives the size of the list, an index past the end. The panel takes
        // such a selection as the first profile, so a test that relies on this should check
        // store->focused() as well.
        const auto& listed = store->profiles();
        return int(std::find(listed.begin(), listed.end(), profile) - listed.begin());
    }

    // Counts Store::showPanel signals, not whether the window is visible.
    int panelShown = 0;
};

}

TEST_F(HomeContentTest, TheHeadingNamesTheFocusedProfileAndTheKeysThatWorkHere) {
    fiveProfiles();
    build();
    show();
    // Index 1 is Home and index 0 is Work in the list that fiveProfiles() leads to; the tests
    // below rely on the same order.
    store->setSelection(1);
    frame();
    EXPECT_TRUE(elements().contains("AXHeading Home · top sites")) << elements().join(" | ").toStdString();
    EXPECT_EQ(texts(item("keyHint")), (QStringList{"↑", "↓", "profile", "·", "Enter", "open"}));

    // With a copied link, the card shows its own Return.
    copy(QStringLiteral("https://github.com/x"));
    EXPECT_EQ(texts(item("keyHint")), (QStringList{"↑", "↓", "profile"}));

    // A selection past the end: the first profile.
    copy(std::nullopt);
    // The list has five profiles, so 9 is out of range; the heading falls back to index 0, Work.
    store->setSelection(9);
    frame();
    EXPECT_TRUE(elements().contains("AXHeading Work · top sites"));
}

TEST_F(HomeContentTest, AGuessedProfileShowsTheWarningInPlaceOfItsSites) {
    fiveProfiles();
    // Set before build(), so the history is unreadable from the first load on.
    world->of(1).unreadable = {"History"};
    build();
    show();
    // The selection starts on a readable profile, which shows that the warning belongs to the
    // selected profile and not to the panel as a whole.
    EXPECT_TRUE(shows("TopSites"));
    EXPECT_FALSE(shows("BlockedSites"));
    store->setSelection(1);
    frame();
    EXPECT_FALSE(shows("TopSites"));
    ASSERT_TRUE(shows("BlockedSites"));
    const QQuickItem* message = item("message");
    EXPECT_TRUE(elements().contains("AXStaticText No top sites to show. This profile's history couldn't be read, "
                                    "so links routed to Home are guesses."))
        << elements().join(" | ").toStdString();
    // More than one line and no truncation together mean that the whole sentence can be read;
    // either check alone would pass with part of it cut off or running on in one line.
    EXPECT_GT(message->property("lineCount").toInt(), 1) << "it wraps in the panel's width";
    EXPECT_FALSE(message->property("truncated").toBool());

    // Back to a readable profile: the list again.
    key(Qt::Key_Up);
    EXPECT_TRUE(shows("TopSites"));
    EXPECT_FALSE(shows("BlockedSites"));
}

TEST_F(HomeContentTest, TopSitesListAtMostFiveAndOpenInTheFocusedProfile) {
    const char* sites[] = {"a.example", "b.example", "c.example", "d.example", "e.example", "f.example"};
    // The second argument runs 12, 10, 8, 6, 4, 2, from a.example down to f.example. Six sites are
    // one more than the list takes, so f.example, with the smallest number, is the one left out.
    for (int i = 0; i < 6; ++i)
        visits(2, 12 - 2 * i, QStringLiteral("https://%1/home").arg(QString::fromUtf8(sites[i])));
    build();
    show();
    // The place is looked up, because the store's order need not be the order of world->p. The
    // ASSERT below confirms the focus before any row is read.
    store->setSelection(at(world->p[2]));
    frame();
    ASSERT_EQ(store->focused(), world->p[2]);
    QStringList names;
    // Ends at the first null from siteRow(), so a sixth row would show up in names and fail the
    // comparison.
    for (int at = 0; siteRow(at); ++at)
        names.append(siteRow(at)->property("site").toString());
    EXPECT_EQ(names, (QStringList{"a.example", "b.example", "c.example", "d.example", "e.example"}));
    EXPECT_FALSE(shows("noHistory"));

    // Under the pointer the count gives way to the arrow.
    QQuickItem* first = siteRow(0);
    // Both items stay in place and swap by opacity, so opacity is checked here rather than
    // visibility.
    EXPECT_EQ(named(first, "count")->opacity(), 1);
    EXPECT_EQ(named(first, "arrow")->opacity(), 0);
    QTest::mouseMove(&window, first->mapToScene(QPointF(first->width() / 2, first->height() / 2)).toPoint());
    frame();
    EXPECT_EQ(named(first, "count")->opacity(), 0);
    EXPECT_EQ(named(first, "arrow")->opacity(), 1);
    // Four pixels from the right edge, away from the centre where the pointer was: the row takes
    // clicks near its end too.
    QTest::mouseClick(&window, Qt::LeftButton, {},
                      first->mapToScene(QPointF(first->width() - 4, first->height() / 2)).toPoint());
    ASSERT_EQ(world->openings.size(), 1u);
    EXPECT_EQ(world->openings[0].profile, world->p[2]);
    // The expected address comes from the index, whose top site for this profile is the first row.
    // The row must open that stored address, not one put together from the site name it shows.
    EXPECT_EQ(world->openings[0].url, std::optional(store->index()->topSites(world->p[2], 1).front().url));
    EXPECT_EQ(dismissed, 1);
    EXPECT_TRUE(field()->hasActiveFocus()) << "a click leaves the keyboard with the field";

    // A profile without history says so.
    store->setSelection(at(world->p[0]));
    frame();
    EXPECT_EQ(siteRow(0), nullptr);
    ASSERT_TRUE(shows("noHistory"));
    EXPECT_EQ(item("noHistory")->property("text").toString(), "No history in this profile yet.");
    EXPECT_EQ(unnamedControls(window), QStringList());
}

TEST_F(HomeContentTest, ASiteRowCountsItsRecentVisits) {
    Scene scene;
    const struct {
        int visits;
        const char* text;
    } cases[] = {{1, "1 recent visit"},
                 {0, "0 recent visits"},
                 {2, "2 recent visits"},
                 // The count as digits alone, with no grouping, translation or not.
                 {12345, "12345 recent visits"}};
    for (const auto& c : cases) {
        // The row is loaded by itself, without the panel or the store, so the count can be set
        // directly.
        scene.load(QStringLiteral("SiteRow { width: 300; site: \"github.com\"; visits: %1 }").arg(c.visits));
        ASSERT_TRUE(scene.root);
        EXPECT_EQ(named(scene.root, "count")->property("text").toString(), c.text) << c.visits;
        // The initial is the first letter of the site in upper case: "github.com" gives "G".
        EXPECT_EQ(named(scene.root, "initial")->property("text").toString(), "G");
        // Each pass deletes its row and clears root, so the next load starts without the old row
        // and root doesn't dangle.
        delete scene.root;
        scene.root = nullptr;
    }
}

TEST_F(HomeContentTest, WithoutALinkTheTipNamesTheShortcut) {
    fiveProfiles();
    build();
    show();
    for (const std::optional<QString>& held :
         {std::optional<QString>(), std::optional<QString>("plain words"), std::optional<QString>("github.com/x")}) {
        copy(held);
        ASSERT_TRUE(shows("tip")) << held.value_or("(none)").toStdString();
        EXPECT_FALSE(shows("card"));
        EXPECT_EQ(texts(item("tip")), (QStringList{"Copy a link and press", "Ctrl", "Alt", "V", "to open it here"}));
    }
    // The mask 0x100 | 0x200 is Command with Shift, which the tip names Super and Shift. The tip
    // changes without another trip home; frame() is enough after the preference is set.
    ASSERT_TRUE(prefs->setShortcut(HotKeys::Kind::clip, {37, 0x100 | 0x200, QStringLiteral("⇧⌘L")}));
    frame();
    EXPECT_EQ(texts(item("tip")), (QStringList{"Copy a link and press", "Super", "Shift", "L", "to open it here"}));
}

TEST_F(HomeContentTest, ACopiedLinkOpensInTheFocusedProfile) {
    fiveProfiles();
    build();
    show();
    copy(QStringLiteral("https://a.com/x?u=https://b.com"));
    store->setSelection(0);
    frame();
    ASSERT_TRUE(shows("card"));
    EXPECT_FALSE(shows("tip"));
    EXPECT_EQ(texts(item("openCopied")), (QStringList{"Open in", "Work", "a.com/x?u=https://b.com", "Enter"}));

    // Up and Down move the profile it names.
    key(Qt::Key_Down);
    EXPECT_EQ(texts(item("openCopied")), (QStringList{"Open in", "Home", "a.com/x?u=https://b.com", "Enter"}));

    EXPECT_EQ(unnamedControls(window), QStringList());
    // The accessible name joins the action and the address with a comma and leaves out the Enter
    // hint. It must follow the selection, or a screen reader would announce a profile other than
    // the one that opens.
    EXPECT_TRUE(A11y::press(u"Open in Home, a.com/x?u=https://b.com", &window)) << elements().join(" | ").toStdString();
    ASSERT_EQ(world->openings.size(), 1u);
    EXPECT_EQ(world->openings[0].profile, world->p[1]);
    EXPECT_EQ(world->openings[0].url, std::optional<QString>("https://a.com/x?u=https://b.com"));
    EXPECT_EQ(dismissed, 1);
    EXPECT_EQ(toasts, 0);

    // Under the pointer the outline takes the profile's colour.
    Theme theme;
    const QQuickItem* card = item("card");
    // A lambda, so the colour is read again at each call; border is a grouped property, reached as
    // an object of its own.
    const auto outline = [&] { return card->property("border").value<QObject*>()->property("color").value<QColor>(); };
    EXPECT_EQ(outline(), theme.border());
    QTest::mouseMove(&window, card->mapToScene(QPointF(card->width() / 2, card->height() / 2)).toPoint());
    frame();
    EXPECT_EQ(outline(), theme.profileColour(ProfileValue(world->p[1])));
}

TEST_F(HomeContentTest, ALongLinkKeepsItsStartAndEnd) {
    fiveProfiles();
    build();
    show();
    // 22 characters of scheme and host, 370 of filling and 8 of ending make the 400 checked below.
    const QString link = "https://start.example/" + QString(370, u'm') + "/the-end";
    ASSERT_EQ(link.size(), 400);
    copy(link);
    const QQuickItem* line = item("copiedLink");
    EXPECT_EQ(line->property("text").toString(), link.mid(8));
    EXPECT_TRUE(line->property("truncated").toBool());
    EXPECT_EQ(line->property("elide").toInt(), int(Qt::ElideMiddle));
    EXPECT_EQ(line->property("lineCount").toInt(), 1);
}

TEST_F(HomeContentTest, WithoutProfilesTheCardOpensNothing) {
    fiveProfiles();
    build();
    TextSet hidden;
    for (const ProfilePtr& profile : world->p)
        hidden.insert(profile->key());
    // With every profile hidden the store has none to focus. settle() follows, so the change has
    // taken effect before the panel is shown.
    prefs->setHiddenProfiles(hidden);
    settle();
    show();
    copy(QStringLiteral("https://a.com/x"));
    // With no profile to name, the card falls back to a general label and drops the Enter hint.
    EXPECT_EQ(texts(item("openCopied")), (QStringList{"Open Link from Clipboard", "a.com/x"}));
    EXPECT_FALSE(shows("heading"));
    EXPECT_FALSE(shows("TopSites"));
    // The press finds the button and returns true, yet nothing opens and the panel isn't
    // dismissed. Choose remains on offer.
    EXPECT_TRUE(A11y::press(u"Open Link from Clipboard, a.com/x", &window));
    EXPECT_TRUE(world->openings.empty());
    EXPECT_EQ(dismissed, 0);
    EXPECT_TRUE(shows("choose"));
}

TEST_F(HomeContentTest, ChooseHandsTheLinkToThePickerAndKeepsThePanel) {
    fiveProfiles();
    build();
    show();
    copy(QStringLiteral("https://github.com/x"));
    EXPECT_TRUE(A11y::press(u"Choose…", &window));
    // The mode and its source change at once, within the press; the signal to show the panel waits
    // in the queue.
    EXPECT_EQ(store->mode(), Mode(Modes::Pick{"https://github.com/x"}));
    EXPECT_EQ(store->pickSource(), std::optional<QString>("clipboard"));
    EXPECT_EQ(panelShown, 0) << "shown on a later turn";
    // Runs the waiting work, which raises showPanel once. The panel isn't dismissed on the way,
    // since the picker appears in it.
    queue.drain();
    EXPECT_EQ(panelShown, 1);
    EXPECT_EQ(dismissed, 0);
    EXPECT_TRUE(world->openings.empty());
}
