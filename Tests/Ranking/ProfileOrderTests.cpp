/*
 * Checks the names of the profile orders and what each order does to a list of profiles. A small
 * fixture makes profiles from names, tests attach usage or open state to their pointers, and
 * ordered() returns the list to compare. Ties are expected in input order throughout, so the order
 * of names given to the fixture matters. The smart order also depends on a moment and an offset
 * from GMT in seconds, passed in or taken from the clock.
 */
#include "Ranking/ProfileOrder.h"
#include "Support/FixedClock.h"

#include <gtest/gtest.h>

#include <initializer_list>

// GoogleTest finds this through the namespace of its argument type, so it has to stand beside
// ProfileOrder and not in the unnamed namespace below, where that lookup would miss it. Failures
// then show the raw name instead of bytes.
static void PrintTo(ProfileOrder order, std::ostream* out) {
    *out << rawValue(order).toStdString();
}

namespace {

// Profiles of one browser, by name; names() reads an ordered list back.
struct Profiles {
    BrowserPtr browser = Browser::make("Chrome", "com.google.Chrome", "", Family::chromium, "/nowhere");
    std::vector<ProfilePtr> list;

    explicit Profiles(std::initializer_list<const char*> names) {
        std::vector<Browser::ProfileFields> fields;
        // Numbered identifiers keep profiles distinct even when their names are equal.
        int id = 0;
        for (const char* name : names)
            fields.push_back({QString::number(id++), name, "", "", "/nowhere", std::nullopt, std::nullopt});
        browser->setProfiles(std::move(fields));
        // Usage and open maps are keyed by pointer, so tests must take their keys from this list
        // and not make profiles of their own.
        list = browser->profiles();
    }
    const ProfilePtr& operator[](std::size_t i) const { return list[i]; }
};

QStringList names(const std::vector<ProfilePtr>& profiles) {
    QStringList out;
    for (const auto& profile : profiles)
        out.append(profile->name());
    return out;
}

// The hours stay as Usage creates them, which is enough for the orders that look only at totals or
// last use.
Usage totalled(double total, double last = 0) {
    Usage usage;
    usage.total = total;
    usage.last = last;
    return usage;
}

}

TEST(ProfileOrder, RawValuesAndLabelsInPickerOrder) {
    const struct {
        ProfileOrder order;
        const char* raw;
        const char* label;
    } cases[] = {
        {ProfileOrder::smart, "smart", "Smart: By Time of Day"},
        {ProfileOrder::mostUsed, "mostUsed", "Most Used"},
        {ProfileOrder::lastUsed, "lastUsed", "Last Used"},
        {ProfileOrder::openFirst, "openFirst", "Open Profiles First"},
        {ProfileOrder::alphabetical, "alphabetical", "Alphabetical"},
    };
    // Stops the test on a different size, because the loop below indexes both arrays with the same
    // number.
    ASSERT_EQ(allProfileOrders.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        EXPECT_EQ(allProfileOrders[i], c.order) << c.raw;
        EXPECT_EQ(rawValue(c.order), c.raw);
        EXPECT_EQ(label(c.order), c.label);
        // Reading the raw value back must give the same order, so a stored choice survives being
        // written and read.
        EXPECT_EQ(profileOrderFromRaw(QString(c.raw)), c.order) << c.raw;
    }
}

// Neither another case, surrounding spaces nor the label shown to the user is accepted. "Most
// Used" is a label, while its raw value is "mostUsed".
TEST(ProfileOrder, OnlyTheExactRawValuesMakeAnOrder) {
    for (const char* text : {"Smart", "SMART", " smart", "smart ", "", "most used", "Most Used", "alphabetic"})
        EXPECT_FALSE(profileOrderFromRaw(QString(text))) << text;
}

TEST(Ordered, AnEmptyListStaysEmpty) {
    for (ProfileOrder order : allProfileOrders)
        EXPECT_TRUE(ordered({}, order, {}, {}, 0.0, 0.0).empty()) << rawValue(order).toStdString();
}

TEST(Ordered, MostUsedAndLastUsedPutTheLargestFirstAndKeepTies) {
    const Profiles p({"A", "B", "C", "D"});
    // C has no usage at all; A and D tie on total; B was used last.
    const std::unordered_map<ProfilePtr, Usage> usage = {
        {p[0], totalled(5, 100)}, {p[1], totalled(3, 900)}, {p[3], totalled(5, 200)}};
    // A and D tie at 5 and keep their input order, B follows with 3, and C, missing from the map,
    // comes last as if it had 0.
    EXPECT_EQ(names(ordered(p.list, ProfileOrder::mostUsed, usage, {}, 0.0, 0.0)), QStringList({"A", "D", "B", "C"}));
    // The same profiles by time give 900, 200 and 100, with C last again.
    EXPECT_EQ(names(ordered(p.list, ProfileOrder::lastUsed, usage, {}, 0.0, 0.0)), QStringList({"B", "D", "A", "C"}));
}

TEST(Ordered, OpenProfilesComeFirstWhateverTheirRankOrTotal) {
    const Profiles p({"Busy", "Idle", "Open", "Last"});
    const std::unordered_map<ProfilePtr, Usage> usage = {
        {p[0], totalled(500)}, {p[1], totalled(10)}, {p[3], totalled(20)}};
    // The rank a profile is open with does not matter, only that it is open.
    const OpenMap open = {{p[2], 1}, {p[3], 0}};
    // The open profiles form the first group, ordered by total: "Last" with 20, then "Open" with
    // no usage. The closed ones follow with 500 and 10, so even the largest total does not pass an
    // open profile.
    EXPECT_EQ(names(ordered(p.list, ProfileOrder::openFirst, usage, open, 0.0, 0.0)),
              QStringList({"Last", "Open", "Busy", "Idle"}));
}

TEST(Ordered, AlphabeticalComparesDigitRunsByValueAndIgnoresCase) {
    const struct {
        std::initializer_list<const char*> given;
        QStringList expected;
    } cases[] = {
        {{"Profile 10", "Profile 2", "Profile 1"}, {"Profile 1", "Profile 2", "Profile 10"}},
        {{"beta", "Alpha", "Gamma"}, {"Alpha", "beta", "Gamma"}},
        // Names that compare equal keep their input order.
        {{"Work", "work", "Home"}, {"Home", "Work", "work"}},
        {{"work", "Work", "Home"}, {"Home", "work", "Work"}},
    };
    for (const auto& c : cases) {
        // The profiles are made in the given order, and the last two cases swap "Work" and "work"
        // to show that input order, not letter case, settles a tie.
        const Profiles p(c.given);
        EXPECT_EQ(names(ordered(p.list, ProfileOrder::alphabetical, {}, {}, 0.0, 0.0)), c.expected);
    }
}

TEST(Ordered, AlphabeticalKeepsProfilesOfTheSameNameInInputOrder) {
    const Profiles p({"Same", "Other", "Same"});
    const auto sorted = ordered(p.list, ProfileOrder::alphabetical, {}, {}, 0.0, 0.0);
    // Pointers are compared because the names alone could not show whether the two equal ones had
    // changed places.
    EXPECT_EQ(sorted, (std::vector<ProfilePtr>{p[1], p[0], p[2]}));
}

TEST(Ordered, SmartFollowsTheLocalHourAndTheWeekend) {
    const Profiles p({"Weekend", "Evenings"});
    Usage evenings;   // weekday evenings, little use in all
    // The first index is 0 for weekdays and 1 for the weekend, and the second is the local hour.
    evenings.hours[0][20] = 10;
    evenings.total = 10;
    Usage weekend;   // some Saturday evenings, much use in all
    weekend.hours[1][20] = 2;
    weekend.total = 200;
    const std::unordered_map<ProfilePtr, Usage> usage = {{p[0], weekend}, {p[1], evenings}};

    // 19:00 GMT, which is 20:00 at one hour east of GMT.
    const double tuesday = 1704222000;    // Tuesday 2 January 2024
    const double saturday = 1704567600;   // Saturday 6 January 2024
    // At 20:00 local time on a weekday "Evenings" has 10 and "Weekend" has nothing, so the larger
    // total of 200 does not help it.
    EXPECT_EQ(names(ordered(p.list, ProfileOrder::smart, usage, {}, tuesday, 3600.0)),
              QStringList({"Evenings", "Weekend"}));
    // On Saturday the weekend row counts. "Weekend" leads with 2 because the 10 of "Evenings" lies
    // in the weekday row.
    EXPECT_EQ(names(ordered(p.list, ProfileOrder::smart, usage, {}, saturday, 3600.0)),
              QStringList({"Weekend", "Evenings"}));
    // Five hours west of GMT the same Tuesday moment is 14:00, outside the evening hours.
    EXPECT_EQ(names(ordered(p.list, ProfileOrder::smart, usage, {}, tuesday, -5 * 3600.0)),
              QStringList({"Weekend", "Evenings"}));

    // Without a moment, the clock's time and zone decide.
    for (const double moment : {tuesday, saturday}) {
        // The clock has to exist before ordered() is called and stay in scope during it, since the
        // call passes neither moment nor offset.
        const FixedClock clock(moment, 3600);
        EXPECT_EQ(names(ordered(p.list, ProfileOrder::smart, usage, {})),
                  moment == tuesday ? QStringList({"Evenings", "Weekend"}) : QStringList({"Weekend", "Evenings"}));
    }
}
