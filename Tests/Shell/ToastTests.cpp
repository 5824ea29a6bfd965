/*
 * Exercises the cards of Toast: how long they stay, where they stand, which global keys they hold
 * and what their buttons do. Time is moved by hand through the fixture's ManualQueue, so hiding
 * and releasing can be checked to a hundredth of a second. Keys records the keys taken and let go
 * and can press one, and Activation is told which application is in front; the undo key depends on
 * both. The pointer, screens and tray icon are fields read through functions, so a test can change
 * them between two cards.
 */
#include "Interface/Controls/A11y.h"
#include "Platform/Activation.h"
#include "Platform/GlobalKeys.h"
#include "Platform/MainQueue.h"
#include "Shell/Toast.h"
#include "Support/Bundles.h"
#include "Support/ThisComputerWords.h"

#include <QAccessible>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <map>

namespace {

// Every key the toast takes and lets go of, and the press of one.
struct Keys : GlobalKeys::System {
    QStringList log;   // "+6/4096 id", "-id"
    GlobalKeys::Pressed pressed;
    // Taking a key succeeds here whatever it is, so no test meets a key that is already in use.
    bool add(quint32, quint32 id, quint32 keyCode, quint32 modifiers) override {
        log << QStringLiteral("+%1/%2 %3").arg(keyCode).arg(modifiers).arg(id);
        held.push_back(id);
        codes[id] = keyCode;
        return true;
    }
    // The ids held for one key.
    std::vector<quint32> holding(quint32 keyCode) const {
        std::vector<quint32> ids;
        for (const quint32 id : held) {
            if (codes.at(id) == keyCode)
                ids.push_back(id);
        }
        return ids;
    }
    // What the log says of the undo key (Ctrl+Z) alone.
    QStringList undoLog() const {
        QStringList lines;
        for (const QString& line : log) {
            // The slash keeps other codes that begin with 6 out. A release such as "-7" carries
            // the id alone, so its key is looked up in codes.
            if (line.startsWith(QLatin1String("+6/")) || (line.startsWith(u'-') && codes.at(line.mid(1).toUInt()) == 6))
                lines << line;
        }
        return lines;
    }
    void remove(quint32 id) override {
        log << QStringLiteral("-%1").arg(id);
        std::erase(held, id);
    }
    // The handler is kept so that a test can press a key by calling it with the id the key was
    // taken under.
    void setPressed(GlobalKeys::Pressed handler) override { pressed = std::move(handler); }
    std::vector<quint32> held;
    // Entries stay after remove(), because undoLog() needs the key of an id that was already let
    // go.
    std::map<quint32, quint32> codes;   // id → key code
};

// The profiles' browser and the application in front share this identifier; the undo key is held
// while the two match.
const QString chromeID = QStringLiteral("com.google.Chrome");

// Each call makes its own browser, so two profiles from here can share a bundle identifier and the
// id "Default" and differ in name alone.
ProfilePtr profileOf(const QString& browserName, const QString& bundleID, Family family, const QString& name) {
    auto browser = Browser::make(browserName, bundleID, QStringLiteral("/Applications/%1.app").arg(browserName), family,
                                 QStringLiteral("/tmp/") + browserName);
    Browser::ProfileFields fields;
    fields.id = QStringLiteral("Default");
    fields.name = name;
    browser->setProfiles({fields});
    return browser->profiles().front();
}

Activation::App appOf(const QString& bundleID) {
    // The name is the last part of the identifier: "com.google.Chrome" gives "Chrome".
    return {bundleID, bundleID.section(u'.', -1), std::nullopt, 4242};
}

class ToastTest : public ::testing::Test {
protected:
    // The toast is a member and exists by now, so the keys and the frontmost application are in
    // place before its first card, not before its construction.
    void SetUp() override {
        GlobalKeys::setForTesting(keys);
        Activation::setFrontmostForTesting(appOf(chromeID));
    }
    void TearDown() override {
        Activation::setFrontmostForTesting();
        GlobalKeys::setForTesting();
    }

    // The browser named comes to the front, and the change is announced.
    static void front(const QString& bundleID) { Activation::setFrontmostForTesting(appOf(bundleID), true); }

    void showOpened(std::optional<QString> url = QStringLiteral("https://example.com/x")) {
        toast.show(Choice::of(work, std::move(url), "your rule"), "your rule", std::nullopt, [this] {
            ++undos;
            undoneWhileVisible = toast.visible();
        });
    }
    // The link stayed in home, and the card's button offers work instead.
    Store::KeptNotice keptNotice() {
        return {"example.com", home, "work is signed in there", work, [this] {
                    ++moves;
                    movedWhileVisible = toast.visible();
                }};
    }
    Store::AppOffer appOffer(Store::AppOffer::Kind kind = Store::AppOffer::Kind::offer) {
        return {
            {"com.tinyspeck.slackmacgap", "Slack", "/Applications/Slack.app"}, "github.com", kind, [this] { ++acts; }};
    }
    // A missing card or item reads "(none)", which keeps it apart from an item whose text is
    // empty.
    QString text(const char* name) const {
        QQuickItem* item = toast.card() ? toast.card()->findChild<QQuickItem*>(name) : nullptr;
        return item ? item->property("text").toString() : QStringLiteral("(none)");
    }

    std::shared_ptr<Keys> keys = std::make_shared<Keys>();
    MainQueue::ManualQueue queue;
    // The first rectangle is the whole screen, the second the part left free below a strip 27
    // high; cards are placed within the second.
    QList<PanelPlacement::Screen> screens = {{QRect(0, 0, 1920, 1080), QRect(0, 27, 1920, 1053)}};
    QPoint pointer{400, 400};
    ProfilePtr work = profileOf("Chrome", chromeID, Family::chromium, "Work");
    ProfilePtr home = profileOf("Chrome", chromeID, Family::chromium, "Home");
    int undos = 0;
    int moves = 0;
    int acts = 0;
    // Both start true, so a later check for false passes only if the action ran and found the card
    // already hidden.
    bool undoneWhileVisible = true;
    bool movedWhileVisible = true;
    std::optional<QRect> trayIcon;
    // The functions read the fixture's fields when called. Compositing is left empty, which gives
    // the window a margin around the card; a test below supplies a function that says false.
    Toast::Desktop desktop{.pointer = [this] { return pointer; },
                           .screens = [this] { return screens; },
                           .compositing = {},
                           .trayIcon = [this] { return trayIcon; }};
    // Declared last, so it is made after everything it reads and destroyed before the queue, the
    // fields and the counters its callbacks refer to.
    Toast toast{desktop};
};

}

TEST_F(ToastTest, EachCardGoesAfterItsDisplayTime) {
    const struct {
        const char* card;
        double seconds;
    } cases[] = {{"opened", 4}, {"kept", 7}, {"offer", 9}, {"plain", 7}};
    for (const auto& c : cases) {
        const QString card = c.card;
        if (card == "opened")
            showOpened();
        else if (card == "kept")
            toast.showKept(keptNotice(), [] {});
        else if (card == "plain")
            toast.showOpenedPlainly("Chromium", "/usr/share/applications/chromium.desktop");
        else
            toast.showAppOffer(appOffer());
        EXPECT_TRUE(toast.visible()) << c.card;
        // The two steps close in on the moment: an opened card is still up at 3.99 seconds and
        // gone at 4.
        queue.advance(c.seconds - 0.01);
        EXPECT_TRUE(toast.visible()) << c.card;
        queue.advance(0.01);
        EXPECT_FALSE(toast.visible()) << c.card;
    }
}

// Between toasts the window and its engine are let go; a card shown before then keeps them.
TEST_F(ToastTest, AHiddenToastLetsGoOfItsWindowAfterAWhile) {
    showOpened();
    const QPointer<QQuickWindow> window = toast.window();
    queue.advance(4);
    ASSERT_FALSE(toast.visible());
    // The wait for release began when the card hid, and one second of it is left when the next
    // card shows.
    queue.advance(Toast::releaseSeconds - 1);
    showOpened();
    // This passes the moment at which the first wait would have ended, so a window still here
    // means that the wait was called off.
    queue.advance(2);
    EXPECT_EQ(toast.window(), window.data()) << "a card shown again keeps the window";
    // The second card has 2 of its 4 seconds left, then the full wait follows; the third second is
    // to spare.
    queue.advance(3 + Toast::releaseSeconds);
    EXPECT_FALSE(toast.window());
    // The window has been destroyed, not just dropped by the toast: a QPointer turns null on
    // destruction.
    EXPECT_FALSE(window);
    EXPECT_FALSE(toast.card());

    showOpened();
    EXPECT_TRUE(toast.visible());
    EXPECT_EQ(text("title"), "Opened in Work");
}

TEST_F(ToastTest, ThePointerKeepsTheCardAndLeavingHidesItSoon) {
    showOpened();
    queue.advance(0.1);
    toast.hovering(true);
    // The card would have gone at 4 seconds; the pointer came at 0.1 and holds it past that.
    queue.advance(4.3);
    EXPECT_TRUE(toast.visible()) << "still up at 4.4";
    // Leaving starts a shorter wait of 1.5 seconds, so the card goes at 4.4 + 1.5 = 5.9.
    toast.hovering(false);
    queue.advance(1.49);
    EXPECT_TRUE(toast.visible());
    queue.advance(0.01);
    EXPECT_FALSE(toast.visible()) << "gone at 5.9";

    // The window reports the pointer the same way.
    showOpened();
    QQuickWindow* window = toast.window();
    // Positions are in the window, where the card begins 28 in from the left and top; (100, 60) is
    // on it and (-50, -50) outside the window.
    QTest::mouseMove(window, QPoint(100, 60));
    queue.advance(10);
    EXPECT_TRUE(toast.visible());
    QTest::mouseMove(window, QPoint(-50, -50));
    queue.advance(1.5);
    EXPECT_FALSE(toast.visible());
}

TEST_F(ToastTest, ANewCardReplacesTheOldAtOnce) {
    showOpened();
    ASSERT_TRUE(toast.holdsUndoKey());
    // Held weakly, because the old card may be deleted or just hidden once it is replaced; the
    // check below accepts either.
    const QPointer<QQuickItem> first = toast.card();
    queue.advance(2);
    showOpened();
    EXPECT_NE(toast.card(), first.data());
    EXPECT_TRUE(!first || !first->isVisible());
    // The first card's key went before the second's came.
    ASSERT_EQ(keys->undoLog().size(), 3);
    // The three lines are a take, a release and a take. In another order, two cards would hold the
    // same key at once.
    EXPECT_TRUE(keys->undoLog()[1].startsWith('-'));
    // The first card's time would have ended at 4. The second came at 2 and so lasts until 6.
    queue.advance(3.99);
    EXPECT_TRUE(toast.visible()) << "the second card's full time";
    queue.advance(0.01);
    EXPECT_FALSE(toast.visible()) << "gone at 6";
    EXPECT_TRUE(keys->held.empty());
}

TEST_F(ToastTest, EveryActionHidesFirstThenRunsOnce) {
    showOpened();
    QQuickItem* face = toast.card()->findChild<QQuickItem*>("face");
    ASSERT_TRUE(face);
    // The point is given within the face and mapped to the window, since the face doesn't begin at
    // the window's corner.
    QTest::mouseClick(toast.window(), Qt::LeftButton, Qt::NoModifier, face->mapToScene(QPointF(60, 10)).toPoint());
    EXPECT_FALSE(toast.visible()) << "a click on the card hides it";
    EXPECT_EQ(undos, 0);

    showOpened();
    ASSERT_TRUE(A11y::press(u"Undo", toast.window()));
    EXPECT_EQ(undos, 1);
    EXPECT_FALSE(undoneWhileVisible);
    EXPECT_FALSE(toast.visible());

    // Turns true only when the callback runs with the card already hidden.
    bool silenced = false;
    toast.showKept(keptNotice(), [&] { silenced = !toast.visible(); });
    ASSERT_TRUE(A11y::press(u"Open in Work", toast.window()));
    EXPECT_EQ(moves, 1);
    EXPECT_FALSE(movedWhileVisible);
    toast.showKept(keptNotice(), [&] { silenced = !toast.visible(); });
    ASSERT_TRUE(A11y::press(u"Don't show again", toast.window()));
    EXPECT_TRUE(silenced);

    toast.showAppOffer(appOffer());
    ASSERT_TRUE(A11y::press(u"Open its links in Slack", toast.window()));
    EXPECT_EQ(acts, 1);
    EXPECT_FALSE(toast.visible());

    // A pending hide of an earlier card does nothing to a later one.
    showOpened();
    // Longer than any card's display time, so every hide still pending has come due and the counts
    // show that no action ran twice.
    queue.advance(10);
    EXPECT_EQ(undos, 1);
    EXPECT_EQ(moves, 1);
    EXPECT_EQ(acts, 1);
}

TEST_F(ToastTest, TheUndoKeyIsHeldWhileTheBrowserIsInFront) {
    showOpened();
    ASSERT_EQ(keys->undoLog().size(), 1);
    EXPECT_TRUE(keys->undoLog()[0].startsWith("+6/4096 "));
    // A global key is taken from whichever application is in front, so it is let go as soon as
    // that isn't the browser.
    front("com.tinyspeck.slackmacgap");
    EXPECT_FALSE(toast.holdsUndoKey());
    EXPECT_TRUE(keys->holding(Toast::undoKeyCode).empty());
    front(chromeID);
    EXPECT_TRUE(toast.holdsUndoKey());
    // The same identifier in another case is another application.
    front("com.google.chrome");
    EXPECT_FALSE(toast.holdsUndoKey());
    front(chromeID);

    // As long as the card shows: the pointer over it keeps the card and the key.
    toast.hovering(true);
    // Past the card's usual 4 seconds, so the key is shown to follow the card and not a time of
    // its own.
    queue.advance(6);
    EXPECT_TRUE(toast.visible());
    EXPECT_TRUE(toast.holdsUndoKey());
    front("com.tinyspeck.slackmacgap");
    front(chromeID);
    EXPECT_TRUE(toast.holdsUndoKey());
    toast.hovering(false);
    queue.advance(1.5);
    EXPECT_FALSE(toast.visible());
    EXPECT_FALSE(toast.holdsUndoKey());
    EXPECT_FALSE(toast.listening());
    // Once the card is gone, the browser coming forward must not take the key again. The check of
    // held covers the card's other key as well.
    front("com.tinyspeck.slackmacgap");
    front(chromeID);
    EXPECT_TRUE(keys->held.empty());
}

TEST_F(ToastTest, TheUndoKeyWaitsForTheBrowser) {
    // Set without an announcement, so the toast has to find out for itself what is in front when
    // the card shows.
    Activation::setFrontmostForTesting(appOf("com.tinyspeck.slackmacgap"));
    showOpened();
    EXPECT_TRUE(keys->undoLog().isEmpty());
    // The key isn't taken yet, but the toast listens for a change of the frontmost application and
    // takes it when the browser arrives.
    EXPECT_TRUE(toast.listening());
    front(chromeID);
    EXPECT_TRUE(toast.holdsUndoKey());
}

TEST_F(ToastTest, NoLinkNoUndo) {
    showOpened(std::nullopt);
    // Without a link there is nothing to undo: no key is taken and no change of application is
    // awaited.
    EXPECT_TRUE(keys->undoLog().isEmpty());
    EXPECT_FALSE(toast.listening());
    QQuickItem* undo = toast.card()->findChild<QQuickItem*>("undo");
    // The button is still part of the card and is hidden rather than left out.
    ASSERT_TRUE(undo);
    EXPECT_FALSE(undo->isVisible());
}

TEST_F(ToastTest, OtherCardsAndHidingReleaseTheKey) {
    showOpened();
    ASSERT_TRUE(toast.holdsUndoKey());
    toast.showKept(keptNotice(), [] {});
    EXPECT_FALSE(toast.holdsUndoKey());
    EXPECT_FALSE(toast.listening());

    showOpened();
    toast.hide();
    EXPECT_FALSE(toast.holdsUndoKey());
    showOpened();
    // This gives up the undo key while the card stays up, unlike hide() above.
    toast.stopListening();
    EXPECT_FALSE(toast.holdsUndoKey());
    EXPECT_TRUE(toast.visible());
    // The key that moves the keyboard to the card may still be held while one shows, so the undo
    // key is looked for by its code instead of expecting held to be empty.
    EXPECT_TRUE(keys->holding(Toast::undoKeyCode).empty());
}

TEST_F(ToastTest, APressOfTheKeyHidesThenUndoesOnce) {
    showOpened();
    ASSERT_EQ(keys->holding(Toast::undoKeyCode).size(), 1u);
    ASSERT_TRUE(keys->pressed);
    // The handler gets the id the key was taken under, not its key code.
    keys->pressed(keys->holding(Toast::undoKeyCode).front());
    // What the press sets off may wait in the queue, so the queue is run before looking.
    queue.drain();
    EXPECT_EQ(undos, 1);
    EXPECT_FALSE(undoneWhileVisible);
    EXPECT_FALSE(toast.visible());
    EXPECT_TRUE(keys->held.empty());
}

TEST_F(ToastTest, PlacedAtTheTopRightOfThePointersScreen) {
    showOpened();
    QQuickWindow* window = toast.window();
    // The card is 400 wide with a margin of 28 on either side: 400 + 56 = 456.
    EXPECT_EQ(window->width(), 456);
    // The card keeps 12 from the right edge and 8 from the top of the free area, and the window
    // begins 28 before it: 1920 - 12 - 400 - 28 = 1480 and 27 + 8 - 28 = 7.
    EXPECT_EQ(window->position(), QPoint(1480, 7));
    QQuickItem* face = toast.card()->findChild<QQuickItem*>("face");
    const QPointF card = face->mapToScene(QPointF()) + window->position();
    EXPECT_EQ(card, QPointF(1508, 35));
    EXPECT_EQ(card.x() + face->width(), 1908);

    screens.append({QRect(1920, 0, 1280, 800), QRect(1920, 0, 1280, 760)});
    pointer = QPoint(2000, 300);
    showOpened();
    // The second screen has no strip at its top, so the window begins above the screen, at 0 + 8 -
    // 28 = -20, and the card itself at 8.
    EXPECT_EQ(window->position(), QPoint(1920 + 1280 - 456 - 12 + 28, -20));
    pointer = QPoint(-100, -100);
    showOpened();
    EXPECT_EQ(window->position(), QPoint(1480, 7)) << "on no screen: the primary";

    // With no screen at all there is no place to give, and the answer is empty rather than a
    // corner made up.
    EXPECT_EQ(Toast::topLeft(QPoint(), {}, QSize(456, 160)), std::nullopt);
}

TEST_F(ToastTest, KeepsClearOfTheTrayIcon) {
    // A tray host at the top right whose strip the desktop counts as free: the card moves below
    // the icon; an icon elsewhere leaves it where it was.
    screens = {{QRect(0, 0, 1600, 1000), QRect(0, 0, 1600, 1000)}};
    // The card spans 1188 to 1588 across. An icon from 1576 to 1600 overlaps that, so the card
    // goes 8 below its bottom edge: 24 + 8 = 32, or 22 + 8 = 30. The icon at 1100 ends at 1124,
    // left of the card, and the last one is at the bottom of the screen, so the card stays at 8.
    const struct {
        QRect icon;
        int cardTop;
    } cases[] = {
        {QRect(1576, 0, 24, 24), 24 + 8},
        {QRect(1576, 2, 20, 20), 22 + 8},
        {QRect(1100, 0, 24, 24), 8},
        {QRect(1576, 976, 24, 24), 8},
    };
    for (const auto& c : cases) {
        trayIcon = c.icon;
        showOpened();
        QQuickItem* face = toast.card()->findChild<QQuickItem*>("face");
        // The face's place in the window plus the window's place on the screen, so that it can be
        // compared with the icon's rectangle.
        const QRectF card(face->mapToScene(QPointF()) + toast.window()->position(), face->size());
        EXPECT_EQ(card.top(), c.cardTop) << c.icon.x() << "," << c.icon.y();
        EXPECT_FALSE(card.intersects(c.icon)) << c.icon.x() << "," << c.icon.y();
    }
    trayIcon.reset();
    showOpened();
    // The window's own top, 28 above the card's usual 8.
    EXPECT_EQ(toast.window()->position().y(), 8 - 28) << "no icon known";
}

TEST_F(ToastTest, WithoutCompositingTheWindowHoldsTheCardAlone) {
    Toast::Desktop plain = desktop;
    // Without compositing a transparent margin can't be seen through, so the window has to be the
    // card and nothing more.
    plain.compositing = [] { return false; };
    Toast alone(plain);
    alone.show(Choice::of(work, QStringLiteral("https://example.com/x"), "your rule"), "your rule", std::nullopt, {});
    QQuickWindow* window = alone.window();
    // The card stands where it does with compositing; the window has lost the 28 around it and so
    // begins at the card's corner.
    EXPECT_EQ(window->position(), QPoint(1508, 35));
    EXPECT_EQ(window->width(), 400);
    EXPECT_FALSE(alone.card()->findChild<QQuickItem*>("shadow")->isVisible());
}

TEST_F(ToastTest, NeverTakesTheKeyboardAndSaysWhatItIs) {
    // Another window asks for the focus first, so that there is something the toast could take it
    // from.
    QWindow other;
    other.setGeometry(0, 0, 50, 50);
    other.show();
    other.requestActivate();
    // Activation arrives through events, so they are processed before the focus is noted, and
    // again after the card shows. If no window gets the focus, before is null and the comparison
    // still holds.
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    QWindow* before = QGuiApplication::focusWindow();

    showOpened();
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(QGuiApplication::focusWindow(), before);
    QQuickWindow* window = toast.window();
    EXPECT_TRUE(window->flags().testFlag(Qt::WindowDoesNotAcceptFocus));
    // Window types share bits with one another, so the type is compared under the mask and not
    // tested as a flag.
    EXPECT_EQ(window->flags() & Qt::WindowType_Mask, Qt::ToolTip);

    toast.setSharingType(WindowTraits::SharingType::none);
    EXPECT_EQ(toast.traits(), (WindowTraits{3, 265, WindowTraits::SharingType::none, true}));
}

TEST_F(ToastTest, EachCardIsAnnounced) {
    showOpened();
    EXPECT_EQ(toast.announced(), (Toast::Announcement{"Opened in Work", 90}));
    EXPECT_EQ(text("title"), "Opened in Work");
    // The window is named by its card to assistive applications.
    EXPECT_EQ(toast.window()->title(), "Opened in Work");
    toast.showKept(keptNotice(), [] {});
    EXPECT_EQ(toast.announced(), (Toast::Announcement{"Kept in Home. work is signed in there", 90}));
    EXPECT_EQ(toast.window()->title(), "Kept in Home. work is signed in there");
    // The line on the card begins with a capital, while the announcement keeps the reason as
    // given, since there it follows "Kept in Home."
    EXPECT_EQ(text("line"), "Work is signed in there");
    toast.showAppOffer(appOffer());
    EXPECT_EQ(toast.announced(), (Toast::Announcement{"github.com opened Slack", 90}));
    // The same offer with another kind: the link has already gone to the application, so the title
    // changes and the button leads back to the browser.
    toast.showAppOffer(appOffer(Store::AppOffer::Kind::opened));
    EXPECT_EQ(toast.announced(), (Toast::Announcement{"Opened in Slack", 90}));
    EXPECT_EQ(text("act"), "Use the browser instead");
}

TEST_F(ToastTest, ALinkWithNoProfileYetSaysWhyInOneLine) {
    toast.showOpenedPlainly("Chromium", "/usr/share/applications/chromium.desktop");
    EXPECT_EQ(toast.plainBrowser(), "Chromium");
    EXPECT_EQ(text("title"), "Opened in Chromium");
    EXPECT_EQ(text("line"), Store::noProfileYet());
    EXPECT_EQ(toast.announced(), (Toast::Announcement{"Opened in Chromium. " + Store::noProfileYet(), 90}));
    // No profile was picked, so there is no choice to report, just the browser's name.
    EXPECT_EQ(toast.choice(), std::nullopt);
    showOpened();
    // The name belongs to the card on show and goes when another card replaces it.
    EXPECT_EQ(toast.plainBrowser(), std::nullopt);
}

// Every card says what this computer does: no other system's names or places.
TEST_F(ToastTest, EveryCardSaysWhatThisComputerDoes) {
    // Each card has a label, so that a failure names the card whose words are wrong.
    const std::vector<std::pair<const char*, std::function<void()>>> cards = {
        {"opened", [this] { showOpened(); }},
        {"opened from an app",
         [this] {
             toast.show(Choice::of(work, QStringLiteral("https://example.com/x"), "your rule"), "your rule",
                        Toast::Source{Toast::Source::Kind::app, "Slack", std::nullopt}, [] {});
         }},
        {"opened from a copied link",
         [this] {
             toast.show(Choice::of(work, QStringLiteral("https://example.com/x"), "your rule"), "your rule",
                        Toast::Source{Toast::Source::Kind::copied, "", std::nullopt}, [] {});
         }},
        {"kept", [this] { toast.showKept(keptNotice(), [] {}); }},
        {"app offer", [this] { toast.showAppOffer(appOffer()); }},
        {"app opened", [this] { toast.showAppOffer(appOffer(Store::AppOffer::Kind::opened)); }},
        {"opened plainly", [this] { toast.showOpenedPlainly("Chromium", "/usr/share/applications/chromium.desktop"); }},
    };
    for (const auto& [what, showCard] : cards) {
        showCard();
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        QStringList texts{toast.window()->title()};
        // Name, help and value are collected for everything offered to assistive applications,
        // which covers words that aren't drawn on the card.
        for (const A11y::Item& each : A11y::items(toast.window()))
            texts << each.name << each.help << each.value;
        // Empty texts are dropped before the count; otherwise a card without words could pass it
        // on blanks alone.
        texts.removeAll(QString());
        EXPECT_GT(texts.size(), 2) << what;
        EXPECT_EQ(foreignTexts(texts), QStringList()) << what;
    }
}

TEST_F(ToastTest, AppIconsComeFromWhereTheAppLies) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString slack = writeBundle(folder.path(), "Slack", "com.tinyspeck.slackmacgap", {"https"}, "1.0",
                                      {{"CFBundleIconFile", "slack"}});
    QImage red(16, 16, QImage::Format_ARGB32);
    red.fill(Qt::red);
    // QImage::save doesn't create folders, so the path has to exist first.
    ASSERT_TRUE(QDir().mkpath(slack + "/Contents/Resources"));
    ASSERT_TRUE(red.save(slack + "/Contents/Resources/slack.png", "PNG"));
    // Looked up at every call, because a new card brings new items and a pointer kept from the
    // last one could dangle.
    const auto icon = [this] { return toast.card()->findChild<QQuickItem*>("appIcon"); };

    toast.show(Choice::of(work, "https://example.com/x", "your rule"), "",
               Toast::Source{Toast::Source::Kind::app, "Slack", slack}, [] {});
    ASSERT_TRUE(icon());
    EXPECT_TRUE(icon()->isVisible());
    EXPECT_EQ(text("detail"), "<b>from Slack</b> · Chrome");
    // The same application without a path: the card still names it, but there is nowhere to read
    // an icon from.
    toast.show(Choice::of(work, "https://example.com/x", "your rule"), "",
               Toast::Source{Toast::Source::Kind::app, "Slack", std::nullopt}, [] {});
    EXPECT_FALSE(icon()->isVisible()) << "no icon, no glyph";

    Store::AppOffer offer = appOffer();
    // The offer otherwise points to /Applications/Slack.app; here it points to the bundle written
    // above, the one with the red icon.
    offer.app.url = slack;
    toast.showAppOffer(offer);
    EXPECT_TRUE(icon()->isVisible());
    toast.showAppOffer(appOffer());
    EXPECT_FALSE(icon()->isVisible());
}

// Super+N, held while any card shows, gives the card the keyboard with its first button focused:
// Tab moves to Dismiss, Esc dismisses, Return presses Undo, and the card stays while it has the
// keyboard. The card tells assistive applications of the key.
TEST_F(ToastTest, SuperNGivesTheCardTheKeyboard) {
    // An assertion that fails in here leaves only this function, and the test goes on after the
    // call.
    const auto pressFocusKey = [&] {
        const std::vector<quint32> held = keys->holding(Toast::focusKeyCode);
        ASSERT_EQ(held.size(), 1u);
        keys->pressed(held.front());
        queue.drain();
        // The keyboard is handed over by the window system and not by the manual queue, so this
        // waits in real time while events are processed.
        ASSERT_TRUE(QTest::qWaitFor([&] { return toast.hasKeyboard(); }));
    };
    const auto focused = [&] {
        QQuickItem* item = toast.window()->activeFocusItem();
        return item ? item->objectName() : QStringLiteral("(none)");
    };
    showOpened();
    // The key is taken once for the card; the space after the modifiers keeps longer numbers from
    // matching.
    EXPECT_EQ(keys->log.filter("+45/256 ").size(), 1);
    QAccessibleInterface* card = QAccessible::queryAccessibleInterface(toast.card());
    ASSERT_TRUE(card);
    EXPECT_EQ(card->text(QAccessible::Description), "Press Super+N to reach its buttons.");
    pressFocusKey();
    EXPECT_EQ(focused(), "undo");
    // The card's 4 seconds are over, yet it stays for as long as it has the keyboard.
    queue.advance(6);
    EXPECT_TRUE(toast.visible()) << "the card went while it had the keyboard";
    QTest::keyClick(toast.window(), Qt::Key_Tab);
    EXPECT_EQ(focused(), "dismiss");
    QTest::keyClick(toast.window(), Qt::Key_Escape);
    EXPECT_FALSE(toast.visible());
    // Esc hides the card without running its action, though Undo had the focus first.
    EXPECT_EQ(undos, 0);
    EXPECT_FALSE(toast.holdsFocusKey());
    EXPECT_TRUE(keys->held.empty());

    showOpened();
    pressFocusKey();
    // The focus starts on Undo, so Return presses it without any Tab before.
    QTest::keyClick(toast.window(), Qt::Key_Return);
    EXPECT_EQ(undos, 1);
    EXPECT_FALSE(toast.visible());

    // Every card takes it: the kept card's first button too.
    toast.showKept(keptNotice(), [] {});
    pressFocusKey();
    EXPECT_NE(focused(), "(none)");
    QTest::keyClick(toast.window(), Qt::Key_Escape);
    EXPECT_FALSE(toast.visible());
    // Dismissing the kept card leaves the link where it was.
    EXPECT_EQ(moves, 0);
}
