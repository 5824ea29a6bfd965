/*
 * Checks how pages from open tabs are added to facts read from the history, and how Safari's tabs
 * are read from its database. addTabs leaves out pages the history already holds, counts the rest
 * in fromTabs and notes in historyStopped when the tabs are much newer than the history.
 * safariTabs gives the pages by profile id, in the form addTabs takes.
 */
#include "BrowserData/Tabs.h"
#include "Support/SafariFixtures.h"
#include "Support/TestHome.h"

#include <gtest/gtest.h>

namespace {

constexpr double T = 1.8e9;

// Adds a step but no visit, so a visit found later must have come from a tab.
Facts withHop(const QString& url, double time) {
    Facts facts;
    facts.steps.append(Step{Visit{time, url, "a.example", VisitKind::link}, 0});
    return facts;
}

TabPage page(const QString& url, double time, bool exact, const QString& title = {}) {
    return TabPage{time, url, title, VisitKind::typed, exact};
}

}

// The page is at T. With an exact time, a history entry 30 seconds earlier covers it and one 90
// seconds earlier does not. With an inexact time the reach is about a day: 86000 seconds is
// covered, 86401 is not.
TEST(AddTabs, PagesTheHistoryHoldsAreLeftOut) {
    const struct {
        double historyAt;
        bool exact;
        bool added;
    } cases[] = {
        {T - 30, true, false},    {T - 90, true, true},    {T - 86000, false, false},
        {T - 86401, false, true}, {T + 500, false, false},   // any later time in the history keeps it out too
    };
    for (const auto& c : cases) {
        Facts facts = withHop("https://a.example/x", c.historyAt);
        addTabs(facts, {page("https://a.example/x", T, c.exact)});
        EXPECT_EQ(facts.fromTabs, c.added ? 1 : 0) << c.historyAt - T << " " << c.exact;
        EXPECT_EQ(facts.visits.size(), c.added ? 1 : 0);
        EXPECT_EQ(hops(facts).size(), c.added ? 2 : 1);
    }
}

// T + 0.9 and T + 0.2 fall in one second, T + 1.0 and T + 1.5 in the next, so four pages make two
// visits. The new tab page and the text without a host add none.
TEST(AddTabs, OneVisitPerAddressAndSecondWithTheOldestTitle) {
    Facts facts;
    addTabs(facts,
            {page("https://b.example/", T + 0.9, true, "Newer"), page("https://b.example/", T + 0.2, true, "Older"),
             page("https://b.example/", T + 1.0, true), page("https://b.example/", T + 1.5, true),
             page("https://ntp.msn.com/edge/ntp", T, true), page("no host at all", T, true)});
    EXPECT_EQ(facts.fromTabs, 2);
    EXPECT_EQ(facts.titles.value("https://b.example/"), "Older");
    EXPECT_EQ(facts.visits[0].kind, VisitKind::typed);

    // A title from the history is kept over the tab's.
    Facts titled;
    titled.titles.insert("https://c.example/", "History's");
    addTabs(titled, {page("https://c.example/", T, true, "Tab's")});
    EXPECT_EQ(titled.titles.value("https://c.example/"), "History's");
}

// The limit is strict: 7201 seconds newer counts as stopped, 7200 does not. Inexact times and new
// tab pages prove nothing, however late they are.
TEST(AddTabs, HistoryStoppedWhenExactTabsAreMuchNewer) {
    const struct {
        double pageAt;
        bool exact;
        const char* url;
        bool stopped;
    } cases[] = {
        {T + 7201, true, "https://a.example/new", true},
        {T + 7200, true, "https://a.example/new", false},
        {T + 99999, false, "https://a.example/new", false},
        {T + 99999, true, "https://ntp.msn.com/", false},
    };
    for (const auto& c : cases) {
        Facts facts = withHop("https://a.example/", T);
        addTabs(facts, {page(c.url, c.pageAt, c.exact)});
        EXPECT_EQ(facts.historyStopped.has_value(), c.stopped) << c.pageAt - T;
        if (c.stopped) {
            // The value is the time of the last history entry, not the tab's.
            EXPECT_EQ(*facts.historyStopped, T);
        }
    }
    // Without history entries there is no point at which it could have stopped.
    Facts empty;
    addTabs(empty, {page("https://a.example/", T, true)});
    EXPECT_FALSE(empty.historyStopped);
}

// None of these has a whole second that fits an integer, and converting such a double is undefined
// in C++. NaN also fails every ordered comparison, so a check for too large a value would let it
// through.
TEST(AddTabs, TimesThatAreNoNumberAreDropped) {
    Facts facts;
    addTabs(facts,
            {page("https://a.example/", std::numeric_limits<double>::quiet_NaN(), true),
             page("https://a.example/", std::numeric_limits<double>::infinity(), true),
             page("https://a.example/", 1e300, false)});
    EXPECT_EQ(facts.fromTabs, 0);
}

TEST(DataFromHex, Cases) {
    // Empty text gives no value at all, as distinct from empty data.
    EXPECT_FALSE(dataFromHex(u""));
    EXPECT_FALSE(dataFromHex(u"0A1"));
    EXPECT_FALSE(dataFromHex(u"zz"));
    EXPECT_EQ(dataFromHex(u"0a"), QByteArray("\x0a"));
    EXPECT_EQ(dataFromHex(u"0A"), QByteArray("\x0a"));
    // The length is given because the leading zero byte would otherwise end the text at once.
    EXPECT_EQ(dataFromHex(u"00fF"), QByteArray("\x00\xff", 2));
}

// A tab belongs to the profile its group lies under. Window 12, 14 makes the hidden group 12 count
// as a local one and shuts out group 14 as private. Tabs that are deleted, lack a last viewed date
// or name an unknown group are dropped.
TEST(SafariTabs, GroupsDecideWhoseTabsTheyAre) {
    TestHome home;
    const QString data = home.makeFolder("Safari");
    SafariTabsDatabase(data + "/SafariTabs.db")
        .profile(5, "abcd-uuid", "Work")
        .group(10, 0)                    // visible top level: the default profile
        .group(11, 0, /*hidden=*/true)   // hidden, no window uses it
        .group(12, 0, true)              // hidden but a window's local group
        .group(13, 5)                    // under the Work profile
        .group(14, 0)                    // a private window's group
        .tab(10, "https://a.example/", "A", tabAttributes(T))
        .tab(11, "https://hidden.example/", "", tabAttributes(T))
        .tab(12, "https://local.example/", "", tabAttributes(T))
        .tab(13, "https://work.example/", "W", tabAttributes(T + 5))
        .tab(14, "https://private.example/", "", tabAttributes(T))
        .tab(10, "https://deleted.example/", "", tabAttributes(T), /*deleted=*/true)
        .tab(10, "https://noattributes.example/", "", {})
        .tab(10, "https://nodate.example/", "", tabAttributes(T).replace("DateLastViewed", "DateLastViewee"))
        .tab(99, "https://orphan.example/", "", tabAttributes(T))
        .window(12, 14);
    const auto tabs = safariTabs(data);
    ASSERT_EQ(tabs.size(), 2);
    const auto& defaults = tabs.value("Default");
    ASSERT_EQ(defaults.size(), 2);
    EXPECT_EQ(defaults[0].url, "https://a.example/");
    EXPECT_EQ(defaults[0].title, "A");
    EXPECT_NEAR(defaults[0].time, T, 1e-3);
    // The time is when the tab was last viewed, not that of a visit, so addTabs must treat it as
    // inexact.
    EXPECT_FALSE(defaults[0].exact);
    EXPECT_EQ(defaults[1].url, "https://local.example/");
    // The database holds the UUID in lower case; the key is in upper case, like the profile ids
    // taken from folder names.
    ASSERT_EQ(tabs.value("ABCD-UUID").size(), 1);
    EXPECT_EQ(tabs.value("ABCD-UUID")[0].url, "https://work.example/");
    EXPECT_TRUE(safariTabs(home.path() + "/none").isEmpty());
}
