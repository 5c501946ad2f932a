// The configuration bars' stepped mapping between positions and settings.
#include <gtest/gtest.h>

#include "settings/configure_dialog.h"

namespace {

// Checks PositionToValue and ValueToPosition against tables, alone and in a round trip. Up to 100,
// negatives included, the two are equal; above it, position 141 stands for 100 + 41 * 10 = 510.
TEST(BarMapping, PositionsAboveOneHundredAreStepsOfTen) {
    struct Case {
        int16_t position;
        int16_t value;
    };
    const Case cases[] = {{0, 0}, {57, 57}, {100, 100}, {101, 110}, {141, 510}, {390, 3000}, {500, 4100}, {-1, -1}};
    for (Case c : cases) EXPECT_EQ(PositionToValue(c.position), c.value) << c.position;
}

TEST(BarMapping, ValuesBetweenStepsShowTheStepBelow) {
    struct Case {
        int16_t value;
        int16_t position;
        int16_t storedBack;  // what OK writes when the bar was not touched
    };
    // The part above 100 is divided by 10 and cut off: 128 shows at 100 + 2 = 102 and is stored
    // back as 120.
    const Case cases[] = {{50, 50, 50},     {100, 100, 100}, {101, 100, 100},  {105, 100, 100},  {109, 100, 100},
                          {110, 101, 110},  {128, 102, 120}, {512, 141, 510},  {3000, 390, 3000}, {3005, 390, 3000},
                          {4100, 500, 4100}, {0, 0, 0},      {-20, -20, -20}};
    for (Case c : cases) {
        EXPECT_EQ(ValueToPosition(c.value), c.position) << c.value;
        EXPECT_EQ(PositionToValue(ValueToPosition(c.value)), c.storedBack) << c.value;
    }
}

}  // namespace
