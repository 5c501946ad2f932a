// Pixel access through device contexts: exact round trips, the window's
// edges, and windows stacked above hiding their area.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/api.h"
#include "platform/core/backend.h"
#include "platform/core/window_manager.h"
#include "tests/support/headless_desktop.h"

namespace {

// Reads and writes single pixels through device contexts and checks which of them a window can
// reach. Most tests make popup windows on the fixture's 64 by 48 screen, whose colour is
// 0x00336699, and treat CLR_INVALID as the sign that a pixel is outside, covered or no longer
// reachable. Some look past the context at the surface behind a window, to see whether it is
// shared with the desktop and which changes it has recorded. The last two check the reported
// screen size and the limits of the cursor.
LRESULT PlainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Refusing to erase keeps default handling from painting a background over the screen's
    // colour, which the tests expect to find in a new window.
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
    // The first four lie one step past each edge of the 64 by 48 window; the others are far out,
    // up to the limits of int16_t.
    struct Case { int16_t x, y; } outside[] = {{-1, 0}, {0, -1}, {64, 0}, {0, 48}, {644, 446}, {-32768, 32767}};
    for (auto c : outside) {
        EXPECT_EQ(GetPixel(dc, c.x, c.y), CLR_INVALID) << c.x << "," << c.y;
        EXPECT_EQ(SetPixel(dc, c.x, c.y, 0), CLR_INVALID) << c.x << "," << c.y;
    }
    // A write past an edge would land in the next or the last row: every pixel keeps its colour.
    int changed = 0;
    for (int16_t y = 0; y < 48; ++y) {
        for (int16_t x = 0; x < 64; ++x) changed += GetPixel(dc, x, y) != 0x00336699u;
    }
    EXPECT_EQ(changed, 0);
    ReleaseDC(window, dc);
}

TEST_F(Pixels, AWindowAboveHidesItsAreaUntilItGoes) {
    HWND saver = Make(0, 0, 64, 48, WS_EX_TOPMOST);
    HWND prompt = Make(10, 10, 20, 10, 0, saver);
    HDC dc = GetDC(saver);
    EXPECT_EQ(GetPixel(dc, 15, 15), CLR_INVALID);
    // The covered pixel is written as well as read. It must still have its old colour once the
    // prompt is gone, which proves that the write was dropped.
    SetPixel(dc, 15, 15, 0);
    EXPECT_EQ(GetPixel(dc, 9, 9), 0x00336699u);
    // The prompt covers columns 10 to 29 and rows 10 to 19, so (9, 9) and (30, 20) are its nearest
    // diagonal neighbours.
    EXPECT_EQ(GetPixel(dc, 30, 20), 0x00336699u);
    ReleaseDC(saver, dc);
    DestroyWindow(prompt);
    dc = GetDC(saver);
    EXPECT_EQ(GetPixel(dc, 15, 15), 0x00336699u);
    ReleaseDC(saver, dc);
}

TEST_F(Pixels, AWindowOverTheWholeScreenDrawsOnTheCapturedPictureItself) {
    platform::Surface* desktop = platform::SurfaceOf(GetDesktopWindow());
    HWND saver = Make(0, 0, 64, 48, WS_EX_TOPMOST);
    // The window matches the screen exactly and nothing lies over it, so both share one surface,
    // and drawing in the window changes the desktop's picture.
    EXPECT_EQ(platform::SurfaceOf(saver), desktop);
    // Anything over it, or smaller, or beyond the screen, composes a picture of its own.
    HWND prompt = Make(10, 10, 20, 10, 0, saver);
    HWND second = Make(0, 0, 64, 48);
    HWND beyond = Make(60, 40, 8, 8);
    for (HWND other : {prompt, second, beyond}) EXPECT_NE(platform::SurfaceOf(other), desktop);
    const platform::Surface& corner = *platform::SurfaceOf(beyond);
    // The window starts at (60, 40), so its (3, 7) is the screen's last pixel, (63, 47), while (4,
    // 0) would be column 64.
    EXPECT_EQ(corner.Get(3, 7), 0x00336699u);
    EXPECT_EQ(corner.Get(4, 0), 0u);  // off the screen
    EXPECT_EQ(corner.Get(7, 7), 0u);

    // Moved away, the window takes a copy: the desktop's picture stays where the screen is.
    HDC dc = GetDC(saver);
    SetPixel(dc, 0, 0, 0x00010203);
    ReleaseDC(saver, dc);
    MoveWindow(saver, 5, 0, 64, 48, FALSE);
    EXPECT_NE(platform::SurfaceOf(saver), desktop);
    EXPECT_EQ(desktop->Get(0, 0), 0x00010203u);
    dc = GetDC(saver);
    SetPixel(dc, 0, 0, 0x00040506);
    ReleaseDC(saver, dc);
    // This is still the colour written while the surface was shared; the later one went to the
    // window's copy only.
    EXPECT_EQ(desktop->Get(0, 0), 0x00010203u);
}

// A display may keep the desktop's picture in memory of its own and move it there between messages.
TEST_F(Pixels, OverADisplaysMemoryTheSaverDrawsThereAndFollowsItWhenItMoves) {
    std::vector<ColorRef> first(64 * 48, 0x00336699), second(64 * 48, 0);
    platform::Surface* desktop = platform::SurfaceOf(GetDesktopWindow());
    *desktop = platform::Surface::Over(first.data(), 64, 48, nullptr);
    HWND saver = Make(0, 0, 64, 48, WS_EX_TOPMOST);
    HDC dc = GetDC(saver);
    EXPECT_EQ(GetPixel(dc, 3, 3), 0x00336699u);
    SetPixel(dc, 1, 1, 0x00010203);
    EXPECT_EQ(first[64 + 1], 0x00010203u);
    // Moved with the context held: the context draws in the new memory, never again in the old.
    second = first;
    platform::MoveSurfaceStore(*desktop, second.data());
    SetPixel(dc, 2, 2, 0x00040506);
    EXPECT_EQ(second[2 * 64 + 2], 0x00040506u);
    EXPECT_EQ(first[2 * 64 + 2], 0x00336699u);
    EXPECT_EQ(GetPixel(dc, 1, 1), 0x00010203u);
    ReleaseDC(saver, dc);
    // A window moved off it takes a copy of its own: the display's memory is left alone.
    MoveWindow(saver, 5, 0, 64, 48, FALSE);
    dc = GetDC(saver);
    SetPixel(dc, 0, 0, 0x00070809);
    EXPECT_EQ(GetPixel(dc, 0, 0), 0x00070809u);
    ReleaseDC(saver, dc);
    EXPECT_EQ(second[0], 0x00336699u);
    EXPECT_EQ(first[0], 0x00336699u);
}

TEST_F(Pixels, AChildReachesOnlyWhatItsParentShows) {
    HWND parent = Make(4, 4, 40, 30);
    WNDCLASS wc{};
    wc.lpfnWndProc = PlainProc;
    wc.lpszClassName = "PlainChild";
    ASSERT_NE(RegisterClass(&wc), 0);
    // 20 x 20 at (-5, 20): its left 5 columns and its lower 10 rows lie outside the parent.
    HWND child = CreateWindowEx(0, "PlainChild", "", WS_CHILD | WS_VISIBLE, -5, 20, 20, 20, parent, 0, 0, nullptr);
    ASSERT_NE(child, 0);
    HDC dc = GetDC(child);
    // A child's point plus (-5, 20) is the parent's: (4, 0) is column -1 and (5, 10) is row 30,
    // both outside, while (20, 5) is within the parent but past the child's own width.
    struct Case { int16_t x, y; bool inside; } cases[] = {
        {5, 0, true}, {19, 9, true}, {4, 0, false}, {5, 10, false}, {0, 0, false}, {20, 5, false}, {5, -1, false}};
    for (auto c : cases) {
        EXPECT_EQ(GetPixel(dc, c.x, c.y) != CLR_INVALID, c.inside) << c.x << "," << c.y;
        SetPixel(dc, c.x, c.y, 0x00010101);
        EXPECT_EQ(GetPixel(dc, c.x, c.y), c.inside ? 0x00010101u : CLR_INVALID) << c.x << "," << c.y;
    }
    ReleaseDC(child, dc);
    dc = GetDC(parent);
    EXPECT_EQ(GetPixel(dc, 0, 20), 0x00010101u);  // the child's (5, 0)
    EXPECT_EQ(GetPixel(dc, 14, 29), 0x00010101u);  // the child's (19, 9)
    ReleaseDC(parent, dc);
}

TEST_F(Pixels, AContextReachesNothingOnceReleasedOrItsWindowIsGone) {
    HWND window = Make(0, 0, 64, 48);
    HDC dc = GetDC(window);
    ASSERT_EQ(GetPixel(dc, 1, 1), 0x00336699u);
    ReleaseDC(window, dc);
    // A released handle has to stop working even though its window still exists.
    EXPECT_EQ(GetPixel(dc, 1, 1), CLR_INVALID);
    EXPECT_EQ(SetPixel(dc, 1, 1, 0), CLR_INVALID);
    EXPECT_EQ(GetPixel(static_cast<HDC>(0x40 + 200), 1, 1), CLR_INVALID);

    dc = GetDC(window);
    EXPECT_EQ(GetPixel(dc, 1, 1), 0x00336699u);
    // The context is still held when its window goes. Drawing through it must fail from then on,
    // and the release afterwards must do no harm.
    DestroyWindow(window);
    EXPECT_EQ(GetPixel(dc, 1, 1), CLR_INVALID);
    EXPECT_EQ(SetPixel(dc, 1, 1, 0), CLR_INVALID);
    ReleaseDC(window, dc);
}

// A display that wants to hear of every changed pixel.
class TrackingBackend : public platform::HeadlessBackend {
public:
    using HeadlessBackend::HeadlessBackend;
    bool WantsChanges() const override { return true; }
};

TEST_F(Pixels, TheDisplayHearsOfEachPixelThatChangesAndOfNoOther) {
    platform::StartDesktop(std::make_unique<TrackingBackend>(platform::Surface(64, 48, 0x00336699), 0, std::nullopt,
                                                              std::vector<platform::InputEvent>{}));
    ASSERT_NE(RegisterClass([] {
                  static WNDCLASS wc{};
                  wc.lpfnWndProc = PlainProc;
                  wc.lpszClassName = "Plain";
                  return &wc;
              }()),
              0);
    HWND window = Make(0, 0, 64, 48);
    platform::Surface* surface = platform::SurfaceOf(window);
    surface->ClearChanges();
    HDC dc = GetDC(window);
    SetPixel(dc, 3, 2, 0x00336699);  // the colour it has
    EXPECT_FALSE(surface->HasChanges());
    SetPixel(dc, 3, 2, 0);
    SetPixel(dc, 3, 2, 0);
    SetPixel(dc, 63, 47, 0x01FFFFFF);  // only 24 bits are a colour
    ReleaseDC(window, dc);
    ASSERT_EQ(surface->ChangedPointCount(), 2u);
    EXPECT_EQ(surface->ChangedPoints()[0].x, 3);
    EXPECT_EQ(surface->ChangedPoints()[0].y, 2);
    EXPECT_EQ(surface->ChangedPoints()[1].x, 63);
    EXPECT_EQ(surface->ChangedPoints()[1].y, 47);
    EXPECT_EQ(surface->Get(3, 2), 0u);
    EXPECT_EQ(surface->Get(63, 47), 0x00FFFFFFu);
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
    // The cursor stops at the size less one: (70, 50) becomes (63, 47), and -3 becomes 0 while the
    // other coordinate keeps its value.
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
