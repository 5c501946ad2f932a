// The saver on a real X server with several monitors (made with xrandr
// --setmonitor) and at the scale a high-density desktop asks for (Xft.dpi
// in the resource database): dialogs on the primary monitor, the colony over
// all of them, and every pixel of the desktop shown as a block.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

// X headers last: their macros (None, Bool) would break the headers above.
#include "tests/platform/x11/x11_session.h"

namespace x11_test {
namespace {

struct Placed {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

class ScreensOnX11 : public ::testing::Test {
protected:
    void Start(int width, int height) {
        if (!XvfbSession::Available()) GTEST_SKIP() << "Xvfb or xdotool is not installed";
        session_ = std::make_unique<XvfbSession>(width, height);
        ASSERT_TRUE(session_->Ok()) << "Xvfb did not start";
        session_->ShowPatternOnRoot();
        profile_ = MakeProfile(::testing::UnitTest::GetInstance()->current_test_info()->name(), "");
    }
    void TearDown() override {
        if (!profile_.empty()) std::filesystem::remove_all(profile_);
    }

    Child StartQuorls(const std::vector<std::string>& arguments) {
        return x11_test::StartQuorls(*session_, profile_, arguments);
    }
    void WriteProfile(const std::string& text) { std::ofstream(profile_ / "control.ini") << text; }

    Placed Where(Window window) const {
        XWindowAttributes a{};
        Window child = 0;
        Placed placed;
        XGetWindowAttributes(session_->Dpy(), window, &a);
        XTranslateCoordinates(session_->Dpy(), window, session_->Root(), 0, 0, &placed.x, &placed.y, &child);
        placed.width = a.width;
        placed.height = a.height;
        return placed;
    }
    // The configuration dialog's window, once it shows.
    Window WaitForDialog(Child& quorls) {
        EXPECT_TRUE(session_->WaitFor([&] { return !session_->ManagedQuorlsWindows().empty() || !quorls.Running(); }));
        EXPECT_TRUE(quorls.Running()) << quorls.Stderr();
        std::vector<Window> found = session_->ManagedQuorlsWindows();
        return found.empty() ? 0 : found.front();
    }

    // The saver's own window inside its guardian's cover, once it shows.
    Window WaitForSaverInCover(Child& saver) {
        EXPECT_TRUE(session_->WaitFor([&] { return session_->QuorlsWindows().size() >= 2 || !saver.Running(); }))
            << saver.Stderr();
        std::vector<Window> found = session_->QuorlsWindows();
        return found.size() >= 2 ? found[1] : 0;
    }

    // The window's pixels once the check holds of them: until its first paint a window inside the cover shows
    // the cover's picture. The check failing all along fails the test.
    template <typename Check>
    std::vector<uint32_t> ReadOnceDrawn(Window window, int width, int height, Check check) {
        std::vector<uint32_t> pixels;
        EXPECT_TRUE(session_->WaitFor([&] {
            pixels = session_->Read(window, width, height);
            return check(pixels);
        })) << "the window never showed what it should";
        return pixels;
    }

    std::unique_ptr<XvfbSession> session_;
    std::filesystem::path profile_;
};

int CountBlack(const std::vector<uint32_t>& pixels, int width, int left, int right) {
    int black = 0;
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        int x = static_cast<int>(i % static_cast<std::size_t>(width));
        black += x >= left && x < right && pixels[i] == 0;
    }
    return black;
}

// Two monitors with a strip between them that neither shows; the right one is the primary.
constexpr int kWide = 2048;
constexpr int kTall = 600;
constexpr int kLeftEnd = 900;
constexpr int kPrimaryStart = 1024;

TEST_F(ScreensOnX11, DialogsOpenOnThePrimaryMonitorAndTheColonyEatsThemAll) {
    Start(kWide, kTall);
    ASSERT_EQ(session_->RunTool({"xrandr", "--setmonitor", "left", "900/238x600/159+0+0", "screen"}), 0);
    ASSERT_EQ(session_->RunTool({"xrandr", "--setmonitor", "*right", "1024/271x600/159+1024+0", "none"}), 0);
    auto onPrimary = [](const Placed& p) {
        return p.x >= kPrimaryStart && p.y >= 0 && p.x + p.width <= kWide && p.y + p.height <= kTall;
    };

    Child configure = StartQuorls({});
    Window dialog = WaitForDialog(configure);
    ASSERT_NE(dialog, 0u);
    Placed placed = Where(dialog);
    EXPECT_TRUE(onPrimary(placed)) << "the dialog is at " << placed.x << "," << placed.y;
    configure = Child();

    WriteProfile("[Screen Saver.Quorls]\nPWProtected=1\n");
    Child saver = StartQuorls({"/s"});
    Window window = WaitForSaverInCover(saver);
    ASSERT_NE(window, 0u);
    // What no monitor shows starts black; the rest is the picture that was there.
    std::vector<uint32_t> first = ReadOnceDrawn(window, kWide, kTall, [](const std::vector<uint32_t>& pixels) {
        return CountBlack(pixels, kWide, kLeftEnd, kPrimaryStart) == (kPrimaryStart - kLeftEnd) * kTall;
    });
    EXPECT_LT(CountBlack(first, kWide, 0, kLeftEnd), kLeftEnd * kTall / 100);

    session_->Xdotool({"key", "a"});
    ASSERT_TRUE(session_->WaitFor([&] { return session_->QuorlsWindows().size() == 3; })) << "no prompt appeared";
    placed = Where(session_->QuorlsWindows()[2]);
    EXPECT_TRUE(onPrimary(placed)) << "the prompt is at " << placed.x << "," << placed.y;
    session_->Xdotool({"key", "Return"});  // no password is stored
    EXPECT_EQ(saver.WaitForExit(10000), 0) << saver.Stderr();

    // Each start seeds the colony somewhere on the whole layout: over a few starts, on both monitors.
    WriteProfile("");
    bool ateLeft = false;
    bool ateRight = false;
    for (int start = 0; start < 16 && !(ateLeft && ateRight); ++start) {
        Child plain = StartQuorls({"/s"});
        Window covering = WaitForSaverInCover(plain);
        ASSERT_NE(covering, 0u);
        session_->WaitFor(
            [&] {
                std::vector<uint32_t> now = session_->Read(covering, kWide, kTall);
                // The colony's first pixels at the corner are no seed's: seeds lie 50 pixels or more inside.
                bool left = CountBlack(now, kWide, 40, kLeftEnd) >= 20;
                bool right = CountBlack(now, kWide, kPrimaryStart, kWide) >= 20;
                ateLeft = ateLeft || left;
                ateRight = ateRight || right;
                return left || right;
            },
            5000);
        session_->Xdotool({"key", "space"});
        ASSERT_EQ(plain.WaitForExit(10000), 0) << plain.Stderr();
    }
    EXPECT_TRUE(ateLeft) << "the colony never ate on the left monitor";
    EXPECT_TRUE(ateRight) << "the colony never ate on the right monitor";
}

// Whether every 2x2 block of the pixels is one colour.
bool InBlocks(const std::vector<uint32_t>& pixels, int width, int height) {
    for (int y = 0; y + 1 < height; y += 2) {
        for (int x = 0; x + 1 < width; x += 2) {
            uint32_t block = pixels[static_cast<std::size_t>(y * width + x)];
            for (int i = 1; i < 4; ++i) {
                if (pixels[static_cast<std::size_t>((y + i / 2) * width + x + i % 2)] != block) return false;
            }
        }
    }
    return true;
}

uint32_t BlockMean(int x, int y) {
    uint32_t mean = 0;
    for (int shift : {0, 8, 16}) {
        uint32_t sum = 0;
        for (int i = 0; i < 4; ++i) sum += (PatternPixel(x + i % 2, y + i / 2) >> shift) & 0xFF;
        mean |= ((sum + 2) / 4) << shift;
    }
    return mean;
}

TEST_F(ScreensOnX11, AtTheDesktopsDoubleDensityEveryPixelIsABlockAndTheColonyStartsFromTheirMeans) {
    constexpr int kWidth = 1280;
    constexpr int kHeight = 960;
    Start(kWidth, kHeight);
    std::ofstream(profile_ / "resources") << "Xft.dpi: 192\n";
    ASSERT_EQ(session_->RunTool({"xrdb", "-merge", (profile_ / "resources").string()}), 0);

    Child configure = StartQuorls({});
    Window dialog = WaitForDialog(configure);
    ASSERT_NE(dialog, 0u);
    Placed placed = Where(dialog);
    EXPECT_EQ(placed.x % 2, 0);
    EXPECT_EQ(placed.y % 2, 0);
    EXPECT_EQ(placed.width % 2, 0);
    EXPECT_EQ(placed.height % 2, 0);
    // Mapped a moment before it is painted, on a slow build the dialog is read again until drawn.
    ReadOnceDrawn(dialog, placed.width, placed.height, [&](const std::vector<uint32_t>& pixels) {
        return InBlocks(pixels, placed.width, placed.height);
    });
    configure = Child();

    session_->Xdotool({"mousemove", "640", "480"});
    Child saver = StartQuorls({"/s"});
    Window window = WaitForSaverInCover(saver);
    ASSERT_NE(window, 0u);
    std::vector<uint32_t> first = ReadOnceDrawn(window, kWidth, kHeight, [](const std::vector<uint32_t>& pixels) {
        return InBlocks(pixels, kWidth, kHeight);
    });
    int averaged = 0;
    for (int y = 0; y < kHeight; y += 2) {
        for (int x = 0; x < kWidth; x += 2) {
            averaged += first[static_cast<std::size_t>(y * kWidth + x)] == BlockMean(x, y);
        }
    }
    EXPECT_GT(averaged, kWidth * kHeight / 4 * 99 / 100);

    // The pointer counts in blocks too: 6 of the server's pixels are 3 of the desktop's, not enough to end it.
    session_->Xdotool({"mousemove_relative", "--", "2", "0"});  // the first move only sets the reference
    usleep(500 * 1000);
    session_->Xdotool({"mousemove_relative", "--", "6", "0"});
    EXPECT_FALSE(saver.WaitForExit(1500).has_value()) << "a move of 3 blocks ended the saver";
    session_->Xdotool({"mousemove_relative", "--", "2", "0"});
    EXPECT_EQ(saver.WaitForExit(10000), 0) << saver.Stderr();
}

}  // namespace
}  // namespace x11_test
