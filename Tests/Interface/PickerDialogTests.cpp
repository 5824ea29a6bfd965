/*
 * Checks the link picker from its parts to the whole: splitting a link, mapping a key to a card
 * number, a single card in a bare scene, and the dialog in the panel's window. Dialog tests call
 * picking(), which puts the store straight into pick mode with made-up choices, then send keys or
 * clicks to the window. The results are read from the store's selection, from the openings the
 * fake world records and from the count of dismissals. The index is built in SetUp, since a pick
 * without one stays in the main panel.
 */
#include "Interface/Panel/LinkText.h"
#include "Interface/Panel/PanelGeometry.h"
#include "Interface/Panel/PickerKeys.h"
#include "Interface/PanelFixture.h"

#include <QKeyEvent>
#include <QMetaObject>

namespace {

// Records the key presses that reach the window past the picker's monitor: installed before
// the monitor, it sees a key only after the monitor let it go on.
class KeysPassedOn : public QObject {
public:
    // Qt runs the filter installed last first. The picker's monitor comes later than this one, so
    // a key the monitor consumes never gets here. The destructor takes the filter off again while
    // the application lives on.
    explicit KeysPassedOn(QWindow& window) : window_(window) { QCoreApplication::instance()->installEventFilter(this); }
    ~KeysPassedOn() override { QCoreApplication::instance()->removeEventFilter(this); }
    QList<int> keys;

protected:
    bool eventFilter(QObject* target, QEvent* event) override {
        // A filter on the application sees events for many objects, and one press can travel from
        // the window on to the focused item. Counting it at the window alone records it once.
        if (target != &window_ || event->type() != QEvent::KeyPress)
            return false;
        const int key = static_cast<QKeyEvent*>(event)->key();
        // The modifier keys' own presses go on; they are not what the test sends.
        if (key != Qt::Key_Shift && key != Qt::Key_Control && key != Qt::Key_Alt && key != Qt::Key_Meta)
            keys.append(key);
        // Recording never consumes the event, so the key goes on just as it would without this
        // object.
        return false;
    }

private:
    QWindow& window_;
};

class PickerTest : public PanelTest {
protected:
    // The base makes the store, so it has to run before build() can refresh it.
    void SetUp() override {
        PanelTest::SetUp();
        build();
    }
    // The store picking the link with count choices over the five profiles in turn, the first
    // highlighted.
    void picking(int count, const QString& url = QStringLiteral("https://github.com/acme/api/pull/482")) {
        // Profiles repeat after five: with seven choices, the sixth and seventh are p[0] and p[1]
        // again. A count of zero gives an empty list with the selection still at 0.
        QList<Choice> choices;
        for (int i = 0; i < count; ++i)
            choices.append(Choice::of(world->p[size_t(i % 5)], url, QStringLiteral("signed in")));
        store->setMode(Modes::Pick{url});
        store->setChoices(choices);
        store->setSelection(0);
        // The view is made on the first call and kept for later ones, so a test can call picking()
        // again to change the link or the number of cards. show() ends with a frame of its own.
        if (!view)
            show();
        frame();
    }
    QQuickItem* picker() const { return item("PickerDialog"); }
    // Card names count from 1 and choices from 0, so card(4) stands for choices()[3].
    QQuickItem* card(int number) const { return item(QStringLiteral("card%1").arg(number).toUtf8().constData()); }
    // The item has to exist, hidden or not; a missing name would be a null pointer here.
    QString text(const char* name) const { return item(name)->property("text").toString(); }
    // The link label's runs as "text" for plain runs, "*text*" for bold, "~text" for muted and
    // "_text" for secondary ones.
    QString linkRuns() const {
        QStringList shown;
        for (const QVariant& each : item("link")->property("runs").toList()) {
            const QVariantMap run = each.toMap();
            const QString text = run.value("text").toString();
            const QColor color = run.value("color").value<QColor>();
            // Bold is tested before colour, so the host is marked with stars whatever colour it
            // has. The spaces between runs come from the join and are not part of the link.
            if (run.value("bold").toBool())
                shown << "*" + text + "*";
            else if (color == Theme().muted())
                shown << "~" + text;
            else if (color == Theme().text2())
                shown << "_" + text;
            else
                shown << text;
        }
        return shown.join(" ");
    }
    // Being a member, it is installed before a test body can show the view and with it the
    // monitor. It refers to the base class's window, which is made earlier and destroyed later.
    KeysPassedOn passed{window};
};

}

// The parts keep their separators, so after the scheme they join up to the link again: u:p@,
// a.example, :8080 and ?q=1#f. The host keeps its case, and a second :// inside the query does not
// start another host.
TEST(LinkText, SplitsTheHostFromWhatSurroundsIt) {
    const struct {
        const char* url;
        const char* userInfo;
        const char* host;
        const char* port;
        const char* rest;
    } cases[] = {
        {"https://github.com/acme/api/pull/482", "", "github.com", "", "/acme/api/pull/482"},
        {"https://a.com/?next=https://b.com/x", "", "a.com", "", "/?next=https://b.com/x"},
        {"https://accounts.bank.example@evil.example/login", "accounts.bank.example@", "evil.example", "", "/login"},
        {"http://u:p@a.example:8080?q=1#f", "u:p@", "a.example", ":8080", "?q=1#f"},
        {"https://[::1]:443/x", "", "[::1]", ":443", "/x"},
        {"HTTPS://Example.COM", "", "Example.COM", "", ""},
    };
    for (const auto& c : cases) {
        const auto parts = LinkText::parts(QString::fromUtf8(c.url));
        // Stops here when there are no parts, because the next line dereferences them.
        ASSERT_TRUE(parts) << c.url;
        EXPECT_EQ(*parts, (LinkText::Parts{c.userInfo, c.host, c.port, c.rest})) << c.url;
    }
    // No host, or no URL: shown as it is.
    for (const char* plain : {"mailto:a@b.example", "a.com/x", "https://", "file:///etc/x", "https://x.example/\x01"})
        EXPECT_FALSE(LinkText::parts(QString::fromUtf8(plain))) << plain;
}

TEST_F(PickerTest, ArrowsMoveTheHighlightThroughSevenCards) {
    // Seven cards stand in rows of three, with indexes 0 to 6. Left and Right go round the ends,
    // while Up and Down move by three and stay put when no card is there: Down from 4 would be 7.
    // A selection out of range is brought back in: Left from 9 gives 8, which is 1 after going
    // round seven.
    picking(7);
    ASSERT_TRUE(picker()->isVisible());
    const struct {
        int from;
        Qt::Key key;
        int to;
    } cases[] = {
        {0, Qt::Key_Left, 6}, {6, Qt::Key_Right, 0}, {1, Qt::Key_Down, 4},  {4, Qt::Key_Down, 4},
        {2, Qt::Key_Up, 2},   {3, Qt::Key_Up, 0},    {2, Qt::Key_Right, 3}, {9, Qt::Key_Left, 1},
    };
    for (const auto& c : cases) {
        // Set anew for each case, so that no case depends on where the one before it ended.
        store->setSelection(c.from);
        key(c.key);
        EXPECT_EQ(store->selection(), c.to) << c.from << " " << c.key;
    }
    EXPECT_TRUE(passed.keys.isEmpty()) << "arrows are the picker's";
    EXPECT_EQ(world->openings.size(), 0u);
}

TEST_F(PickerTest, ReturnDigitsAndEscOpenOrCancel) {
    picking(7);
    store->setSelection(2);
    key(Qt::Key_Return);
    ASSERT_EQ(world->openings.size(), 1u);
    EXPECT_EQ(world->openings[0].profile, store->choices()[2].profile);
    EXPECT_FALSE(world->openings[0].privately);
    EXPECT_EQ(dismissed, 1);

    // Opening leaves the store's pick and choices as they were, so the same card can be opened
    // again, this time with the keypad's Enter. That key counts although the keypad's digits do
    // not.
    store->setSelection(2);
    key(Qt::Key_Enter, Qt::KeypadModifier);
    ASSERT_EQ(world->openings.size(), 2u);
    EXPECT_EQ(world->openings[1].profile, store->choices()[2].profile);

    picking(5);
    // The fifth card is choices()[4], the last of the five, so the 9 pressed next has no card.
    key(Qt::Key_5);
    ASSERT_EQ(world->openings.size(), 3u);
    EXPECT_EQ(world->openings[2].profile, store->choices()[4].profile);

    // Beyond the cards, with Ctrl, or on the keypad: nothing opens; only the key with Ctrl goes
    // on, the others are the picker's.
    key(Qt::Key_9);
    key(Qt::Key_2, Qt::ControlModifier);
    key(Qt::Key_2, Qt::KeypadModifier);
    EXPECT_EQ(world->openings.size(), 3u);
    // The single entry is from Ctrl+2. The list has been filling since the test began, so it also
    // shows that Return, Enter, 5, 9 and the keypad's 2 stopped at the picker.
    EXPECT_EQ(passed.keys, (QList<int>{Qt::Key_2}));

    // Shift opens privately, whatever the digit key types.
    Keyboard::setShiftHeldForTesting([] { return true; });
    // Shift is given twice, on the event and through the Keyboard override set above, so both ways
    // of asking agree.
    key(Qt::Key_2, Qt::ShiftModifier);
    ASSERT_EQ(world->openings.size(), 4u);
    EXPECT_EQ(world->openings[3].profile, store->choices()[1].profile);
    EXPECT_TRUE(world->openings[3].privately);
    Keyboard::setShiftHeldForTesting();

    // Opening a link dismisses the panel too, so Esc is measured against the count reached so far.
    const int before = dismissed;
    key(Qt::Key_Escape);
    EXPECT_EQ(dismissed, before + 1);
    EXPECT_EQ(world->openings.size(), 4u);
}

TEST_F(PickerTest, KeysWithoutChoicesAndOutsideThePicker) {
    // The selection is 0 with no card behind it, so arrows must not move it and Return and 1 must
    // find nothing to open.
    picking(0);
    key(Qt::Key_Right);
    key(Qt::Key_Down);
    key(Qt::Key_Return);
    key(Qt::Key_1);
    EXPECT_EQ(store->selection(), 0);
    EXPECT_EQ(world->openings.size(), 0u);
    EXPECT_TRUE(passed.keys.isEmpty()) << "every plain key is the picker's";

    // Another window's keys are its own, even while the picker shows.
    QQuickWindow other;
    other.show();
    QTest::keyClick(&other, Qt::Key_Escape);
    EXPECT_EQ(dismissed, 0);

    // Out of pick mode the monitor is gone, and in any case leaves the keys alone.
    store->showHome();
    frame();
    // The dialog's item stays in the tree at home, only hidden, so its monitor can still be found
    // and asked.
    EXPECT_FALSE(picker()->findChild<PickerKeys*>()->listening());
    passed.keys.clear();
    key(Qt::Key_Right);
    EXPECT_EQ(passed.keys, QList<int>{Qt::Key_Right});
}

// Each pick makes the cards anew and the next state lets them go. A size change can come before
// the next frame (the panel's window follows the view's size at once): nothing may arrange a card
// that is gone by then.
TEST_F(PickerTest, CardsThatWentAreNeverArrangedAgain) {
    // Even rounds swap one set of cards for another, odd ones go home. Round 0 goes from 1 card to
    // 6, round 8 from 9 to 14, and round 10 shrinks from 11 to 2. The last round is 11, an odd
    // one, which is why the store ends at home.
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        picking(1 + round % 14);
        if (round % 2)
            store->showHome();
        else
            picking(1 + (round + 5) % 14);
        // Deleted as the event loop would before its next frame, then resized first.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The size varies with the round, as in 641 by 482 for round 7, so that the layout has
        // work to do after the old cards are deleted. frame() then returns the view to the size it
        // asks for.
        view->setSize(QSizeF(640 + round % 3, 480 + round % 5));
        frame();
    }
    EXPECT_EQ(store->mode(), Mode(Modes::Home{}));
}

TEST_F(PickerTest, KeysThePickerDoesNotUseNeverReachTheHiddenSearch) {
    picking(5);
    const QString url = store->choices()[0].url.value_or(QString());
    // An empty query is the proof that the hidden search field got no key; the other checks show
    // that the pick itself was left alone.
    const auto stillPicking = [&](const char* when) {
        EXPECT_EQ(store->mode(), Mode(Modes::Pick{url})) << when;
        EXPECT_EQ(store->query(), "") << when;
        EXPECT_TRUE(shows("PickerDialog")) << when;
        EXPECT_FALSE(shows("MainPanel")) << when;
        EXPECT_TRUE(world->openings.empty()) << when;
    };
    ASSERT_TRUE(picker()->hasActiveFocus());
    // With five cards neither 9 nor 0 names one, so these keys have no use in the picker and could
    // leak to the search.
    key(Qt::Key_9);
    key(Qt::Key_0);
    type("a");
    stillPicking("keys while shown");

    // Hidden and shown again during the pick: the picker still has the keyboard.
    window.hide();
    frame();
    window.show();
    window.requestActivate();
    frame();
    EXPECT_TRUE(picker()->hasActiveFocus());
    key(Qt::Key_9);
    type("b");
    stillPicking("keys after the panel came back");

    // Back at home the search field has the keyboard again.
    store->showHome();
    frame();
    type("g");
    EXPECT_EQ(store->query(), "g");
}

// The highlighted card holds the keyboard from the moment the picker opens, so a screen reader
// says it, and highlight and focus stay one: the arrows move both, Tab moves both, and Return
// and Space open the same card.
TEST_F(PickerTest, TheHighlightedCardHasTheFocusAndReturnAndSpaceAgree) {
    for (const Qt::Key opener : {Qt::Key_Return, Qt::Key_Space}) {
        SCOPED_TRACE(opener == Qt::Key_Return ? "Return" : "Space");
        // Both rounds share one world, so the openings are emptied for the count of one below to
        // hold again.
        world->openings.clear();
        picking(5);
        // Focus may arrive a few turns of the event loop after the cards are made, so this waits
        // for it. On failure the message names the item that has the focus instead.
        ASSERT_TRUE(QTest::qWaitFor([&] { return card(1) && card(1)->hasActiveFocus(); }))
            << "the picker opened with the focus on "
            << (window.activeFocusItem() ? window.activeFocusItem()->metaObject()->className() : "nothing") << " "
            << (window.activeFocusItem() ? window.activeFocusItem()->objectName().toStdString() : "");
        // From index 0, Right goes to 1, Tab to 2 and Left back to 1. The focused card is always
        // one number higher, and the opener must take choices()[1].
        key(Qt::Key_Right);
        EXPECT_EQ(store->selection(), 1);
        EXPECT_TRUE(card(2)->hasActiveFocus());
        key(Qt::Key_Tab);
        EXPECT_EQ(store->selection(), 2);
        EXPECT_TRUE(card(3)->hasActiveFocus());
        key(Qt::Key_Left);
        EXPECT_EQ(store->selection(), 1);
        EXPECT_TRUE(card(2)->hasActiveFocus());
        key(opener);
        ASSERT_EQ(world->openings.size(), 1u);
        EXPECT_EQ(world->openings[0].profile, store->choices()[1].profile);
    }
}

TEST(PickerKeys, DigitsByTheirPlaceOnTheKeyboard) {
    // Builds a key press with a given scan code and returns 0 when it names no card, a number no
    // card has.
    const auto number = [](int key, Qt::KeyboardModifiers modifiers, quint32 code) {
        const QKeyEvent event(QEvent::KeyPress, key, modifiers, code, 0, 0);
        return PickerKeys::cardNumber(event).value_or(0);
    };
    // When there is a scan code, the place of the key decides and not the character: 11 gives 2
    // and 18 gives 9, whatever the layout types.
    EXPECT_EQ(number(Qt::Key_At, Qt::ShiftModifier, 11), 2) << "Shift+2 on a US layout";
    EXPECT_EQ(number(Qt::Key_Eacute, Qt::NoModifier, 11), 2) << "the 2 key of a French layout";
    EXPECT_EQ(number(Qt::Key_9, Qt::NoModifier, 18), 9);
    EXPECT_EQ(number(Qt::Key_0, Qt::NoModifier, 19), 0);
    EXPECT_EQ(number(Qt::Key_2, Qt::KeypadModifier, 88), 0) << "the keypad's 2";
    // Without a scan code the key itself has to do. Presses sent by QTest come this way, which is
    // how the digits in the tests above reach their cards.
    EXPECT_EQ(number(Qt::Key_3, Qt::NoModifier, 0), 3) << "synthetic";
    EXPECT_EQ(number(Qt::Key_3, Qt::KeypadModifier, 0), 0);
    EXPECT_EQ(number(Qt::Key_A, Qt::NoModifier, 0), 0);
}

TEST_F(PickerTest, CardsStandInRowsOfThree) {
    picking(7);
    // Rows of three, three and one; the seventh as wide as the rest.
    EXPECT_EQ(card(1)->y(), card(3)->y());
    EXPECT_LT(card(3)->y(), card(4)->y());
    EXPECT_EQ(card(4)->y(), card(6)->y());
    EXPECT_LT(card(6)->y(), card(7)->y());
    EXPECT_EQ(card(7)->x(), card(1)->x());
    EXPECT_DOUBLE_EQ(card(7)->width(), card(1)->width());
    EXPECT_GT(card(1)->width(), 150);
    // The gap is measured from the right edge of one card to the left edge of the next.
    EXPECT_DOUBLE_EQ(card(2)->x() - card(1)->x() - card(1)->width(), 12);
    const QQuickItem* grid = item("grid");
    // The last row holds a single card, so the grid must end at that card's lower edge. Half a
    // pixel is allowed for rounding.
    EXPECT_NEAR(grid->height(), card(7)->y() + card(7)->height(), 0.5) << "the fillers take no height";

    // Twelve cards make four full rows, the most that fit here without scrolling. The grid found
    // above is used again, since a new pick replaces the cards but not the grid.
    picking(12);
    QQuickItem* scroll = item("gridScroll");
    EXPECT_FALSE(scroll->property("interactive").toBool());
    EXPECT_NEAR(scroll->height(), grid->height(), 0.5);
    EXPECT_EQ(card(10)->y(), card(12)->y());
    EXPECT_LT(card(9)->y(), card(10)->y());
    EXPECT_TRUE(item("card9")->findChild<QQuickItem*>("cap")->isVisible());
    EXPECT_EQ(card(9)->findChild<QQuickItem*>("cap")->property("text").toString(), "9");
    // Digit keys reach nine cards, so from the tenth on the card shows no key cap.
    EXPECT_FALSE(card(10)->findChild<QQuickItem*>("cap")->isVisible());

    // The thirteenth card starts a fifth row. From here the view keeps a fixed height and scrolls
    // instead of growing.
    picking(13);
    EXPECT_TRUE(scroll->property("interactive").toBool());
    EXPECT_EQ(scroll->height(), PanelGeometry::pickerScrollHeight);
    EXPECT_TRUE(item("scrollBar")->isVisible());
    // The bar is shown over content taller than the view, in a lane of its own: no card of the
    // third column reaches under it.
    EXPECT_GT(scroll->property("contentHeight").toDouble(), scroll->height());
    // Both the bar's left edge and the cards' right edges are taken in scene coordinates, because
    // the cards lie inside the scrolled content and the bar does not.
    const double lane = item("scrollBar")->mapToScene(QPointF(0, 0)).x();
    for (int number = 1; number <= 13; ++number)
        EXPECT_LE(card(number)->mapToScene(QPointF(card(number)->width(), 0)).x(), lane) << "card " << number;

    // Moving the highlight below the view scrolls to it.
    store->setSelection(12);
    frame();
    // Index 12 is card 13, alone in the last row. The scroll is animated, so the test's clock has
    // to be stepped past its end before the position is read.
    animations.step(16);
    animations.step(1000);
    frame();
    const double shown = scroll->property("contentY").toDouble();
    EXPECT_GT(shown, 0);
    const QRectF area = scroll->mapRectToScene(QRectF(0, 0, scroll->width(), scroll->height()));
    EXPECT_TRUE(area.contains(card(13)->mapRectToScene(QRectF(0, 0, card(13)->width(), card(13)->height()))));
}

TEST_F(PickerTest, TheHeaderNamesTheLinkAndWhatWaits) {
    picking(3);
    EXPECT_EQ(text("pickTitle"), "Open Link In…");
    EXPECT_EQ(linkRuns(), "*github.com* _/acme/api/pull/482");
    EXPECT_FALSE(shows("source"));

    store->setQueued({{"https://a.example/", std::nullopt}});
    // Read without a frame in between: the text follows the store by binding, and only layout and
    // drawing need one.
    EXPECT_EQ(text("pickTitle"), "Open Link In… · 1 more link after this");
    store->setQueued({{"https://a.example/", std::nullopt}, {"https://b.example/", std::nullopt}});
    EXPECT_EQ(text("pickTitle"), "Open Link In… · 2 more links after this");

    store->setPickSource(QStringLiteral("clipboard"));
    frame();
    EXPECT_TRUE(shows("source"));
    EXPECT_EQ(text("sourceText"), "from clipboard");
    // The clipboard has an icon of its own; a source such as the app named below gets the hash
    // icon.
    EXPECT_TRUE(item("sourceIcon")->property("source").toString().startsWith("image://icon/clip/"));
    store->setPickSource(QStringLiteral("Slack"));
    EXPECT_EQ(text("sourceText"), "from Slack");
    EXPECT_TRUE(item("sourceIcon")->property("source").toString().startsWith("image://icon/hash/"));

    picking(3, "https://a.com/?next=https://b.com/x");
    EXPECT_EQ(linkRuns(), "*a.com* _/?next=https://b.com/x");
    picking(3, "https://accounts.bank.example@evil.example/login");
    // What stands before the @ is user info and not the host, so it is muted even though it looks
    // like a site, and the real host is the bold run.
    EXPECT_EQ(linkRuns(), "~accounts.bank.example@ *evil.example* _/login");
    // Markup in a link stays text.
    picking(3, "https://x.example/<b>y</b>");
    // The label's text is rich text, so the link's angle brackets have to be escaped or they would
    // be taken as tags.
    EXPECT_TRUE(item("link")->property("text").toString().contains("&lt;b&gt;"));
}

TEST_F(PickerTest, TheAlwaysUseBoxFollowsTheHighlight) {
    picking(3);
    QQuickItem* box = item("alwaysUse");
    ASSERT_TRUE(box->isVisible());
    EXPECT_EQ(box->property("text").toString(), "Always use Work for github.com");
    key(Qt::Key_Right);
    EXPECT_EQ(box->property("text").toString(), "Always use Home for github.com");
    // Index 5 is past the three choices, so there is no profile to name and the text falls back to
    // a general one.
    store->setSelection(5);
    EXPECT_EQ(box->property("text").toString(), "Always use this profile for github.com");
    EXPECT_EQ(box->property("tip").toString(),
              "Links to github.com then open straight in the profile you pick. Settings › Sites lists the rule.");

    // Ticking it ticks the store's.
    EXPECT_TRUE(A11y::press(u"Always use this profile for github.com", &window));
    EXPECT_TRUE(store->alwaysUse());

    // A mailto link has no host to make a rule for, so the box goes away.
    picking(3, "mailto:someone@example.com");
    EXPECT_FALSE(box->isVisible());
}

TEST_F(PickerTest, EveryControlIsNamedAndACardClickOpens) {
    picking(4);
    store->setProblem(std::nullopt);
    EXPECT_TRUE(unnamedControls(window).isEmpty()) << unnamedControls(window).join("\n").toStdString();
    EXPECT_EQ(misreportedControls(window), QStringList());
    EXPECT_TRUE(A11y::press(u"Esc cancels", &window));
    EXPECT_EQ(dismissed, 1);

    // Esc above only raised the dismissal count, so the dialog is still there to be clicked. The
    // fourth card is choices()[3], and a single opening shows that Esc opened nothing.
    QTest::mouseClick(&window, Qt::LeftButton, {}, card(4)->mapToScene(QPointF(20, 20)).toPoint());
    ASSERT_EQ(world->openings.size(), 1u);
    EXPECT_EQ(world->openings[0].profile, store->choices()[3].profile);
}

TEST(PickCard, BadgesAndSubtitle) {
    Scene scene;
    QQuickItem* card = scene.load("PickCard { width: 200; name: \"Work\"; browserName: \"Chrome\" }");
    ASSERT_TRUE(card);
    // A profile value cannot be written in the QML text above, so it is set from here as a
    // variant.
    card->setProperty("profile", QVariant::fromValue(profileNamed("Work")));
    const auto badges = [&] {
        QStringList words;
        // Badges are read in the order of the child items, so the cases check their order as well:
        // a failure comes first and a guess last.
        for (QQuickItem* badge : scene.find("badges")->childItems()) {
            if (badge->isVisible())
                words << badge->property("status").toString();
        }
        return words;
    };
    const struct {
        const char* status;
        bool open;
        bool failed;
        bool guess;
        QStringList words;
    } cases[] = {
        {"open now", true, false, false, {"open now"}},
        {"open", true, false, false, {"open"}},
        {"signed in", true, false, false, {"signed in", "open"}},
        {"used today", false, true, true, {"didn't open", "used today", "guess"}},
        {"", false, false, false, {""}},
    };
    // One card goes through all the cases, so each sets all four properties and nothing carries
    // over. An open profile gets an extra "open" badge only when its status does not say so
    // already: "open now" stays alone, "signed in" gets the second one.
    for (const auto& c : cases) {
        card->setProperty("status", QString::fromUtf8(c.status));
        card->setProperty("isOpen", c.open);
        card->setProperty("failed", c.failed);
        card->setProperty("guess", c.guess);
        EXPECT_EQ(badges(), c.words) << c.status;
    }
    EXPECT_EQ(scene.find("subtitle")->property("text").toString(), "Chrome");
    card->setProperty("email", "work@example.com");
    EXPECT_EQ(scene.find("subtitle")->property("text").toString(), "Chrome · work@example.com");
    EXPECT_FALSE(scene.find("reasons")->isVisible());
}

TEST(PickCard, TheSelectedCardTakesTheAccentInTheFewerMode) {
    Scene scene;
    QQuickItem* card = scene.load("PickCard { width: 200; selected: true }");
    ASSERT_TRUE(card);
    const ProfileValue work = profileNamed("Work", 0x2A6FDB);
    card->setProperty("profile", QVariant::fromValue(work));
    EXPECT_EQ(card->property("accent").value<QColor>(), Theme().profileColour(work));
    // The two colours must differ, or the check in the fewer mode would pass without any change.
    EXPECT_NE(Theme().profileColour(work), Theme().accent());
    {
        // The mode holds for this block alone. The card is not loaded again, so its accent has to
        // follow by binding.
        const ScopedMode fewer(ColourMode::fewer);
        EXPECT_EQ(card->property("accent").value<QColor>(), Theme().accent());
    }
}
