// Pixel access through device contexts: exact round trips, the window's
// edges, and windows stacked above hiding their area.
#include <gtest/gtest.h>

#include "platform/api.h"
#include "tests/support/headless_desktop.h"

namespace {

LRESULT PlainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return message == WM_ERASEBKGND ? 0 : DefWindowProc(window, message, wParam, lParam);
}

class Pixels : public testsupport::HeadlessDesktop {
protected:
    void SetUp() override {
        HeadlessDesktop::SetUp();
        WNDCLASS wc{};
        wc.lpfnWndProc = PlainProc;
        wc.lpszClassName = "Plain";
        ASSERT_NE(RegisterClass(&wc), 0);
    }
    HWND Make(int x, int y, int w, int h, DWORD exStyle = 0, HWND owner = 0) {
        return CreateWindowEx(exStyle, "Plain", "", WS_POPUP | WS_VISIBLE, static_cast<int16_t>(x),
                              static_cast<int16_t>(y), static_cast<int16_t>(w), static_cast<int16_t>(h), owner, 0, 0,
                              nullptr);
    }
};

TEST_F(Pixels, ANewWindowShowsTheScreenUnderItAndKeepsEveryBit) {
    HWND window = Make(0, 0, 64, 48);
    HDC dc = GetDC(window);
    EXPECT_EQ(GetPixel(dc, 10, 10), 0x00336699u);
    for (ColorRef c : {0x00000000u, 0x00FFFFFFu, 0x00010203u, 0x00FEFDFCu}) {
        SetPixel(dc, 5, 6, c);
        EXPECT_EQ(GetPixel(dc, 5, 6), c);
    }
    ReleaseDC(window, dc);
}

TEST_F(Pixels, OutsideTheWindowIsInvalidAndPaintsNothing) {
    HWND window = Make(0, 0, 64, 48);
    HDC dc = GetDC(window);
    struct Case { int16_t x, y; } outside[] = {{-1, 0}, {0, -1}, {64, 0}, {0, 48}, {644, 446}, {-32768, 32767}};
    for (auto c : outside) {
        EXPECT_EQ(GetPixel(dc, c.x, c.y), CLR_INVALID) << c.x << "," << c.y;
        SetPixel(dc, c.x, c.y, 0);
    }
    EXPECT_EQ(GetPixel(dc, 63, 47), 0x00336699u);
    ReleaseDC(window, dc);
}

TEST_F(Pixels, AWindowAboveHidesItsAreaUntilItGoes) {
    HWND saver = Make(0, 0, 64, 48, WS_EX_TOPMOST);
    HWND prompt = Make(10, 10, 20, 10, 0, saver);
    HDC dc = GetDC(saver);
    EXPECT_EQ(GetPixel(dc, 15, 15), CLR_INVALID);
    SetPixel(dc, 15, 15, 0);
    EXPECT_EQ(GetPixel(dc, 9, 9), 0x00336699u);
    EXPECT_EQ(GetPixel(dc, 30, 20), 0x00336699u);
    ReleaseDC(saver, dc);
    DestroyWindow(prompt);
    dc = GetDC(saver);
    EXPECT_EQ(GetPixel(dc, 15, 15), 0x00336699u);
    ReleaseDC(saver, dc);
}

TEST_F(Pixels, ScreenSizeComesFromTheDisplay) {
    HDC dc = GetDC(GetDesktopWindow());
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 64);
    EXPECT_EQ(GetDeviceCaps(dc, VERTRES), 48);
    ReleaseDC(GetDesktopWindow(), dc);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 64);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 48);
    EXPECT_EQ(GetSystemMetrics(SM_PENWINDOWS), 0);
}

TEST_F(Pixels, CursorStopsAtTheScreenEdge) {
    struct Case { int16_t x, y, wantX, wantY; } cases[] = {{5, 6, 5, 6}, {-3, 2, 0, 2}, {70, 50, 63, 47}};
    for (auto c : cases) {
        SetCursorPos(c.x, c.y);
        POINT p;
        GetCursorPos(&p);
        EXPECT_EQ(p.x, c.wantX);
        EXPECT_EQ(p.y, c.wantY);
    }
}

}  // namespace
