// Several monitors: where top-level windows go, and the parts of the
// screen that no monitor shows.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/api.h"
#include "platform/core/desktop.h"
#include "platform/core/monitors.h"
#include "platform/headless/headless_backend.h"

namespace {

using platform::MonitorLayout;
using platform::Rect;

// Checks how a window that crosses from one monitor to another is put onto the primary, first as
// plain rectangle arithmetic and then through the calls that create, move and show windows. A
// layout is a list of monitor rectangles with the index of the primary. The desktop tests call
// Start with a layout of their own, which starts a 200 by 100 screen in one colour; TearDown
// resets the desktop after each of them.
TEST(Monitors, AWindowAcrossAnEdgeGoesWhollyOntoThePrimary) {
    const Rect screen{0, 0, 200, 100};
    const MonitorLayout halves{{{0, 0, 100, 100}, {100, 0, 200, 100}}, 1};
    const MonitorLayout gap{{{0, 0, 80, 100}, {120, 0, 200, 100}}, 0};
    const MonitorLayout uneven{{{0, 0, 100, 60}, {100, 0, 200, 100}}, 1};
    const MonitorLayout whole{{screen}, 0};
    struct Case {
        const char* label;
        MonitorLayout layout;
        Rect window;
        Rect placed;
    };
    // The expected places keep the window's centre at the same share of the primary as of the
    // screen. For 90 to 140 the centre is 115 of 200, or 57.5 of the primary's 100, so the left
    // edge is 100 + 57.5 - 25, cut to 132. A place outside the primary is pulled to its edge: in
    // the uneven case 100 + 15 - 20 gives 95, which becomes 100.
    const Case cases[] = {
        {"covering the screen", halves, {0, 0, 200, 100}, {0, 0, 200, 100}},
        {"on the other monitor", halves, {10, 10, 60, 40}, {10, 10, 60, 40}},
        {"centred on the screen: centred on the primary", halves, {75, 40, 125, 60}, {125, 40, 175, 60}},
        {"mostly on the primary: as far across it as across the screen", halves, {90, 10, 140, 30},
         {132, 10, 182, 30}},
        {"wider than the primary: its corner", halves, {20, 10, 170, 30}, {100, 10, 250, 30}},
        {"off the screen's outer edge: left alone", halves, {-10, 10, 20, 30}, {-10, 10, 20, 30}},
        {"into a gap no monitor shows", gap, {70, 10, 90, 30}, {22, 10, 42, 30}},
        {"below a shorter monitor: kept inside the primary", uneven, {10, 50, 50, 70}, {100, 50, 140, 70}},
        {"one monitor: partly off the screen stays", whole, {180, 90, 220, 120}, {180, 90, 220, 120}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(platform::PlaceOnMonitor(c.window, c.layout, screen), c.placed);
    }
}

LRESULT PlainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProc(window, message, wParam, lParam);
}

class MonitorDesktop : public ::testing::Test {
protected:
    void Start(MonitorLayout layout) {
        auto backend = std::make_unique<platform::HeadlessBackend>(platform::Surface(200, 100, kColour), 0,
                                                                    std::nullopt, std::vector<platform::InputEvent>{});
        // The layout goes in before StartDesktop, so the desktop begins with these monitors and
        // not with a single one.
        backend->SetMonitors(std::move(layout));
        // Taken before the move, since ownership then passes to the desktop. The plain pointer
        // lets a test change the monitors later and must not be used after TearDown.
        backend_ = backend.get();
        platform::StartDesktop(std::move(backend));
        WNDCLASS wc{};
        wc.lpfnWndProc = PlainProc;
        wc.lpszClassName = "Plain";
        ASSERT_NE(RegisterClass(&wc), 0);
    }
    void TearDown() override { platform::ResetDesktop(); }
    static RECT RectOf(HWND window) {
        RECT r;
        GetWindowRect(window, &r);
        return r;
    }

    static constexpr ColorRef kColour = 0x00336699;
    platform::HeadlessBackend* backend_ = nullptr;
};

TEST_F(MonitorDesktop, WhatNoMonitorShowsStartsBlack) {
    Start({{{0, 0, 80, 100}, {120, 0, 200, 60}}, 0});
    platform::Surface screen;
    platform::ComposeScreen(screen);
    struct Spot {
        int x, y;
        ColorRef colour;
    };
    // Right and bottom edges are exclusive: column 79 is the last one of the left monitor, and row
    // 60 is the first below the shorter right one.
    for (Spot s : {Spot{10, 90, kColour}, Spot{79, 0, kColour}, Spot{80, 0, 0}, Spot{119, 50, 0},
                   Spot{120, 59, kColour}, Spot{150, 60, 0}, Spot{199, 99, 0}}) {
        SCOPED_TRACE(testing::Message() << s.x << "," << s.y);
        EXPECT_EQ(screen.Get(s.x, s.y), s.colour);
    }
}

TEST_F(MonitorDesktop, TheModulesWindowsArePlacedWhenMadeMovedAndShown) {
    Start({{{0, 0, 100, 100}, {100, 0, 200, 100}}, 1});
    HWND made = CreateWindowEx(0, "Plain", "", WS_POPUP | WS_VISIBLE, 75, 40, 50, 20, 0, 0, 0, nullptr);
    // The centre, 100 of 200, becomes 50 of the primary's 100: 100 + 50 - 25 = 125.
    EXPECT_EQ(RectOf(made).left, 125);
    // As the prompt centres itself on the screen.
    HWND moved = CreateWindowEx(0, "Plain", "", WS_POPUP, 10, 10, 50, 20, 0, 0, 0, nullptr);
    MoveWindow(moved, 75, 40, 50, 20, FALSE);
    EXPECT_EQ(RectOf(moved).left, 125);
    // A monitor that went away while it was hidden.
    HWND shown = CreateWindowEx(0, "Plain", "", WS_POPUP, 10, 10, 50, 20, 0, 0, 0, nullptr);
    // Created hidden at 10 to 60, the window fitted the first monitor; now it crosses the edge at
    // 40. Its centre, 35 of 200, is 28 of the primary's 160, so showing it gives 40 + 28 - 25 =
    // 43.
    backend_->SetMonitors({{{0, 0, 40, 100}, {40, 0, 200, 100}}, 1});
    ShowWindow(shown, SW_SHOWNORMAL);
    EXPECT_EQ(RectOf(shown).left, 43);
    // The saver's window spans them all.
    HWND saver = CreateWindowEx(WS_EX_TOPMOST, "Plain", "", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, 0, 0, 0, nullptr);
    EXPECT_EQ(RectOf(saver).right, 200);
}

}  // namespace
