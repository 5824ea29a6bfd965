/*
 * Drives a store and reads the outcome back through a StoreModel: its lists of choices and
 * profiles, the selection, and what Return, a tile or Escape does in each mode. Tests change the
 * store or the model, then compare roles by name, counted signals or the returned choice. The
 * lists are expected to follow the store by moving and changing rows, not by being rebuilt, so
 * several tests start their spies after the first fill. Work put off until later runs when a test
 * processes events or drains the queue.
 */
#include "Interface/CheckedModel.h"
#include "Interface/Models/StoreModel.h"
#include "Store/StoreFixture.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// The model's structural signals, to tell a change in place from a rebuilt list.
struct Changes {
    // Counting starts at construction, so make this once the list holds its starting rows;
    // otherwise their insertion is counted too.
    explicit Changes(QAbstractItemModel& model)
        : inserted(&model, &QAbstractItemModel::rowsInserted),
          removed(&model, &QAbstractItemModel::rowsRemoved),
          moved(&model, &QAbstractItemModel::rowsMoved),
          changed(&model, &QAbstractItemModel::dataChanged),
          reset(&model, &QAbstractItemModel::modelReset) {}
    QSignalSpy inserted, removed, moved, changed, reset;
};

// Finds the role's number by its name and reads every row as text, so a bool comes back as "true"
// or "false". A name the model lacks gives key 0, which is Qt::DisplayRole, so a misspelt role
// shows up as wrong values and not as an error.
QStringList column(const QAbstractItemModel& model, const char* role) {
    const int key = model.roleNames().key(role);
    QStringList values;
    for (int row = 0; row < model.rowCount(); ++row)
        values.append(model.index(row, 0).data(key).toString());
    return values;
}

class StoreModelTest : public StoreTest {
protected:
    // The status and both reasons are the same for every choice, so rows differ only by profile
    // and link. By the expected names, 0 to 3 are Alpha, Beta, Gamma and Default.
    Choice choice(int which, const QString& url) const {
        return Choice::of(world->p[size_t(which)], url, QStringLiteral("signed in"), {"used today", "has cookie"});
    }
};

}

TEST_F(StoreModelTest, ChoicesStayInPlaceByTheirIds) {
    StoreModel model(store);
    ChoiceList& list = *model.choices();
    // Attached while the list is still empty, so it sees every change below; what it finds is
    // collected and checked in the last line.
    const CheckedModel checked(&list);
    const Choice a = choice(0, "https://a.example/");
    const Choice b = choice(1, "https://b.example/");
    const Choice c = choice(2, "https://c.example/");
    store->setChoices({a, b, c});
    EXPECT_EQ(column(list, "name"), QStringList({"Alpha", "Beta", "Gamma"}));
    // One reason is shown out of the two given, with a capital and a no-break space that keeps its
    // words on one line.
    EXPECT_EQ(column(list, "reasons"), QStringList({"Used\u00A0today", "Used\u00A0today", "Used\u00A0today"}));
    EXPECT_EQ(column(list, "address"), QStringList({"a.example/", "b.example/", "c.example/"}));

    // The same rows again change nothing; a reordered list moves rows; a failed profile changes
    // its one row.
    Changes changes(list);
    store->setChoices({a, b, c});
    store->setChoices({c, a, b});
    EXPECT_EQ(column(list, "name"), QStringList({"Gamma", "Alpha", "Beta"}));
    // Beta was row 1 at first, but after the reorder to Gamma, Alpha, Beta it is row 2, so the
    // change must be reported there.
    store->setFailed(world->p[1]);
    EXPECT_EQ(column(list, "failed"), QStringList({"false", "false", "true"}));
    EXPECT_EQ(changes.inserted.count(), 0);
    EXPECT_EQ(changes.removed.count(), 0);
    EXPECT_EQ(changes.reset.count(), 0);
    // The way from a, b, c to c, a, b can be told as one move of c or as two moves of the others,
    // so only the presence of a move is required.
    EXPECT_GE(changes.moved.count(), 1);
    // Stops the test on a wrong count, because the next line reads the first recorded signal. Its
    // first argument is the top left index of the changed range.
    ASSERT_EQ(changes.changed.count(), 1);
    EXPECT_EQ(changes.changed[0][0].value<QModelIndex>().row(), 2);

    // A new search: rows that left go, new ones come, kept ones stay.
    const Choice d = choice(3, "https://d.example/");
    // From Gamma, Alpha, Beta this drops two rows, keeps Alpha and adds Default after it.
    store->setChoices({a, d});
    EXPECT_EQ(column(list, "name"), QStringList({"Alpha", "Default"}));
    EXPECT_EQ(list.count(), 2);
    EXPECT_EQ(list.at(1)->id, d.id);
    store->setChoices({});
    EXPECT_EQ(list.count(), 0);
    EXPECT_TRUE(checked.failures().isEmpty()) << checked.failures().join("; ").toStdString();
}

// Reverses the profiles and then opens one, and expects the rows to be matched by key: moves for
// the new order and a single data change for the opened profile.
TEST_F(StoreModelTest, ProfilesFollowTheStoreByKey) {
    build();
    StoreModel model(store);
    ProfileList& list = *model.profiles();
    ASSERT_EQ(list.count(), 4);
    const CheckedModel checked(&list);
    Changes changes(list);
    // A copy in the opposite order holding the same profiles, so no row has a reason to be
    // inserted or removed.
    Store::Profiles reversed(store->profiles().rbegin(), store->profiles().rend());
    store->setProfiles(reversed);
    EXPECT_EQ(column(list, "key").front(), reversed.front()->key());
    OpenMap open;
    open[world->p[0]] = 1;
    store->setOpen(open);
    EXPECT_EQ(model.openCount(), 1);
    EXPECT_EQ(changes.inserted.count() + changes.removed.count() + changes.reset.count(), 0);
    // The reversal must add nothing to this count: a row that only moves reports no changed data.
    EXPECT_EQ(changes.changed.count(), 1) << "only the profile that opened changed";
    EXPECT_TRUE(checked.failures().isEmpty()) << checked.failures().join("; ").toStdString();
}

// Checks how one selection number is read: as a profile when there are no choices, and as a choice
// once there are. An unusable number falls back to the first profile for the focus, but gives no
// choice at all.
TEST_F(StoreModelTest, TheSelectionsChoiceAndTheFocusedProfile) {
    build();
    StoreModel model(store);
    EXPECT_EQ(model.focused().profile(), store->profiles().front());
    model.setSelection(2);
    EXPECT_EQ(model.focused().profile(), store->profiles()[2]);
    model.setSelection(9);
    EXPECT_EQ(model.focused().profile(), store->profiles().front()) << "out of range: the first";

    store->setChoices({choice(0, "https://a.example/"), choice(1, "https://b.example/")});
    model.setSelection(1);
    EXPECT_EQ(model.selectedChoice().profile().profile(), world->p[1]);
    // One past the end: the two choices have the indexes 0 and 1.
    model.setSelection(2);
    EXPECT_FALSE(model.selectedChoice().valid());
    model.setSelection(-1);
    EXPECT_FALSE(model.selectedChoice().valid());

    // The panel's own choice: the profile and the link, or the profile alone.
    const ChoiceValue own = model.choiceFor(ProfileValue(world->p[3]), "");
    ASSERT_TRUE(own.valid());
    EXPECT_EQ(own.choice()->url, std::nullopt);
    EXPECT_TRUE(own.choice()->status.isEmpty());
    EXPECT_NE(own.id(), model.choiceFor(ProfileValue(world->p[3]), "").id()) << "each is new";
    // Without a profile there is nothing to open, even when a link is given.
    EXPECT_FALSE(model.choiceFor(ProfileValue(), "https://a.example/").valid());
}

// Runs the same three actions in each mode, in an order that matters: Return first, since a tile
// at home changes the selection, and Escape last, since it leaves the mode.
TEST_F(StoreModelTest, EachModeHasOneRuleForATileReturnAndEscape) {
    build();
    StoreModel model(store);
    const Choice alpha = choice(0, "https://a.example/");
    const Choice gamma = choice(2, "https://c.example/");
    store->testClipboard = std::optional<QString>("https://copied.example/");
    // What a rule opens, as "profile link"; "" for nothing.
    const auto opens = [](const ChoiceValue& value) {
        if (!value.valid())
            return QString();
        const Choice& opened = *value.choice();
        return opened.profile->name() + " " + opened.url.value_or("(window)");
    };
    // At home the selection counts profiles, so 1 is the second one, and Return opens the copied
    // link there.
    const QString secondAtHome = store->profiles()[1]->name() + " https://copied.example/";
    // In pick mode the two ways differ: a tile opens the picked link in that profile, while Return
    // opens the selected choice with its own link.
    const struct {
        const char* what;
        Mode mode;
        StoreModel::Mode shown;
        QString tile;       // a tap on Gamma's tile (index 2)
        QString returned;   // Return with the selection at 1
        bool staysOnEscape;
    } cases[] = {
        {"home", Modes::Home{}, StoreModel::Mode::Home, "", secondAtHome, false},
        {"search", Modes::Search{}, StoreModel::Mode::Search, "Gamma https://c.example/", "Gamma https://c.example/",
         true},
        {"pick", Modes::Pick{"https://picked.example/"}, StoreModel::Mode::Pick, "Gamma https://picked.example/",
         "Gamma https://c.example/", true},
    };
    for (const auto& c : cases) {
        const bool atHome = std::holds_alternative<Modes::Home>(c.mode);
        store->setMode(c.mode);
        // Home gets no choices, so Return has to fall back on the profiles. Elsewhere Gamma is
        // choice 1 although its tile is number 2, so the tile's choice must be found by its
        // profile and not by the tile's index.
        store->setChoices(atHome ? QList<Choice>() : QList<Choice>{alpha, gamma});
        store->setSelection(1);
        EXPECT_EQ(model.mode(), c.shown) << c.what;
        EXPECT_EQ(opens(model.choose(StoreModel::Action::Return)), c.returned) << c.what;
        EXPECT_EQ(opens(model.choose(StoreModel::Action::Tile, 2, ProfileValue(world->p[2]))), c.tile) << c.what;
        if (atHome) {
            EXPECT_EQ(store->selection(), 2) << "a tile at home selects its profile";
        }
        // The result tells whether Escape was used up by going home: true from a search or a pick,
        // false when already there. The mode is home afterwards in each case.
        EXPECT_EQ(model.back(), c.staysOnEscape) << c.what;
        EXPECT_TRUE(std::holds_alternative<Modes::Home>(store->mode())) << c.what;
    }

    // In a search, a profile without a result opens alone; Return with nothing selected, or at
    // home without profiles, opens nothing.
    store->setMode(Modes::Search{});
    store->setChoices({alpha});
    // The copied link set above is still there, but a search does not use it: the profile opens
    // without a link.
    EXPECT_EQ(opens(model.choose(StoreModel::Action::Tile, 3, ProfileValue(world->p[3]))), "Default (window)");
    store->setSelection(5);
    EXPECT_EQ(opens(model.choose(StoreModel::Action::Return)), "");
    store->setMode(Modes::Home{});
    store->setProfiles({});
    EXPECT_EQ(opens(model.choose(StoreModel::Action::Return)), "");
}

// The first half runs before build(), so there are choices but no index; the second half needs the
// index for top sites and guesses.
TEST_F(StoreModelTest, TheResultsProfilesTheirFirstChoicesAndTheTopSites) {
    StoreModel model(store);
    EXPECT_TRUE(model.topSites(ProfileValue(world->p[0]), 5).isEmpty()) << "no index";
    const Choice a1 = choice(0, "https://a.example/1");
    const Choice c = choice(2, "https://c.example/");
    const Choice a2 = choice(0, "https://a.example/2");
    QSignalSpy announced(&model, &StoreModel::resultKeysChanged);
    store->setChoices({a1, c, a2});
    EXPECT_EQ(announced.count(), 1);
    // Each profile appears once, in the order of its first choice: a1, c, a2 gives profile 0, then
    // profile 2.
    EXPECT_EQ(model.resultKeys(), QStringList({world->p[0]->key(), world->p[2]->key()}));
    EXPECT_EQ(model.firstChoiceOf(ProfileValue(world->p[0])).id(), ChoiceValue(a1).id());
    EXPECT_FALSE(model.firstChoiceOf(ProfileValue(world->p[1])).valid());
    EXPECT_FALSE(model.firstChoiceOf(ProfileValue()).valid());

    // The visits and the unreadable history are put in place before build(), so that the index
    // made there takes them in.
    world->addVisits(1, 3, "https://b.example/x", now);
    world->of(3).unreadable = {"History"};
    build();
    const QVariantList top = model.topSites(ProfileValue(world->p[1]), 5);
    ASSERT_EQ(top.size(), 1);
    EXPECT_EQ(top[0].toMap()["site"].toString(), "b.example");
    // Compared with the index's own figure, so the test checks that the model passes it on and not
    // how visits are counted.
    EXPECT_EQ(top[0].toMap()["visits"].toLongLong(), store->index()->topSites(world->p[1], 1).front().visits);
    EXPECT_TRUE(model.isGuess(ProfileValue(world->p[3])));
    EXPECT_FALSE(model.isGuess(ProfileValue(world->p[1])));
    EXPECT_FALSE(model.isGuess(ProfileValue()));
}

TEST_F(StoreModelTest, TheCopiedLinkIsAnnouncedWhenThePasteboardChangesAndAtHome) {
    StoreModel model(store);
    QSignalSpy announced(&model, &StoreModel::clipboardChanged);
    // Set before the system clipboard changes, so the new text is already there when the
    // announcement comes.
    store->pasteboardText = QStringLiteral("https://a.example/x");
    QGuiApplication::clipboard()->setText(*store->pasteboardText);
    EXPECT_EQ(announced.count(), 0) << "after the application has kept the new text";
    QCoreApplication::processEvents();
    // At least one, because a platform may report a single clipboard change more than once.
    EXPECT_GE(announced.count(), 1);
    EXPECT_EQ(model.clipboardURL(), "https://a.example/x");

    announced.clear();
    store->showHome();
    EXPECT_GE(announced.count(), 1);
}

// Choosing sets the mode and the source at once, but the panel is shown by a queued job. That job
// must outlive the model and must cope with a store that is gone.
TEST_F(StoreModelTest, ChoosingTheCopiedLinkPicksItAndShowsThePanelLater) {
    build();
    int shown = 0;
    QObject::connect(store.get(), &Store::showPanel, store.get(), [&] { ++shown; });
    {
        // The model lives only in this block and is destroyed before the queue is drained, so
        // showing the panel cannot depend on it.
        StoreModel model(store);
        model.chooseCopied("https://a.example/x");
    }
    EXPECT_EQ(store->mode(), Mode(Modes::Pick{"https://a.example/x"}));
    EXPECT_EQ(store->pickSource(), std::optional<QString>("clipboard"));
    EXPECT_EQ(shown, 0);
    queue.drain();
    EXPECT_EQ(shown, 1);

    // A store gone by then shows nothing.
    StoreModel(store).chooseCopied("https://a.example/y");
    // Destroys the store while the second job still waits; draining must then run that job without
    // using the store, and the count stays at 1.
    store.reset();
    queue.drain();
    EXPECT_EQ(shown, 1);
}
