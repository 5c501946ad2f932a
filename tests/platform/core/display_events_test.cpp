// Events a windowing display sends about the platform's own windows: its
// close control, moves the display made itself (a window manager), and the
// keyboard it gives to one of them or to another program.
#include <gtest/gtest.h>

#include <vector>

#include "platform/api.h"
#include "platform/core/desktop.h"
#include "tests/support/headless_desktop.h"

namespace {

// Checks how the desktop answers events that a display reports about the program's own windows.
// Each test builds an event, hands it to the headless backend and pumps the message loop until the
// run ends, then looks at what the window procedure logged or at the state of the windows. The log
// is a global shared by every window of the class, so SetUp empties it before each test.
struct Seen {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

std::vector<Seen> seen;

LRESULT WatcherProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_SYSCOMMAND || message == WM_LBUTTONDOWN) seen.push_back({message, wParam, lParam});
    // WM_SYSCOMMAND stops here: passed on to DefWindowProc, SC_CLOSE would close the window, and
    // the IsWindow check after a close request could not hold.
    if (message == WM_SYSCOMMAND) return 0;
    return DefWindowProc(window, message, wParam, lParam);
}

class DisplayEvents : public testsupport::HeadlessDesktop {
protected:
    void SetUp() override {
        StartScreen(200, 150, 0);
        seen.clear();
        WNDCLASS wc{};
        wc.lpfnWndProc = WatcherProc;
        wc.lpszClassName = "Watcher";
        ASSERT_NE(RegisterClass(&wc), 0);
        window = CreateWindowEx(0, "Watcher", "", WS_POPUP | WS_VISIBLE, 10, 10, 40, 30, 0, 0, 0, nullptr);
        ASSERT_NE(window, 0);
    }
    void Deliver(platform::InputEvent event) {
        event.time = 5;
        // No code here posts a quit message, so the loop ends through RunEnded once nothing more
        // can happen; the empty handler makes that the normal way out.
        Backend().Schedule(event);
        MSG msg;
        try {
            while (GetMessage(&msg, 0, 0, 0)) DispatchMessage(&msg);
        } catch (const platform::RunEnded&) {
        }
    }
    platform::InputEvent Event(platform::InputEvent::Kind kind, int16_t x = 0, int16_t y = 0) {
        platform::InputEvent event;
        event.kind = kind;
        event.window = window;
        event.x = x;
        event.y = y;
        return event;
    }
    HWND window = 0;
};

TEST_F(DisplayEvents, TheCloseControlAsksTheWindowLikeItsSystemMenu) {
    Deliver(Event(platform::InputEvent::Kind::CloseRequest));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].message, WM_SYSCOMMAND);
    EXPECT_EQ(seen[0].wParam, SC_CLOSE);
    EXPECT_TRUE(IsWindow(window)) << "the window procedure decides";

    seen.clear();
    EnableWindow(window, FALSE);
    Deliver(Event(platform::InputEvent::Kind::CloseRequest));
    EXPECT_TRUE(seen.empty()) << "a disabled window (the owner of a modal dialog) is not asked";
}

TEST_F(DisplayEvents, AMoveByTheDisplayMovesThePlatformsRecordOnly) {
    Deliver(Event(platform::InputEvent::Kind::WindowMoved, 100, 60));
    RECT rect{};
    GetWindowRect(window, &rect);
    EXPECT_EQ(rect.left, 100);
    EXPECT_EQ(rect.top, 60);
    EXPECT_EQ(rect.right, 140);
    EXPECT_EQ(rect.bottom, 90);

    // Clicks find it at its new place, in its own coordinates.
    platform::InputEvent click = Event(platform::InputEvent::Kind::ButtonDown, 105, 62);
    // With no window named, the desktop has to find the target from the position: (105, 62) less
    // the new origin (100, 60) gives (5, 2).
    click.window = 0;
    Deliver(click);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].message, WM_LBUTTONDOWN);
    EXPECT_EQ(seen[0].lParam, MAKELONG(5, 2));
}

TEST_F(DisplayEvents, TheActivationFollowsTheKeyboardTheDisplayGives) {
    HWND other = CreateWindowEx(0, "Watcher", "", WS_POPUP | WS_VISIBLE, 60, 10, 40, 30, 0, 0, 0, nullptr);
    HWND modal = CreateWindowEx(0, "Watcher", "", WS_POPUP | WS_VISIBLE, 70, 20, 20, 20, other, 0, 0, nullptr);
    // A modal dialog disables its owner while it is up; the fourth step below depends on this
    // state.
    EnableWindow(other, FALSE);
    struct Step {
        const char* label;
        HWND focused;  // what the display gave the keyboard to
        HWND active;   // the platform's active window after it
    };
    const Step steps[] = {
        {"one of ours", window, window},
        {"another program's", 0, 0},
        {"ours again", window, window},
        {"the disabled owner of a modal dialog: the dialog", other, modal},
        {"the dialog itself", modal, modal},
    };
    // The steps build on each other: the active window that one leaves is the start of the next,
    // so "ours again" shows a return from having none.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.label);
        platform::InputEvent focused = Event(platform::InputEvent::Kind::Focused);
        focused.window = step.focused;
        Deliver(focused);
        EXPECT_EQ(GetActiveWindow(), step.active);
    }
}

}  // namespace
