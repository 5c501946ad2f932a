// The queue's order of delivery, timers on the simulated clock, and the end
// of a run when nothing can happen any more.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/api.h"
#include "platform/core/desktop.h"
#include "tests/support/headless_desktop.h"

namespace {

// Drives the message queue on a simulated clock and checks the order and time at which a window
// gets its messages. RecorderProc logs chosen messages with the clock at their arrival; the tests
// post messages, start timers or schedule keys, then pump the loop themselves or through Run.
// Destroying the window posts quit code 7, while a queue with nothing to come ends in RunEnded,
// which Run turns into a negative number. Tests that count messages first clear the shared log,
// which otherwise still holds the creation of the window.
struct Seen {
    UINT message;
    WPARAM wParam;
    DWORD time;
};

std::vector<Seen> seen;

LRESULT RecorderProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_TIMER || message == WM_USER || message == WM_USER + 1 || message == WM_KEYDOWN ||
        message == WM_CHAR || message == WM_CREATE || message == WM_DESTROY)
        seen.push_back({message, wParam, GetCurrentTime()});
    if (message == WM_DESTROY) PostQuitMessage(7);
    return DefWindowProc(window, message, wParam, lParam);
}

class MessageLoop : public testsupport::HeadlessDesktop {
protected:
    void SetUp() override {
        HeadlessDesktop::SetUp();
        seen.clear();
        WNDCLASS wc{};
        wc.lpfnWndProc = RecorderProc;
        wc.lpszClassName = "Recorder";
        ASSERT_NE(RegisterClass(&wc), 0);
        // The lower-case name must find the class registered as "Recorder", so every test here
        // relies on class lookup without case. The log was emptied before this call, not after it,
        // which keeps WM_CREATE for the first test.
        window = CreateWindowEx(0, "recorder", "", WS_POPUP | WS_VISIBLE, 0, 0, 64, 48, 0, 0, 0, nullptr);
        ASSERT_NE(window, 0);
    }
    // Runs the loop until quit or the end of the run; returns the quit code or -status.
    int Run() {
        MSG msg;
        try {
            while (GetMessage(&msg, 0, 0, 0)) {
                TranslateMessage(&msg);
                DispatchMessage(&msg);
            }
            return msg.wParam;
        } catch (const platform::RunEnded& end) {
            return -end.status;
        }
    }
    HWND window = 0;
};

TEST_F(MessageLoop, CreateArrivesBeforeCreateWindowReturns) {
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front().message, WM_CREATE);
}

TEST_F(MessageLoop, PostedMessagesComeFirstInOrderThenTimers) {
    seen.clear();
    SetTimer(window, 1, 100, nullptr);
    PostMessage(window, WM_USER, 1, 0);
    PostMessage(window, WM_USER + 1, 2, 0);
    PostMessage(window, WM_USER, 3, 0);
    MSG msg;
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(GetMessage(&msg, 0, 0, 0));
        // Paint messages may come in between; stepping i back keeps four counted messages without
        // assuming when painting happens.
        if (msg.message == WM_PAINT) { --i; DispatchMessage(&msg); continue; }
        DispatchMessage(&msg);
    }
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].wParam, 1);
    EXPECT_EQ(seen[1].wParam, 2);
    EXPECT_EQ(seen[2].wParam, 3);
    EXPECT_EQ(seen[3].message, WM_TIMER);
    EXPECT_EQ(seen[3].time, 100u);
}

TEST_F(MessageLoop, TimersDueTogetherFireInStartOrderAndOnTheirPeriods) {
    SetTimer(window, 2, 300, nullptr);
    SetTimer(window, 1, 100, nullptr);
    seen.clear();
    MSG msg;
    while (seen.size() < 5 && GetMessage(&msg, 0, 0, 0)) DispatchMessage(&msg);
    std::vector<std::pair<WPARAM, DWORD>> got;
    for (auto& s : seen) got.emplace_back(s.wParam, s.time);
    // At 300 both timers are due. Timer 2 was started first and so fires first, although timer 1
    // has the shorter period.
    std::vector<std::pair<WPARAM, DWORD>> want{{1, 100}, {1, 200}, {2, 300}, {1, 300}, {1, 400}};
    EXPECT_EQ(got, want);
}

TEST_F(MessageLoop, ALateTimerFiresOnceWithoutBacklog) {
    SetTimer(window, 1, 100, nullptr);
    // Hold the loop back: a scripted key at 1050 is the first thing the loop looks at.
    platform::InputEvent key;
    key.kind = platform::InputEvent::Kind::KeyDown;
    key.vk = 'A';
    key.time = 1050;
    Backend().Schedule(key);
    MSG msg;
    // Jump the clock past many periods without taking messages.
    platform::InputEvent ignored;
    // The clock goes to 1050 while the due times 100 to 1000 pass by. One message stands for them
    // all, and the next comes a full period after the late one, at 1150 rather than 1100.
    Backend().Wait(1050, &ignored);
    seen.clear();
    while (seen.size() < 3 && GetMessage(&msg, 0, 0, 0)) DispatchMessage(&msg);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].message, WM_TIMER);
    EXPECT_EQ(seen[0].time, 1050u);
    EXPECT_EQ(seen[1].message, WM_TIMER);
    EXPECT_EQ(seen[1].time, 1150u);
}

TEST_F(MessageLoop, KeyDownTranslatesToCharBeforeLaterPostedMessages) {
    platform::InputEvent key;
    key.kind = platform::InputEvent::Kind::KeyDown;
    key.vk = 'Q';
    key.character = 'q';
    key.time = 10;
    Backend().Schedule(key);
    seen.clear();
    MSG msg;
    while (seen.size() < 2 && GetMessage(&msg, 0, 0, 0)) {
        // WM_USER is posted before TranslateMessage makes the character, yet WM_CHAR must be taken
        // first. The loop stops at two entries, so WM_USER is not waited for.
        if (msg.message == WM_KEYDOWN) PostMessage(window, WM_USER, 9, 0);
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].message, WM_KEYDOWN);
    EXPECT_EQ(seen[1].message, WM_CHAR);
    EXPECT_EQ(seen[1].wParam, 'q');
}

TEST_F(MessageLoop, CloseDestroysAndQuitEndsTheLoopWithItsCode) {
    PostMessage(window, WM_CLOSE, 0, 0);
    // WM_CLOSE makes DefWindowProc destroy the window, WM_DESTROY posts code 7, and GetMessage
    // then returns 0 with that code in wParam.
    EXPECT_EQ(Run(), 7);
    EXPECT_FALSE(IsWindow(window));
}

// With no timer, input or quit message to come, waiting would last for ever; the run ends with
// status 124 instead, which Run negates.
TEST_F(MessageLoop, NothingLeftToHappenEndsTheRun) { EXPECT_EQ(Run(), -124); }

TEST_F(MessageLoop, RegisteredMessagesAreOnePerNameWithoutCase) {
    UINT a = RegisterWindowMessage("Screen Saver.Quorls");
    // Registered messages are numbered from 0xC000 up, clear of the system's and a window class's
    // own numbers; 0 is the failure value, given here for the empty name.
    EXPECT_GE(a, 0xC000);
    EXPECT_EQ(RegisterWindowMessage("SCREEN SAVER.quorls"), a);
    EXPECT_NE(RegisterWindowMessage("other"), a);
    EXPECT_EQ(RegisterWindowMessage(""), 0);
}

}  // namespace
