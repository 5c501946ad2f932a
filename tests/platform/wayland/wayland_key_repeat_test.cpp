// Key repeat: after the delay, then at the rate, only for a key that repeats, ended by its own
// release, by another key or by the keyboard leaving, never a burst after a late wake-up, and on
// time across the clock's wrap.
#include "platform/wayland/wayland_key_repeat.h"

#include <gtest/gtest.h>

#include <vector>

namespace platform {
namespace {

constexpr uint32_t kA = 30;
constexpr uint32_t kB = 48;

// The times in [from, to) at which a repeat goes out, looking every millisecond.
std::vector<uint32_t> Repeats(WaylandKeyRepeat& repeat, uint32_t from, uint32_t to) {
    std::vector<uint32_t> at;
    for (uint32_t t = from; t != to; ++t) {
        if (repeat.Take(t)) at.push_back(t);
    }
    return at;
}

TEST(WaylandKeyRepeat, AHeldKeyRepeatsAfterTheDelayAtTheRate) {
    WaylandKeyRepeat repeat;
    repeat.Pressed(kA, true, 25, 600, 1000);
    EXPECT_EQ(repeat.NextDue(), 1600u);
    EXPECT_EQ(repeat.Timeout(1000), 600);
    EXPECT_EQ(Repeats(repeat, 1000, 1700), (std::vector<uint32_t>{1600, 1640, 1680}));
    // Woken a second late: one repeat, and the next a period after it.
    EXPECT_TRUE(repeat.Take(2700));
    EXPECT_FALSE(repeat.Take(2700));
    EXPECT_EQ(repeat.NextDue(), 2740u);
    EXPECT_EQ(repeat.Timeout(2700), 40);
}

TEST(WaylandKeyRepeat, KeepsTimeAcrossTheClocksWrap) {
    WaylandKeyRepeat repeat;
    repeat.Pressed(kA, true, 10, 100, 0xFFFFFFF0u);
    EXPECT_EQ(repeat.Timeout(0xFFFFFFF0u), 100);
    EXPECT_FALSE(repeat.Take(0xFFFFFFFFu));
    EXPECT_EQ(Repeats(repeat, 0xFFFFFFF0u, 300), (std::vector<uint32_t>{84, 184, 284}));
}

TEST(WaylandKeyRepeat, WhatEndsOrPreventsTheRepeat) {
    struct Case {
        const char* label;
        bool repeats;
        int rate;
        void (*after)(WaylandKeyRepeat&);
        bool stillRepeating;
    };
    const Case cases[] = {
        {"a key the keymap does not repeat", false, 25, [](WaylandKeyRepeat&) {}, false},
        {"a rate of 0", true, 0, [](WaylandKeyRepeat&) {}, false},
        {"its own release", true, 25, [](WaylandKeyRepeat& r) { r.Released(kA); }, false},
        {"another key's release", true, 25, [](WaylandKeyRepeat& r) { r.Released(kB); }, true},
        {"another key going down that does not repeat", true, 25,
         [](WaylandKeyRepeat& r) { r.Pressed(kB, false, 25, 600, 1100); }, false},
        {"the keyboard leaving", true, 25, [](WaylandKeyRepeat& r) { r.Stop(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        WaylandKeyRepeat repeat;
        repeat.Pressed(kA, c.repeats, c.rate, 600, 1000);
        c.after(repeat);
        EXPECT_EQ(repeat.NextDue().has_value(), c.stillRepeating);
        EXPECT_EQ(repeat.Timeout(1200) >= 0, c.stillRepeating);
        EXPECT_EQ(repeat.Take(5000), c.stillRepeating);
    }
}

TEST(WaylandKeyRepeat, AnotherKeyThatRepeatsTakesOverWithItsOwnDelay) {
    WaylandKeyRepeat repeat;
    repeat.Pressed(kA, true, 10, 100, 0);
    repeat.Pressed(kB, true, 10, 100, 50);
    EXPECT_FALSE(repeat.Take(120)) << "the new key's own delay";
    EXPECT_TRUE(repeat.Take(150));
    repeat.Released(kA);
    EXPECT_TRUE(repeat.Take(250)) << "letting the first key go leaves the second repeating";
    repeat.Released(kB);
    EXPECT_TRUE(Repeats(repeat, 250, 1000).empty());
}

}  // namespace
}  // namespace platform
