// A held key repeats after the delay at the rate, as one press a repeat, and stops when it is let
// go or another key is pressed; a key the keymap does not repeat, or a rate of 0, never does.
#include <gtest/gtest.h>

#include <vector>

#include "platform/wayland/guardian/key_repeat.h"

namespace {

using platform::GuardianMessage;
using platform::KeyRepeat;

constexpr uint32_t kA = 30;
constexpr uint32_t kB = 48;

GuardianMessage Press(uint8_t vk) {
    GuardianMessage m;
    m.kind = GuardianMessage::KeyDown;
    m.detail = vk;
    return m;
}

// The times in [from, to) at which a repeat goes out, looking every millisecond.
std::vector<int64_t> Repeats(KeyRepeat& repeat, int64_t from, int64_t to) {
    std::vector<int64_t> at;
    for (int64_t t = from; t < to; ++t) {
        GuardianMessage m;
        if (repeat.Due(t, m)) {
            EXPECT_EQ(m.kind, GuardianMessage::KeyDown);
            at.push_back(t);
        }
    }
    return at;
}

TEST(KeyRepeat, AHeldKeyRepeatsAfterTheDelayAtTheRate) {
    KeyRepeat repeat;
    repeat.Pressed(kA, true, Press('A'), 25, 600, 1000);
    EXPECT_EQ(repeat.Timeout(1000), 600);
    EXPECT_EQ(Repeats(repeat, 1000, 1700), (std::vector<int64_t>{1600, 1640, 1680}));
    repeat.Released(kB);
    EXPECT_EQ(Repeats(repeat, 1700, 1730).size(), 1u) << "another key's release stops nothing";
    repeat.Released(kA);
    EXPECT_EQ(repeat.Timeout(1730), -1);
    EXPECT_TRUE(Repeats(repeat, 1730, 3000).empty());
}

TEST(KeyRepeat, AnotherKeyTakesOverOrStopsIt) {
    KeyRepeat repeat;
    repeat.Pressed(kA, true, Press('A'), 10, 100, 0);
    repeat.Pressed(kB, true, Press('B'), 10, 100, 50);
    GuardianMessage m;
    EXPECT_FALSE(repeat.Due(120, m)) << "the new key's own delay";
    ASSERT_TRUE(repeat.Due(150, m));
    EXPECT_EQ(m.detail, 'B');
    repeat.Released(kA);
    EXPECT_TRUE(repeat.Due(250, m)) << "letting the first key go leaves the second repeating";
    repeat.Pressed(kA, false, Press(0x10), 10, 100, 260);  // Shift, which does not repeat
    EXPECT_TRUE(Repeats(repeat, 260, 1000).empty());
}

TEST(KeyRepeat, NoRepeatAtRateZeroAndOneRepeatAfterALateWake) {
    KeyRepeat repeat;
    repeat.Pressed(kA, true, Press('A'), 0, 100, 0);
    EXPECT_TRUE(Repeats(repeat, 0, 1000).empty());
    repeat.Pressed(kA, true, Press('A'), 50, 100, 0);
    GuardianMessage m;
    EXPECT_TRUE(repeat.Due(500, m));
    EXPECT_FALSE(repeat.Due(500, m)) << "the repeats slept through are not sent at once";
    EXPECT_EQ(repeat.Timeout(500), 20);
}

}  // namespace
