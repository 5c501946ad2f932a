// The filter hook chain, and the single-byte text helpers.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/api.h"
#include "platform/core/hooks.h"
#include "tests/support/headless_desktop.h"

namespace {

// Installs two message filters and checks which of them sees a message and which stops it, then
// checks upper-casing and caseless comparison of single-byte strings. The hooks log their number
// in a shared vector and pass a message on through the handle that SetWindowsHook returned for
// them, so that handle has to be stored before the first message is filtered.
std::vector<int> calls;
HHOOK firstPrevious = 0;
HHOOK secondPrevious = 0;

LRESULT FirstHook(int16_t code, WPARAM wParam, MSG* message) {
    calls.push_back(1);
    return DefHookProc(code, wParam, message, &firstPrevious);
}

LRESULT SecondHook(int16_t code, WPARAM wParam, MSG* message) {
    calls.push_back(2);
    // Returning 1 without DefHookProc ends the chain: the older hook never gets the key, and
    // CallMessageFilter reports the message as taken.
    if (message->message == WM_KEYDOWN) return 1;
    return DefHookProc(code, wParam, message, &secondPrevious);
}

using Hooks = testsupport::HeadlessDesktop;

TEST_F(Hooks, TheNewestHookSeesFirstAndPassesOn) {
    calls.clear();
    firstPrevious = SetWindowsHook(WH_MSGFILTER, FirstHook);
    secondPrevious = SetWindowsHook(WH_MSGFILTER, SecondHook);
    MSG other{0, WM_CHAR, 'a', 0, 0, {0, 0}};
    EXPECT_FALSE(platform::CallMessageFilter(&other, MSGF_DIALOGBOX));
    EXPECT_EQ(calls, (std::vector<int>{2, 1}));
    calls.clear();
    MSG key{0, WM_KEYDOWN, VK_F1, 0, 0, {0, 0}};
    EXPECT_TRUE(platform::CallMessageFilter(&key, MSGF_DIALOGBOX));
    EXPECT_EQ(calls, (std::vector<int>{2}));
    calls.clear();
    EXPECT_TRUE(UnhookWindowsHook(WH_MSGFILTER, SecondHook));
    // With the second hook gone, the same key reaches the first one, and no hook claims it.
    EXPECT_FALSE(platform::CallMessageFilter(&key, MSGF_DIALOGBOX));
    EXPECT_EQ(calls, (std::vector<int>{1}));
    EXPECT_TRUE(UnhookWindowsHook(WH_MSGFILTER, FirstHook));
    EXPECT_FALSE(UnhookWindowsHook(WH_MSGFILTER, FirstHook));
}

TEST(Text, UpperCasingMovesOnlyLettersAndTheAccentedRange) {
    // Letters drop by 0x20, as 0xE0 to 0xC0. 0xF7 lies inside the accented range and 0xFF just
    // past it, yet both stay; '[' and '{' are the characters right after Z and z.
    struct Case { unsigned char in, out; } cases[] = {
        {'a', 'A'}, {'z', 'Z'}, {'A', 'A'}, {'0', '0'}, {'[', '['}, {0xE0, 0xC0}, {0xFE, 0xDE},
        {0xF7, 0xF7}, {0xFF, 0xFF}, {0xDF, 0xDF}, {0x9A, 0x9A}, {'{', '{'},
    };
    for (auto c : cases) {
        char text[2] = {static_cast<char>(c.in), 0};
        AnsiUpper(text);
        EXPECT_EQ(static_cast<unsigned char>(text[0]), c.out) << int(c.in);
    }
}

TEST(Text, CompareIgnoresCaseWithTheSameFolding) {
    EXPECT_EQ(lstrcmpi("Secret", "sECRET"), 0);
    EXPECT_EQ(lstrcmpi("\xE9t\xE9", "\xC9T\xC9"), 0);
    // 0xF7 less 0x20 is 0xD7, so folding the whole range without the exception would make these
    // two equal.
    EXPECT_NE(lstrcmpi("\xF7", "\xD7"), 0);
    EXPECT_LT(lstrcmpi("abc", "abd"), 0);
    EXPECT_GT(lstrcmpi("abcd", "abc"), 0);
    EXPECT_EQ(lstrcmpi("", ""), 0);
    EXPECT_EQ(lstrlen("Quorls"), 6);
    EXPECT_EQ(lstrlen(""), 0);
}

}  // namespace
