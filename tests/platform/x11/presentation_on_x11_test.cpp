// What the X11 backend sends of a surface's changed pixels, on a real X
// server and driven in this process: after frames of single pixels in few
// colours or many, and pixels set more than once, the server shows what
// the surface holds, pixel for pixel.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/api.h"
#include "platform/core/desktop.h"
#include "platform/core/window_manager.h"
#include "platform/graphics/surface.h"
#include "platform/x11/x11_backend.h"
// X headers last: their macros (None, Bool) would break the headers above.
#include "tests/platform/x11/x11_session.h"

namespace x11_test {
namespace {

constexpr int kWidth = 160;
constexpr int kHeight = 120;

LRESULT PlainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return message == WM_ERASEBKGND ? 0 : DefWindowProc(window, message, wParam, lParam);
}

uint32_t NextDraw(uint32_t& state) {
    state = state * 1103515245u + 12345u;
    return state >> 8;
}

class PresentationOnX11 : public ::testing::Test {
protected:
    void SetUp() override {
        if (!XvfbSession::Available()) GTEST_SKIP() << "Xvfb or xdotool is not installed";
        session_ = std::make_unique<XvfbSession>(kWidth, kHeight);
        ASSERT_TRUE(session_->Ok()) << "Xvfb did not start";
        session_->ShowPatternOnRoot();
        platform::X11Options options;
        options.display = session_->Name();
        std::string error;
        auto backend = platform::X11Backend::Open(options, error);
        ASSERT_NE(backend, nullptr) << error;
        platform::StartDesktop(std::move(backend));
        WNDCLASS wc{};
        wc.lpfnWndProc = PlainProc;
        wc.lpszClassName = "Cover";
        ASSERT_NE(RegisterClass(&wc), 0);
        window_ = CreateWindowEx(WS_EX_TOPMOST, "Cover", "", WS_POPUP | WS_VISIBLE, 0, 0, kWidth, kHeight, 0, 0, 0,
                                 nullptr);
        ASSERT_NE(window_, 0);
        ASSERT_TRUE(Pump([&] { return !session_->CoveringSaverWindows().empty(); }));
    }
    void TearDown() override { platform::ResetDesktop(); }

    // Hands the changes to the server and lets it take them in.
    template <typename Check>
    bool Pump(Check check) {
        for (int i = 0; i < 200; ++i) {
            SetTimer(window_, 7, 10, nullptr);
            MSG msg;
            if (GetMessage(&msg, 0, 0, 0)) DispatchMessage(&msg);
            KillTimer(window_, 7);
            XSync(session_->Dpy(), False);
            if (check()) return true;
        }
        return false;
    }

    int Mismatches() {
        const platform::Surface* surface = platform::SurfaceOf(window_);
        std::vector<uint32_t> shown = session_->Read(session_->Root(), kWidth, kHeight);
        if (surface == nullptr || shown.size() != static_cast<std::size_t>(kWidth) * kHeight) return -1;
        int wrong = 0;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                ColorRef c = surface->Get(x, y);
                uint32_t rgb = (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
                wrong += shown[static_cast<std::size_t>(y) * kWidth + x] != session_->PixelOf(rgb);
            }
        }
        return wrong;
    }

    std::unique_ptr<XvfbSession> session_;
    HWND window_ = 0;
};

TEST_F(PresentationOnX11, TheServerShowsEachChangedPixelInItsLastColour) {
    struct Case {
        const char* name;
        unsigned colours;  // drawn from this many
        unsigned writes;   // a frame
    } cases[] = {
        {"a trail and a few marks", 4, 600},
        {"more colours than point requests a frame", 60, 600},
        {"a few pixels set again within a frame", 3, 3000},
        {"pixels set again and again within a frame", 3, 20000},
    };
    uint32_t state = 11;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int frame = 0; frame < 5; ++frame) {
            HDC dc = GetDC(window_);
            for (unsigned i = 0; i < c.writes; ++i) {
                auto x = static_cast<int16_t>(NextDraw(state) % kWidth);
                auto y = static_cast<int16_t>(NextDraw(state) % kHeight);
                ColorRef color = RGB(NextDraw(state) % c.colours * 4, 128, 0);
                SetPixel(dc, x, y, color);
            }
            ReleaseDC(window_, dc);
            EXPECT_TRUE(Pump([] { return true; }));
            EXPECT_EQ(Mismatches(), 0) << "frame " << frame;
        }
    }
}

}  // namespace
}  // namespace x11_test
