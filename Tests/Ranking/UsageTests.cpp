/*
 * Checks how a moment is placed in a weekday or weekend row and an hour, and how well it fits
 * recorded use.
 */
#include "Ranking/Usage.h"

#include <gtest/gtest.h>

// The offset is added first: 3600 - 7200 = -3600, which is 23:00 the day before, so negative times
// must round down and not towards zero.
TEST(Usage, SlotsByLocalHourAndWeekend) {
    const struct {
        double time;
        double offset;
        int row;
        int hour;
    } cases[] = {
        {0, 0, 0, 0},                           // Thursday 1 January 1970
        {172800, 0, 1, 0},                      // Saturday
        {259200, 0, 1, 0},                      // Sunday
        {345600, 0, 0, 0},                      // Monday
        {3600, -7200, 0, 23},                   // Wednesday, the hour before midnight
        {-432000, 0, 1, 0},                     // Saturday 27 December 1969
        {1800000000 + 5 * 3600, 3600, 0, 14},   // a Friday, 13:00 GMT
    };
    for (const auto& c : cases)
        EXPECT_EQ(Usage::slot(c.time, c.offset), (Usage::Slot{c.row, c.hour})) << c.time << " " << c.offset;
}

TEST(Usage, FitTakesTheHourItsNeighboursAndAFiftiethOfAll) {
    EXPECT_EQ(Usage().fit(0, 0), 0);
    Usage usage;
    usage.hours[0][23] = 1.0;
    const double weekday = 345600;   // a Monday at midnight
    // Hours wrap within a row: 23 is a neighbour of 0 and gives half its 1.0.
    EXPECT_EQ(usage.fit(weekday, 0), 0.5);
    EXPECT_EQ(usage.fit(weekday + 23 * 3600, 0), 1.0);
    EXPECT_EQ(usage.fit(weekday + 12 * 3600, 0), 0);
    EXPECT_EQ(usage.fit(172800 + 23 * 3600, 0), 0);   // a Saturday
    usage.total = 50;
    // Hour 12 and its neighbours are empty, which leaves 50 / 50.
    EXPECT_EQ(usage.fit(weekday + 12 * 3600, 0), 1.0);
}

TEST(Usage, TimesThatAreNoMoment) {
    // 1e300 is finite and refused all the same.
    for (double time : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 1e300})
        EXPECT_FALSE(Usage::isUsableTime(time));
    EXPECT_TRUE(Usage::isUsableTime(1.8e9));
    EXPECT_EQ(Usage::slot(std::numeric_limits<double>::quiet_NaN(), 0), Usage::Slot{});
}
