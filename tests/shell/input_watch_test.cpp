// The saver window's input watch: reference capture, the movement
// threshold, keys and buttons, the click nudge, refused system commands and
// the close attempt with and without protection.
#include <algorithm>

#include "platform/core/failure_injection.h"
#include "tests/support/module_fixture.h"

namespace {

constexpr int16_t Width = 100;
constexpr int16_t Height = 80;

class InputWatchTest : public module_test::ModuleFixture {
protected:
    void SetUp() override {
        ModuleFixture::SetUp();
        StartDesktop(Width, Height, RGB(40, 40, 40));
        window_ = CreateCanvas(Width, Height, DefaultSaverProc);
        ASSERT_NE(window_, 0);
        Shared.MainWindow = window_;
    }

    // Calls the procedure directly, with lParam always 0. A mouse message therefore carries no
    // position, and the watch has to work from the cursor itself.
    LRESULT Send(UINT message, WPARAM wParam = 0) { return DefaultSaverProc(window_, message, wParam, 0); }

    LRESULT MoveTo(int16_t x, int16_t y) {
        // The cursor must be moved before the message is sent, since that is where the new
        // position is found.
        SetCursorPos(x, y);
        return Send(WM_MOUSEMOVE);
    }

    int ClosesPosted() {
        // Draining removes the other posted messages too, so each call counts the closes since the
        // previous drain.
        std::vector<MSG> posted = DrainPosted();
        return static_cast<int>(std::count_if(posted.begin(), posted.end(), [this](const MSG& m) {
            return m.hwnd == window_ && m.message == WM_CLOSE;
        }));
    }

    // Protection on, and a prompt that cannot be prepared: every attempt fails.
    void ProtectWithFailingPrompt() {
        WriteSetting("PWProtected", "1");
        // The prompt fails before any dialog appears, so an attempt ends with a refusal and the
        // test has no password to type.
        platform::FailNext(platform::Operation::MakeProcInstance);
    }

    HWND window_ = 0;
};

TEST_F(InputWatchTest, FirstMoveOnlyCapturesTheReference) {
    MoveTo(10, 70);
    EXPECT_TRUE(InputWatch.MouseReferenceSet);
    EXPECT_EQ(InputWatch.MouseReference.x, 10);
    EXPECT_EQ(InputWatch.MouseReference.y, 70);
    EXPECT_EQ(ClosesPosted(), 0);
}

TEST_F(InputWatchTest, MovementBeyondThreePixelsCloses) {
    struct Case {
        int16_t dx, dy;
        bool closes;
    };
    // The distance is the sum of both offsets, and it must exceed 3. So (2,1) and (3,0) give 3 and
    // stay, while (2,2) gives 4 and closes, although neither offset alone is beyond the limit.
    const Case cases[] = {{2, 1, false}, {1, 2, false}, {3, 0, false}, {-3, 0, false}, {2, 2, true},
                          {4, 0, true},  {0, -4, true}, {-2, -2, true}, {0, 0, false}};
    for (const Case& c : cases) {
        // Clears both the reference and CloseCheckActive. A case that closes leaves the latter
        // set, and the next case's moves would then be ignored.
        InputWatch = {};
        MoveTo(50, 40);
        MoveTo(static_cast<int16_t>(50 + c.dx), static_cast<int16_t>(40 + c.dy));
        EXPECT_EQ(ClosesPosted(), c.closes ? 1 : 0) << c.dx << "," << c.dy;
        EXPECT_EQ(InputWatch.CloseCheckActive != 0, c.closes) << c.dx << "," << c.dy;
    }
}

// Each step is only 2 pixels, within the limit, but 54 lies 4 away from the reference at 50. Slow
// drift therefore adds up and closes.
TEST_F(InputWatchTest, SmallMovesAreMeasuredFromTheReferenceNotTheLastPosition) {
    MoveTo(50, 40);
    MoveTo(52, 40);
    MoveTo(54, 40);
    EXPECT_EQ(ClosesPosted(), 1);
}

TEST_F(InputWatchTest, KeysAndButtonsCloseWithoutAReference) {
    const UINT closing[] = {WM_KEYDOWN, WM_SYSKEYDOWN, WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};
    for (UINT message : closing) {
        // Needed for each message: the first one that closes leaves an attempt active, and later
        // input would be answered with 0 and post nothing.
        InputWatch = {};
        Send(message);
        EXPECT_EQ(ClosesPosted(), 1) << message;
        EXPECT_FALSE(InputWatch.MouseReferenceSet) << message;
    }
    const UINT ignored[] = {WM_KEYUP, WM_SYSKEYUP, WM_CHAR, WM_LBUTTONUP, WM_RBUTTONUP, WM_MBUTTONUP, WM_TIMER};
    for (UINT message : ignored) {
        InputWatch = {};
        Send(message);
        EXPECT_EQ(ClosesPosted(), 0) << message;
    }
}

TEST_F(InputWatchTest, DeactivationCountsAsMovement) {
    Send(WM_ACTIVATE, 1);
    EXPECT_FALSE(InputWatch.MouseReferenceSet);
    SetCursorPos(20, 20);
    // A wParam of 0 means deactivation and goes through the same check as a mouse move: the first
    // one only captures (20,20). The later one finds the cursor at (22,22), a distance of 4, and
    // closes.
    Send(WM_ACTIVATE, 0);
    EXPECT_TRUE(InputWatch.MouseReferenceSet);
    EXPECT_EQ(ClosesPosted(), 0);
    SetCursorPos(22, 22);
    Send(WM_ACTIVATEAPP, 0);
    EXPECT_EQ(ClosesPosted(), 1);
}

TEST_F(InputWatchTest, InputDuringAnAttemptIsAnsweredWithZero) {
    // The posted close stays in the queue undelivered, so the attempt remains active for the rest
    // of the test.
    Send(WM_KEYDOWN);
    ASSERT_TRUE(InputWatch.CloseCheckActive);
    EXPECT_EQ(Send(WM_KEYDOWN), 0);
    EXPECT_EQ(Send(WM_LBUTTONDOWN), 0);
    MoveTo(1, 1);
    // From (1,1) this is far beyond the threshold, so only the active attempt keeps it from
    // posting a second close.
    MoveTo(90, 70);
    EXPECT_EQ(ClosesPosted(), 1) << "one close for the whole burst of input";
}

TEST_F(InputWatchTest, FailedMouseAttemptRecapturesTheReference) {
    MoveTo(50, 40);
    ProtectWithFailingPrompt();
    MoveTo(60, 40);  // the attempt fails: the saver keeps running
    EXPECT_EQ(ClosesPosted(), 0);
    EXPECT_FALSE(InputWatch.CloseCheckActive);
    // Dropping the reference keeps the next small move from being measured against the old
    // position and starting another attempt at once.
    EXPECT_FALSE(InputWatch.MouseReferenceSet);

    WriteSetting("PWProtected", "0");  // read again at every attempt
    // This is 20 pixels from the old reference at (50,40), yet it posts nothing. From the new one
    // at (70,40), the move to (72,41) gives 3 and stays, and (72,42) gives 4 and closes.
    MoveTo(70, 40);                    // only captures the new reference
    EXPECT_EQ(ClosesPosted(), 0);
    MoveTo(72, 41);
    EXPECT_EQ(ClosesPosted(), 0);
    MoveTo(72, 42);
    EXPECT_EQ(ClosesPosted(), 1);
}

TEST_F(InputWatchTest, FailedKeyAttemptKeepsTheReference) {
    MoveTo(50, 40);
    ProtectWithFailingPrompt();
    Send(WM_KEYDOWN);
    EXPECT_FALSE(InputWatch.CloseCheckActive);
    // Unlike a failed mouse attempt, a refused key leaves the reference at (50,40), so later moves
    // are still measured from there.
    EXPECT_TRUE(InputWatch.MouseReferenceSet);
    EXPECT_EQ(ClosesPosted(), 0);
}

TEST_F(InputWatchTest, ProtectionDecidesTheVerdict) {
    // Without protection the verdict is 1, and no prompt is needed. With it, a prompt that cannot
    // be shown counts as a refusal, not as leave to close.
    EXPECT_EQ(VerifyPasswordBeforeClose(window_), 1);
    ProtectWithFailingPrompt();
    EXPECT_EQ(VerifyPasswordBeforeClose(window_), 0);
}

TEST_F(InputWatchTest, ButtonNudgesTheCursorAwayFromTheEdge) {
    struct Case {
        int16_t x, y;
        int16_t finalX, finalY;
    };
    // In these rows y ends one lower, as from 40 to 39. Normally x ends one higher, but at the
    // right edge it stays at 99, or goes back to 98 when y is at the bottom edge as well.
    const Case cases[] = {
        {50, 40, 51, 39},
        {Width - 1, Height - 1, Width - 2, Height - 2},  // both coordinates stopped at the edge
        {Width - 1, 10, Width - 1, 9},                   // only x stopped
        {10, Height - 1, 11, Height - 2},                // only y stopped
    };
    for (const Case& c : cases) {
        // An attempt left active by the previous press would have this one answered with 0 as
        // input during an attempt.
        InputWatch = {};
        SetCursorPos(c.x, c.y);
        Send(WM_LBUTTONDOWN);
        POINT now;
        GetCursorPos(&now);
        EXPECT_EQ(now.x, c.finalX) << c.x << "," << c.y;
        EXPECT_EQ(now.y, c.finalY) << c.x << "," << c.y;
    }
}

TEST_F(InputWatchTest, ScreenSaveAndCloseCommandsAreIgnored) {
    EXPECT_EQ(Send(WM_SYSCOMMAND, SC_SCREENSAVE), 0);
    EXPECT_EQ(Send(WM_SYSCOMMAND, SC_CLOSE), 0);
    EXPECT_EQ(ClosesPosted(), 0);
    EXPECT_TRUE(IsWindow(window_));
}

// Answering 0 to a deactivating WM_NCACTIVATE refuses the change. Once a close check is active the
// answer is non-zero, so the activation can move on to another window.
TEST_F(InputWatchTest, StaysActiveUnlessClosing) {
    EXPECT_EQ(Send(WM_NCACTIVATE, 0), 0);
    EXPECT_NE(Send(WM_NCACTIVATE, 1), 0);
    InputWatch.CloseCheckActive = TRUE;
    EXPECT_NE(Send(WM_NCACTIVATE, 0), 0);
}

TEST_F(InputWatchTest, CursorIsHiddenOverTheSaver) {
    // Checked first, so that the hidden cursor below is shown to come from WM_SETCURSOR.
    ASSERT_TRUE(backend_->CursorVisible());
    Send(WM_SETCURSOR);
    EXPECT_FALSE(backend_->CursorVisible());
}

TEST_F(InputWatchTest, DestructionEndsTheMessageLoop) {
    Send(WM_DESTROY);
    MSG message;
    // GetMessage returns false only for WM_QUIT, which is what ends a message loop; its wParam is
    // the exit code, here 0.
    EXPECT_FALSE(GetMessage(&message, 0, 0, 0));
    EXPECT_EQ(message.message, UINT{WM_QUIT});
    EXPECT_EQ(message.wParam, 0);
}

}  // namespace
