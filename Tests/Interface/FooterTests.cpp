/*
 * Checks the panel's footer from the outside: items are found by object name, controls are pressed
 * by accessible name or key, and the effect is read from preferences, counters or item properties.
 * The wording of ages is first checked as a plain function of two times, then as the More menu
 * shows it. The panel tests build() an index when they need one and call showWithHooks() to put
 * the panel up. After a change to the store or the preferences, frame() comes before the footer is
 * read again.
 */
#include "Interface/Panel/FooterAge.h"
#include "Interface/PanelFixture.h"
#include "Ranking/Index.h"

#include <QAccessible>
#include <QMetaObject>

namespace {

// The panel fixture with five profiles, the quit hook counted and the More menu readable as text.
class FooterTest : public PanelTest {
protected:
    void SetUp() override {
        PanelTest::SetUp();
        fiveProfiles();
    }
    // The first hook stays empty; the second counts, so choosing Quit leaves the test process
    // running.
    void showWithHooks() {
        show(ContentView::Hooks{{}, [this] { ++quits; }});
    }
    // The More menu's lines: their texts, "—" for a separator, "(text)" for an inactive line.
    QStringList moreLines() const {
        // Menu entries are reached by property and by invoking itemAt, and the separator is told
        // by its class name, because Qt's C++ classes for these controls are private.
        QObject* menu = item("more")->findChild<QObject*>("moreMenu");
        QStringList lines;
        const int count = menu->property("count").toInt();
        for (int at = 0; at < count; ++at) {
            QQuickItem* line = nullptr;
            QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, line), Q_ARG(int, at));
            if (line->inherits("QQuickMenuSeparator"))
                lines << "—";
            else if (!line->isEnabled())
                lines << "(" + line->property("text").toString() + ")";
            else
                lines << line->property("text").toString();
        }
        return lines;
    }
    int quits = 0;
};

}

// Ages round down: 59.9 s reads 59 s and 7199 s is still 1 h. Hours are the largest unit, so
// 172800 / 3600 gives 48 h, not two days. A time in the future (-10) and one that is not a number
// both read as just now.
TEST(FooterAge, WordsTheAgeOfTheBrowserData) {
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        {0, "just now"},      {4.9, "just now"},    {5, "5 s ago"},    {59.9, "59 s ago"},
        {60, "1 min ago"},    {3599, "59 min ago"}, {3600, "1 h ago"}, {7199, "1 h ago"},
        {172800, "48 h ago"}, {-10, "just now"},    {NAN, "just now"},
    };
    const double now = 1'700'000'000;
    for (const auto& c : cases)
        EXPECT_EQ(FooterAge::ago(now - c.seconds, now), c.text) << c.seconds;
}

TEST_F(FooterTest, TheLastRouteShowsOnceAnIndexExists) {
    // Set before there is an index, so the first check shows that a stored route alone is not
    // enough.
    store->setLastRoute(QStringLiteral("github.com → Work · your rule"));
    showWithHooks();
    EXPECT_FALSE(shows("lastRoute")) << "no index yet";
    EXPECT_EQ(moreLines(), (QStringList{"Refresh Profiles", "—", "Quit Brevanto"}));

    build();
    frame();
    EXPECT_TRUE(shows("lastRoute"));
    EXPECT_EQ(item("lastRouteText")->property("text").toString(), "github.com → Work · your rule");
    // The line with the age comes with the index, and is inactive: it informs and can't be chosen.
    EXPECT_EQ(moreLines(), (QStringList{"(Browsers last read just now)", "Refresh Profiles", "—", "Quit Brevanto"}));

    store->setLastRoute(std::nullopt);
    frame();
    EXPECT_FALSE(shows("lastRoute"));
    // A null QString still fills the optional, unlike std::nullopt above, so the row shows.
    store->setLastRoute(QString());
    frame();
    EXPECT_TRUE(shows("lastRoute")) << "an empty account is one";
}

TEST_F(FooterTest, TheSwitchPausesAndResumesRouting) {
    build();
    showWithHooks();
    QQuickItem* routing = item("routing");
    EXPECT_EQ(item("state")->property("text").toString(), "Routing links");
    EXPECT_EQ(item("linkTitle")->property("text").toString(), "Pause");
    EXPECT_EQ(routing->property("tip").toString(), "Links you click in other apps go to the right profile.");

    // The accessible name stays the same in both states, while the visible title goes from Pause
    // to Resume.
    EXPECT_TRUE(A11y::press(u"Route links to the right profile", &window));
    EXPECT_TRUE(prefs->routingOff());
    frame();
    EXPECT_EQ(item("state")->property("text").toString(), "Routing off");
    EXPECT_EQ(item("state")->property("color").value<QColor>(), Theme().warn());
    EXPECT_EQ(item("dot")->property("color").value<QColor>(), Theme().warn());
    EXPECT_EQ(item("linkTitle")->property("text").toString(), "Resume");
    EXPECT_TRUE(item("linkIcon")->property("source").toString().startsWith("image://icon/play/"));
    EXPECT_EQ(routing->property("tip").toString(), "Routing is off: links open in your browser as they are.");

    // The preference set elsewhere shows here too.
    prefs->setRoutingOff(false);
    frame();
    EXPECT_EQ(item("linkTitle")->property("text").toString(), "Pause");
}

TEST_F(FooterTest, SettingsMoreAndEveryControlNamed) {
    build();
    showWithHooks();
    const QStringList unnamed = unnamedControls(window);
    EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join("\n").toStdString();
    QStringList names;
    for (const A11y::Item& each : A11y::items(&window)) {
        if (A11y::actionable().contains(each.role))
            names << each.name;
    }
    EXPECT_TRUE(names.contains("Route links to the right profile")) << names.join(", ").toStdString();
    EXPECT_TRUE(names.contains("Settings…, Ctrl+,")) << names.join(", ").toStdString();
    EXPECT_TRUE(names.contains("More")) << names.join(", ").toStdString();

    // The shortcut is part of the accessible name, so the press has to give both.
    EXPECT_TRUE(A11y::press(u"Settings…, Ctrl+,", &window));
    EXPECT_EQ(settingsShown, 1);
    // The key adds to the same counter as the press: one from each makes 2.
    key(Qt::Key_Comma, Qt::ControlModifier);
    EXPECT_EQ(settingsShown, 2);
    key(Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(quits, 1);

    // The age moves on with the timeline, not before.
    time += 120;
    EXPECT_EQ(moreLines().value(0), "(Browsers last read just now)");
    // Moving the clock by 120 s changes nothing by itself; the text is worked out again when
    // moment is set, and 120 / 60 gives 2 min.
    item("Footer")->setProperty("moment", time);
    EXPECT_EQ(moreLines().value(0), "(Browsers last read 2 min ago)");
    EXPECT_EQ(moreLines().size(), 4);
}

// The More menu closed with Esc gives the keyboard back to More, ringed as Tab rings it, so the
// next Tab goes on from there.
TEST_F(FooterTest, TheMoreMenuGivesTheKeyboardBackToMore) {
    build();
    showWithHooks();
    QQuickItem* more = item("more");
    QObject* menu = more->findChild<QObject*>("moreMenu");
    ASSERT_NE(menu, nullptr);
    // The reason matters: Qt Quick Controls set visualFocus for focus gained by keyboard, not for
    // focus without such a reason.
    more->forceActiveFocus(Qt::TabFocusReason);
    key(Qt::Key_Space);
    // opened turns true after the opening transition, so Esc is sent to a menu that is fully
    // there.
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->property("opened").toBool(); }));
    // The focus must have left More, or finding it there after Esc would prove nothing.
    EXPECT_FALSE(more->hasActiveFocus());
    key(Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !menu->property("visible").toBool(); }));
    EXPECT_EQ(window.activeFocusItem(), more);
    EXPECT_TRUE(more->property("visualFocus").toBool());
    EXPECT_EQ(quits, 0);
}

// Open, the More menu is named after its button, and its line between the groups is a separator,
// not a nameless entry.
TEST_F(FooterTest, TheMoreMenuReadsAsANamedMenuWithASeparator) {
    build();
    showWithHooks();
    ASSERT_TRUE(A11y::press(u"More", &window));
    frame();
    QStringList lines;
    QString menu;
    // Separators are picked out by their Qt role before the AXMenuItem branch, so one can't be
    // counted as an entry. Names are taken as they are: the inactive first line has no brackets
    // here, unlike in moreLines().
    for (const A11y::Item& each : A11y::items(&window)) {
        if (each.role == "AXMenu")
            menu = each.name;
        else if (each.object->role() == QAccessible::Separator)
            lines << "—";
        else if (each.role == "AXMenuItem")
            lines << each.name;
    }
    EXPECT_EQ(menu, "More");
    EXPECT_EQ(lines, (QStringList{"Browsers last read just now", "Refresh Profiles", "—", "Quit Brevanto"}));
    key(Qt::Key_Escape);
}
