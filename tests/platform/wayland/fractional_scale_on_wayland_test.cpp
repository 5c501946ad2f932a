// An output at scale 1.5 on Debian 13's sway, which offers wp_fractional_scale_v1: the saver covers it
// whole, starts from its picture and draws in blocks of two physical pixels; the password prompt
// lies on it and takes the keys; the configuration is drawn in the output's own pixels, sharp, and
// takes the keys too.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tests/platform/wayland/wayland_session.h"
#include "tests/support/stored_password.h"

namespace wayland_test {
namespace {

constexpr uint32_t kDesktop = 0x12AB34;
constexpr uint32_t kShowsThrough = 0xFF00FF;

class AtScaleOneAndAHalf : public ::testing::Test {
protected:
    void SetUp() override {
        // 960x720 pixels at 1.5: a layout of 640x480.
        session_ = std::make_unique<WaylandSession>(Compositor::SwayTrixie, 960, 720);
        if (!session_->Unavailable().empty()) GTEST_SKIP() << session_->Unavailable();
        ASSERT_TRUE(session_->Ok()) << "trixie's sway did not start: " << session_->Log();
        ASSERT_TRUE(session_->Swaymsg({"output", "HEADLESS-1", "scale", "1.5"}));
    }
    std::unique_ptr<WaylandSession> session_;
};

TEST_F(AtScaleOneAndAHalf, TheSaverCoversTheOutputInBlocksAndThePromptTakesTheKeys) {
    WaylandSession& session = *session_;
    DesktopWindow desktop(session, kDesktop, "desktop", kShowsThrough);
    ASSERT_TRUE(desktop.WaitShown(640, 480)) << desktop.Report();
    std::filesystem::path profile = session.MakeProfile(
        "fractional", "[Screen Saver.Quorls]\nPWProtected=1\n[ScreenSaver]\nPassword=" +
                          testsupport::StoredPassword("Quorl") + "\n");
    Child saver = session.Quorls({"--profile-dir", profile.string(), "/s"});
    std::optional<platform::Surface> picture;
    bool eating = session.WaitFor([&] {
        picture = session.Grab("HEADLESS-1");
        return !saver.Running() || (picture && CountDark(*picture) > 0);
    }, 20000);
    ASSERT_TRUE(eating && saver.Running()) << saver.Stderr();
    ASSERT_TRUE(desktop.Repaint());
    picture = session.Grab("HEADLESS-1");
    ASSERT_TRUE(picture);
    ASSERT_EQ(picture->Width(), 960);
    ASSERT_EQ(picture->Height(), 720);
    EXPECT_EQ(CountColour(*picture, kShowsThrough), 0) << "the desktop shows through";
    EXPECT_GT(CountColour(*picture, kDesktop), 960 * 720 / 2) << "the saver does not start on the desktop";
    std::optional<platform::Point> broken = BrokenBlock(*picture, picture->Bounds(), 2);
    EXPECT_FALSE(broken) << "not a 2x2 block at " << broken->x << "," << broken->y;

    ASSERT_TRUE(session.PressKey("a"));
    platform::Rect prompt;
    EXPECT_TRUE(session.WaitFor([&] {
        picture = session.Grab("HEADLESS-1");
        prompt = picture ? ActiveCaption(*picture) : platform::Rect{};
        return !prompt.Empty();
    }, 8000)) << "no password prompt showed: " << saver.Stderr();
    EXPECT_GE(prompt.left, 0);
    EXPECT_LE(prompt.right, 960);
    ASSERT_TRUE(session.Type("Quorl"));
    ASSERT_TRUE(session.PressKey("Return"));
    EXPECT_EQ(saver.WaitForExit(10000), 0) << saver.Stderr();
}

// A buffer of the rounded scale would be smoothed to the output's density by the compositor: a buffer of the
// output's own pixels keeps the period's few colours, each pixel sharp.
TEST_F(AtScaleOneAndAHalf, TheConfigurationIsDrawnInTheOutputsOwnPixelsAndTakesTheKeys) {
    WaylandSession& session = *session_;
    std::filesystem::path profile = session.MakeProfile("configure", "[Screen Saver.Quorls]\nMaxQuorls=512\n");
    Child configure = session.Quorls({"--profile-dir", profile.string(), "/c"}, "configure", {"WAYLAND_DEBUG=client"});
    platform::Rect caption;
    std::optional<platform::Surface> picture;
    std::set<ColorRef> colours;
    // The first frame may come before the compositor has told the preferred scale.
    bool sharp = session.WaitFor([&] {
        picture = session.Grab("HEADLESS-1");
        caption = picture ? ActiveCaption(*picture) : platform::Rect{};
        if (caption.Empty()) return !configure.Running();
        colours.clear();
        platform::Rect dialog = platform::Rect{caption.left, caption.top, caption.right, caption.top + 300}.Intersect(
            picture->Bounds());
        for (int y = dialog.top; y < dialog.bottom; ++y) {
            for (int x = dialog.left; x < dialog.right; ++x) colours.insert(picture->Get(x, y));
        }
        return colours.size() <= 16;
    }, 8000);
    ASSERT_TRUE(configure.Running()) << configure.Stderr().substr(0, 3000);
    EXPECT_FALSE(caption.Empty()) << "no dialog showed";
    EXPECT_TRUE(sharp) << colours.size() << " colours: the compositor smoothed the dialog";
    ASSERT_TRUE(session.PressKey("Escape"));
    EXPECT_EQ(configure.WaitForExit(10000), 1) << "Escape did not cancel it";
    std::string log = configure.Stderr();
    EXPECT_NE(log.find("preferred_scale(180)"), std::string::npos) << "the compositor told no scale of 1.5";
    EXPECT_NE(log.find("set_destination("), std::string::npos) << "no viewport";
}

}  // namespace
}  // namespace wayland_test
