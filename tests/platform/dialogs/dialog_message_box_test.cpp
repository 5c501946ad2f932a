// Message boxes: the keys that answer them, their owner while they are up,
// their filter code, their layout on the screen and their icon.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dialogs/controls.h"
#include "tests/platform/dialogs/dialog_test_fixture.h"

namespace dialogtest {
namespace {

// Runs message boxes against scripted keys and checks the answer, while a message filter hook
// copies what it sees of the box into the shared variable seen. Show does not return until the box
// is answered or the script runs out, so keys are scheduled before it and seen is read after it.
// Tests that loop over cases call Restart first in each round, which gives a new desktop, an empty
// snapshot and a newly set hook.
struct BoxSeen {
    int16_t code = -1;          // the filter code of the box's loop
    HWND box = 0;
    RECT rect{};
    bool ownerEnabled = true;
    HWND owner = 0;
    HICON icon = 0;             // the icon the box shows, 0 for none
};

BoxSeen seen;
HWND boxOwner = 0;

// Looks at the box while its loop runs, from the first message the hook is shown.
LRESULT WatchBox(int16_t code, WPARAM, MSG* message) {
    // Once seen.box is set the snapshot is final, so later messages cannot overwrite it with a
    // later state.
    if (code < 0 || seen.box != 0 || message->hwnd == 0) return 0;
    platform::Window* top = platform::TopLevelOf(message->hwnd);
    // A message for the owner can arrive first; without this test the owner itself would be
    // recorded as the box.
    if (top == nullptr || top->handle == boxOwner) return 0;
    seen.code = code;
    seen.box = top->handle;
    GetWindowRect(seen.box, &seen.rect);
    // An unowned box counts as having an enabled owner, so the flag means something only when
    // boxOwner is set.
    seen.ownerEnabled = boxOwner == 0 || IsWindowEnabled(boxOwner);
    seen.owner = GetParent(seen.box);
    for (HWND child : top->children) {
        if (platform::IsClass(child, platform::kStaticClass) && SendMessage(child, STM_GETICON, 0, 0) != 0)
            seen.icon = static_cast<HICON>(SendMessage(child, STM_GETICON, 0, 0));
    }
    // Zero tells the box's loop to handle the message as usual, so the scripted keys still reach
    // it.
    return 0;
}

std::string Words(int count) {
    std::string words;
    for (int i = 0; i < count; ++i) words += "word ";
    return words;
}

class MessageBoxTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        // These globals outlive a test; a box left in seen would make WatchBox ignore every later
        // one.
        seen = {};
        boxOwner = 0;
        SetWindowsHook(WH_MSGFILTER, WatchBox);
    }
    void Restart() {
        // Tears down only the base part, then runs this class's SetUp. That also clears boxOwner,
        // so an owner has to be created after a Restart.
        DialogTest::TearDown();
        SetUp();
    }
    int16_t Show(LPCSTR text, UINT type, HWND owner = 0) {
        try {
            return MessageBox(owner, text, "Caption", type);
        } catch (const platform::RunEnded&) {
            // kStuck equals no button id, so a box that was never answered fails the comparison
            // instead of ending the test with an exception.
            return kStuck;
        }
    }
};

TEST_F(MessageBoxTest, KeysAnswerTheBox) {
    struct Case {
        const char* label;
        UINT type;
        // Held as a function because the keys must be scheduled after Restart has set up the
        // desktop they are played on.
        std::function<void()> keys;
        int16_t answer;
    };
    const std::vector<Case> cases = {
        {"OK: Enter", MB_OK, [&] { Enter(); }, IDOK},
        {"OK: Escape", MB_OK, [&] { Escape(); }, IDOK},
        {"OK: Space", MB_OK | MB_ICONHAND, [&] { Space(); }, IDOK},
        {"OK/Cancel: Enter", MB_OKCANCEL, [&] { Enter(); }, IDOK},
        {"OK/Cancel: Escape", MB_OKCANCEL, [&] { Escape(); }, IDCANCEL},
        {"OK/Cancel: Tab and Space", MB_OKCANCEL, [&] { Tab(); Space(); }, IDCANCEL},
        {"OK/Cancel: Tab and Enter", MB_OKCANCEL | MB_ICONEXCLAMATION, [&] { Tab(); Enter(); }, IDCANCEL},
        {"OK: Alt+F4", MB_OK, [&] { Key(VK_F4, 0, {false, false, true}); }, IDOK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Restart();
        c.keys();
        EXPECT_EQ(Show("Something happened.", c.type), c.answer);
        EXPECT_EQ(seen.code, MSGF_MESSAGEBOX);
        // No window may be left once the box has answered.
        EXPECT_EQ(platform::Windows().zOrder.size(), 0u);
    }
}

TEST_F(MessageBoxTest, TheOwnerIsDisabledWhileTheBoxIsUpAndActiveAgainAfter) {
    WNDCLASS ownerClass{};
    ownerClass.lpfnWndProc = DefWindowProc;
    ownerClass.lpszClassName = "BoxOwner";
    ASSERT_NE(RegisterClass(&ownerClass), 0);
    // boxOwner is set before Show, since WatchBox compares against it to tell the two windows
    // apart.
    boxOwner = CreateWindowEx(0, "BoxOwner", "", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, 0, 0, instance, nullptr);
    Enter();
    EXPECT_EQ(Show("Owned.", MB_OK, boxOwner), IDOK);
    // Sampled by the hook while the box was up; the checks on IsWindowEnabled and GetActiveWindow
    // below look at the state afterwards.
    EXPECT_FALSE(seen.ownerEnabled);
    EXPECT_EQ(seen.owner, boxOwner);
    EXPECT_TRUE(IsWindowEnabled(boxOwner));
    EXPECT_EQ(GetActiveWindow(), boxOwner);
}

TEST_F(MessageBoxTest, TheBoxIsCentredAndGrowsWithLinesAndWrapping) {
    struct Case {
        const char* label;
        std::string text;
    };
    const Case cases[] = {
        {"one line", "One line."},
        {"line feeds", "One line.\n\nAnd another."},
        {"a long line", Words(60)},
    };
    std::vector<RECT> rects;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Restart();
        Enter();
        EXPECT_EQ(Show(c.text.c_str(), MB_OK), IDOK);
        RECT r = seen.rect;
        // The screen is 640 by 480, so the centre is (320, 240). One pixel is allowed for halving
        // odd sums: edges 219 and 420 give 639 / 2 = 319.
        EXPECT_LE(std::abs((r.left + r.right) / 2 - 320), 1);
        EXPECT_LE(std::abs((r.top + r.bottom) / 2 - 240), 1);
        EXPECT_LT(r.right - r.left, 640);
        rects.push_back(r);
    }
    auto height = [](const RECT& r) { return r.bottom - r.top; };
    EXPECT_GT(height(rects[1]), height(rects[0]));
    // Sixty words make 300 characters without a line feed, so any extra height comes from
    // wrapping.
    EXPECT_GT(height(rects[2]), height(rects[0]));
}

TEST_F(MessageBoxTest, OnSeveralMonitorsTheBoxIsCentredOnThePrimary) {
    // The 1 picks the second rectangle as primary. Its centre is ((320 + 640) / 2, 200 / 2) =
    // (480, 100), well away from the centre of the whole desktop.
    Backend().SetMonitors({{{0, 0, 320, 480}, {320, 0, 640, 200}}, 1});
    Enter();
    EXPECT_EQ(Show("One line.", MB_OK), IDOK);
    RECT r = seen.rect;
    EXPECT_LE(std::abs((r.left + r.right) / 2 - 480), 1);
    EXPECT_LE(std::abs((r.top + r.bottom) / 2 - 100), 1);
    EXPECT_GE(r.left, 320);
    EXPECT_LE(r.right, 640);
}

TEST_F(MessageBoxTest, TheIconFollowsTheType) {
    struct Case {
        UINT type;
        WORD icon;
    };
    for (Case c : {Case{MB_OK, 0}, Case{MB_ICONHAND, IDI_HAND}, Case{MB_ICONEXCLAMATION, IDI_EXCLAMATION},
                   Case{MB_ICONQUESTION, IDI_QUESTION}, Case{MB_ICONASTERISK, IDI_ASTERISK}}) {
        SCOPED_TRACE(c.type);
        Restart();
        Enter();
        EXPECT_EQ(Show("Look.", c.type), IDOK);
        // The handle is compared directly with the IDI_ number, and 0 stands for a box without an
        // icon.
        EXPECT_EQ(seen.icon, c.icon);
    }
}

}  // namespace
}  // namespace dialogtest
