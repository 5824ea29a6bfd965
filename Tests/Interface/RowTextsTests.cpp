/*
 * Checks the words and small sums behind list rows: ages, reason lines, addresses, page details,
 * the spinner's angle, wrapping selection and styled text. Each test passes plain values to a
 * function and compares what comes back, without opening a window. The current time is an argument
 * too, so ages do not depend on the clock of the machine. Choices and pages share one browser
 * profile, built on first use.
 */
#include "Interface/Controls/Texts.h"
#include "Interface/Models/StoreModel.h"
#include "Interface/Panel/RowTexts.h"
#include "Interface/Panel/SpinnerClock.h"
#include "Interface/Settings/LearnedList.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Seconds, like the day below. A whole number here puts the spinner at angle 0, and adding a
// quarter second to it is exact in a double.
constexpr double now = 1.8e9;
constexpr double day = 86400;

// The static keeps the browser alive until the program ends, so each call returns the same
// profile.
ProfilePtr work() {
    static const BrowserPtr chrome = [] {
        auto browser = Browser::make("Chrome", "com.google.Chrome", "", Family::chromium, "/x");
        browser->setProfiles({{"A", "Work", "", "", "/x/A", {}, {}}});
        return browser;
    }();
    return chrome->profiles().front();
}

// Only the last argument varies. The "signed in" before it never shows in a reason line: an empty
// list gives an empty line.
Choice withReasons(const QStringList& reasons) {
    return Choice::of(work(), QStringLiteral("https://github.com/"), QStringLiteral("signed in"), reasons);
}

}

TEST(LearnedListAgo, WordsWholeDaysAsDaysWeeksAndMonths) {
    // Days are cut down, not rounded: 1.99 is still yesterday. Weeks start at 14 days and divide
    // by 7 (59 gives 8), months start at 60 and divide by 30 (89 gives 2, 730 gives 24). A time in
    // the future reads as today.
    const struct {
        double days;
        const char* text;
    } cases[] = {
        {0, "today"},        {0.99, "today"},      {-1, "today"},        {1, "yesterday"},     {1.99, "yesterday"},
        {2, "2 days ago"},   {13, "13 days ago"},  {14, "2 weeks ago"},  {20, "2 weeks ago"},  {21, "3 weeks ago"},
        {59, "8 weeks ago"}, {60, "2 months ago"}, {89, "2 months ago"}, {90, "3 months ago"}, {730, "24 months ago"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LearnedList::ago(now - c.days * day, now), c.text) << c.days;
}

TEST(LearnedListAgo, ATimeThatIsNoDayCountIsLongAgo) {
    // Page and pick times come from browser files and stored records: never cast blindly.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    // 1e308 lies in the future, yet reads as long ago and not as today: the range check comes
    // before the wording.
    for (const double then : {nan, -1e308, 1e308, -infinity, infinity})
        EXPECT_EQ(LearnedList::ago(then, now), "long ago") << then;
    EXPECT_EQ(LearnedList::ago(now, nan), "long ago");
    // Days just inside 64 bits are months; one past them is long ago.
    EXPECT_TRUE(LearnedList::ago(now - 9.2e18 * day, now).endsWith(" months ago"));
    // The limit is 2^63, about 9.22e18 days, so 9.2e18 still fits and 9.3e18 does not.
    EXPECT_EQ(LearnedList::ago(now - 9.3e18 * day, now), "long ago");
}

TEST(ReasonLine, DropsCookiesKeepsShortReasonsWholeAndCapitalises) {
    const Choice choice = withReasons({"signed in", "has cookie", "used today", "password saved abc"});
    // The limit counts what is left after cookies are dropped; counted before, "used today" would
    // be lost. Only the line's first letter is raised.
    EXPECT_EQ(RowTexts::reasonLine(choice, 2), "Signed\u00A0in · used\u00A0today");
    EXPECT_EQ(RowTexts::reasonLine(choice), "Signed\u00A0in · used\u00A0today · password\u00A0saved\u00A0abc");

    // Nineteen characters may break; "Cookie" in another case is no cookie reason.
    EXPECT_EQ(RowTexts::reasonLine(withReasons({"visited this morning", "Cookie jar"})),
              "Visited this morning · Cookie\u00A0jar");
    EXPECT_EQ(RowTexts::reasonLine(withReasons({})), "");
    EXPECT_EQ(RowTexts::reasonLine(withReasons({"cookie from 2021"})), "");
    // A limit of 0 leaves nothing to capitalise, so an empty line must be handled.
    EXPECT_EQ(RowTexts::reasonLine(withReasons({"élan"}), 0), "");
    EXPECT_EQ(RowTexts::reasonLine(withReasons({"élan"})), "Élan");
}

TEST(ResultRowAddress, DropsOnlyALeadingScheme) {
    const struct {
        const char* url;
        const char* shown;
    } cases[] = {
        {"https://www.a.com/x", "www.a.com/x"},
        {"http://a.com", "a.com"},
        {"https://a.com/?next=https://b.com/x", "a.com/?next=https://b.com/x"},
        {"a.com/http://b", "a.com/http://b"},
        {"HTTPS://a.com", "HTTPS://a.com"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RowTexts::address(QString::fromUtf8(c.url)), c.shown) << c.url;
}

TEST(PageRowDetail, NamesWhereAndWhenAPageWasSeen) {
    Page page;
    page.profile = work();
    page.title = "Pull requests";
    page.host = "www.github.com";
    page.lastVisit = now - 2 * day;
    page.visits = 4;
    page.addresses = 3;
    page.bookmarked = true;
    EXPECT_EQ(RowTexts::pageDetail(page, now), "Work · Chrome · 2 days ago · github.com · 3 pages · bookmarked");

    // Known only from a bookmark: its age is the word bookmark, said once.
    page.visits = 0;
    // A single address gets no page count.
    page.addresses = 1;
    EXPECT_EQ(RowTexts::pageDetail(page, now), "Work · Chrome · bookmark · github.com");

    // An empty host keeps its place between the separators.
    page.host.clear();
    // One visit brings the age back from lastVisit, which was set all along.
    page.visits = 1;
    page.bookmarked = false;
    EXPECT_EQ(RowTexts::pageDetail(page, now), "Work · Chrome · 2 days ago · ");
}

TEST(SpinnerClock, TurnsOnceASecond) {
    EXPECT_DOUBLE_EQ(SpinnerClock::angle(now), 0);
    EXPECT_DOUBLE_EQ(SpinnerClock::angle(now + 0.25), 90);
    EXPECT_DOUBLE_EQ(SpinnerClock::angle(now + 0.5), 180);
    // Only the fraction of the second counts: 0.75 of 360 is 270.
    EXPECT_DOUBLE_EQ(SpinnerClock::angle(1.75), 270);
}

TEST(Selection, MovesWrapBothWaysWithoutGoingNegative) {
    // The result is the remainder brought into 0 to count - 1: -5 + 1 is -4, which gives 2 of 3.
    // The sums at both int limits do not fit an int, so they need a wider type.
    const struct {
        int selection, step, count, moved;
    } cases[] = {
        {4, 1, 5, 0},
        {0, -1, 3, 2},
        {7, 1, 3, 2},
        {-5, 1, 3, 2},
        {std::numeric_limits<int>::max(), 1, 3, 2},
        {std::numeric_limits<int>::min(), -1, 3, 0},
        {std::numeric_limits<int>::min(), 0, 7, 5},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Selection::moved(c.selection, c.step, c.count), c.moved) << c.selection << " " << c.step;
}

TEST(Texts, StyledRunsShowTheirCharactersExactly) {
    // A run without weight or colour gets no tags. The colour is written with its alpha first,
    // hence the ff before 112233.
    EXPECT_EQ(Texts::styled({{"a <b>&", false, {}}, {"c", true, QColor("#112233")}}),
              "a &lt;b&gt;&amp;<font color=\"#ff112233\"><b>c</b></font>");
    EXPECT_EQ(Texts::styled({{"one\ntwo", false, {}}}), "one<br>two");
}
