// Keys through an xkb keymap compiled from its names, as the compositor's would be: each key gives
// the platform's virtual key and the Latin-1 character it types under the modifiers held.
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <cstdint>

#include "platform/wayland/wayland_keyboard.h"

namespace {

using platform::WaylandKeyboard;
using platform::WaylandKey;

// xkbcommon puts the eight real modifiers first, in X's order.
constexpr uint32_t kShift = 1u << 0;
constexpr uint32_t kLock = 1u << 1;
constexpr uint32_t kControl = 1u << 2;
constexpr uint32_t kAlt = 1u << 3;
constexpr uint32_t kNumLock = 1u << 4;

constexpr WORD kVkNumpad1 = 0x61;

struct KeyCase {
    const char* layout;
    uint32_t code;  // evdev
    uint32_t held;
    uint32_t locked;
    WORD vk;
    BYTE character;
};

class KeyTranslation : public testing::TestWithParam<KeyCase> {};

TEST_P(KeyTranslation, GivesTheVirtualKeyAndTheCharacter) {
    const KeyCase& c = GetParam();
    WaylandKeyboard keyboard;
    ASSERT_TRUE(keyboard.UseNames("evdev", "pc105", c.layout, nullptr, nullptr));
    keyboard.UpdateModifiers(c.held, 0, c.locked, 0);
    WaylandKey key = keyboard.Translate(c.code);
    EXPECT_EQ(key.vk, c.vk);
    EXPECT_EQ(key.character, c.character);
    EXPECT_EQ(key.shift, (c.held & kShift) != 0);
    EXPECT_EQ(key.ctrl, (c.held & kControl) != 0);
    EXPECT_EQ(key.alt, (c.held & kAlt) != 0);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, KeyTranslation,
    testing::Values(KeyCase{"us", KEY_A, 0, 0, 'A', 'a'}, KeyCase{"us", KEY_A, kShift, 0, 'A', 'A'},
                    KeyCase{"us", KEY_A, 0, kLock, 'A', 'A'},
                    // Control gives the control character, as X spells it.
                    KeyCase{"us", KEY_A, kControl, 0, 'A', 0x01}, KeyCase{"us", KEY_X, kAlt, 0, 'X', 'x'},
                    KeyCase{"us", KEY_1, kShift, 0, '1', '!'}, KeyCase{"us", KEY_SEMICOLON, kShift, 0, VK_OEM_1, ':'},
                    KeyCase{"us", KEY_ENTER, 0, 0, VK_RETURN, '\r'}, KeyCase{"us", KEY_ESC, 0, 0, VK_ESCAPE, 0x1B},
                    KeyCase{"us", KEY_BACKSPACE, 0, 0, VK_BACK, 0x08},
                    // Delete types nothing on the platform, though xkb spells it as DEL.
                    KeyCase{"us", KEY_DELETE, 0, 0, VK_DELETE, 0}, KeyCase{"us", KEY_F1, 0, 0, VK_F1, 0},
                    KeyCase{"us", KEY_LEFTSHIFT, 0, 0, VK_SHIFT, 0},
                    // The keypad follows Num Lock.
                    KeyCase{"us", KEY_KP1, 0, kNumLock, kVkNumpad1, '1'}, KeyCase{"us", KEY_KP1, 0, 0, VK_END, 0},
                    // Another layout: the keymap decides, Latin-1 beyond ASCII included.
                    KeyCase{"de", KEY_Y, 0, 0, 'Z', 'z'}, KeyCase{"de", KEY_SEMICOLON, 0, 0, 0, 0xF6},
                    KeyCase{"fr", KEY_Q, 0, 0, 'A', 'a'}));

TEST(WaylandKeyboard, RepeatsOnlyTheKeysTheKeymapRepeats) {
    WaylandKeyboard keyboard;
    ASSERT_TRUE(keyboard.UseNames("evdev", "pc105", "us", nullptr, nullptr));
    EXPECT_TRUE(keyboard.Translate(KEY_A).repeats);
    EXPECT_FALSE(keyboard.Translate(KEY_LEFTSHIFT).repeats);
}

TEST(WaylandKeyboard, WithoutAKeymapNoKeyIsTranslated) {
    WaylandKeyboard keyboard;
    EXPECT_FALSE(keyboard.HasKeymap());
    EXPECT_EQ(keyboard.Translate(KEY_A).vk, 0);
    EXPECT_FALSE(keyboard.UseNames("evdev", "pc105", "no-such-layout", nullptr, nullptr));
    EXPECT_FALSE(keyboard.HasKeymap());
}

}  // namespace
