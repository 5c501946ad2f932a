// Key repeat as the client keeps it: after the delay, then at the rate, only for a key that repeats,
// ended by its own release or by another key, and never a burst after a late wake-up.
#include "platform/wayland/wayland_key_repeat.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

InputEvent KeyDown(WORD vk, BYTE character) {
    InputEvent key;
    key.kind = InputEvent::Kind::KeyDown;
    key.vk = vk;
    key.character = character;
    return key;
}

TEST(WaylandKeyRepeat, AHeldKeyRepeatsAfterTheDelayAtTheRate) {
    WaylandKeyRepeat repeat;
    repeat.Pressed(KeyDown('A', 'a'), true, 25, 600, 1000);
    EXPECT_EQ(repeat.NextDue(), 1600u);
    EXPECT_FALSE(repeat.Take(1599));
    std::optional<InputEvent> first = repeat.Take(1600);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->vk, 'A');
    EXPECT_EQ(first->character, 'a');
    EXPECT_EQ(first->time, 1600u);
    EXPECT_EQ(repeat.NextDue(), 1640u);
    // Woken a second late: one repeat, and the next a period after it.
    EXPECT_TRUE(repeat.Take(2700));
    EXPECT_FALSE(repeat.Take(2700));
    EXPECT_EQ(repeat.NextDue(), 2740u);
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
        {"its own release", true, 25, [](WaylandKeyRepeat& r) { r.Released('A'); }, false},
        {"another key's release", true, 25, [](WaylandKeyRepeat& r) { r.Released(VK_SHIFT); }, true},
        {"another key going down",  true, 25,
         [](WaylandKeyRepeat& r) { r.Pressed(KeyDown(VK_SHIFT, 0), false, 25, 600, 1100); }, false},
        {"the keyboard leaving", true, 25, [](WaylandKeyRepeat& r) { r.Stop(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        WaylandKeyRepeat repeat;
        repeat.Pressed(KeyDown('A', 'a'), c.repeats, c.rate, 600, 1000);
        c.after(repeat);
        EXPECT_EQ(repeat.NextDue().has_value(), c.stillRepeating);
        EXPECT_EQ(repeat.Take(5000).has_value(), c.stillRepeating);
    }
}

}  // namespace
}  // namespace platform
