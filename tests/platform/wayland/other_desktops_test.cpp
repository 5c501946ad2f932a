// Where the saver's picture comes from: --capture forcing screencopy or the
// built-in picture, the desktop portal's screenshot (forced with --capture
// portal on sway, whose portal copies by screencopy), the built-in picture
// where the compositor lets no client copy its outputs, on mutter and KWin with
// a protected saver refused there, and cage, which shows the saver's cover no
// new frame, so the saver says so and fails rather than run unseen.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/png_file.h"
#include "tests/platform/wayland/wayland_session.h"
#include "tests/support/stored_password.h"

namespace wayland_test {
namespace {

constexpr uint32_t kDesktop = 0x12AB34;
constexpr uint32_t kShowsThrough = 0xFF00FF;

int Lines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

std::string ProtectedProfile() {
    return "[Screen Saver.Quorls]\nPWProtected=1\n[ScreenSaver]\nPassword=" + testsupport::StoredPassword("Quorl") + "\n";
}

TEST(OtherDesktops, ThePortalsScreenshotIsThePictureTheColonyEats) {
    WaylandSession session(Compositor::Sway, 640, 480);
    if (!session.Unavailable().empty()) GTEST_SKIP() << session.Unavailable();
    ASSERT_TRUE(session.Ok()) << "sway did not start: " << session.Log();
    std::string portal = session.StartPortal();
    if (!portal.empty()) GTEST_SKIP() << portal;
    DesktopWindow desktop(session, kDesktop, "desktop", kShowsThrough);
    ASSERT_TRUE(desktop.WaitShown(640, 480)) << desktop.Report();

    std::filesystem::path profile = session.MakeProfile("portal", "");
    Child saver = session.Quorls({"--capture", "portal", "--profile-dir", profile.string(), "/s"});
    std::optional<platform::Surface> picture;
    ASSERT_TRUE(session.WaitFor([&] {
        picture = session.Grab("HEADLESS-1");
        return !saver.Running() || (picture && CountDark(*picture) > 0);
    }, 20000));
    ASSERT_TRUE(saver.Running()) << saver.Stderr();
    ASSERT_TRUE(desktop.Repaint());
    picture = session.Grab("HEADLESS-1");
    ASSERT_TRUE(picture);
    // The desktop as the portal took it, not the built-in picture nor the window now behind the cover.
    EXPECT_GT(CountColour(*picture, kDesktop), 640 * 480 / 2);
    EXPECT_EQ(CountColour(*picture, kShowsThrough), 0);
    // The screen itself: nothing to say.
    EXPECT_EQ(saver.Stderr(), "");
    ASSERT_TRUE(session.Pointer({"move", "1", "1", "move", "30", "30"}));
    EXPECT_EQ(saver.WaitForExit(10000), 0) << saver.Stderr();
}

TEST(OtherDesktops, CaptureForcesTheScreencopyOrTheBuiltInPicture) {
    WaylandSession session(Compositor::Sway, 640, 480);
    if (!session.Unavailable().empty()) GTEST_SKIP() << session.Unavailable();
    ASSERT_TRUE(session.Ok()) << "sway did not start: " << session.Log();
    DesktopWindow desktop(session, kDesktop, "desktop", kDesktop);
    ASSERT_TRUE(desktop.WaitShown(640, 480)) << desktop.Report();
    struct Case {
        const char* capture;
        bool desktopShown;
        int lines;
    };
    const Case cases[] = {{"wlr", true, 0}, {"none", false, 1}};
    std::filesystem::path profile = session.MakeProfile("capture", "");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.capture);
        Child saver = session.Quorls({"--capture", c.capture, "--profile-dir", profile.string(), "/s"}, c.capture);
        std::optional<platform::Surface> picture;
        ASSERT_TRUE(session.WaitFor([&] {
            picture = session.Grab("HEADLESS-1");
            return !saver.Running() || (picture && CountDark(*picture) > 0);
        }, 20000));
        ASSERT_TRUE(saver.Running()) << saver.Stderr();
        EXPECT_EQ(CountColour(*picture, kDesktop) > 640 * 480 / 2, c.desktopShown);
        EXPECT_EQ(Lines(saver.Stderr()), c.lines) << saver.Stderr();
        ASSERT_TRUE(session.Pointer({"move", "1", "1", "move", "30", "30"}));
        EXPECT_EQ(saver.WaitForExit(10000), 0) << saver.Stderr();
    }
}

class OnADesktopWithoutScreencopy : public ::testing::TestWithParam<Compositor> {};

TEST_P(OnADesktopWithoutScreencopy, TheUnprotectedSaverEatsTheBuiltInPictureAndTheProtectedOneRefuses) {
    WaylandSession session(GetParam(), 640, 480);
    if (!session.Unavailable().empty()) GTEST_SKIP() << session.Unavailable();
    if (!session.Ok()) GTEST_SKIP() << CompositorName(GetParam()) << " cannot start here: " << session.Log();

    // No portal answers on the session's bus: the built-in picture, said in one line, and never a black one.
    std::filesystem::path open = session.MakeProfile("open", "");
    std::filesystem::path snapshot = session.Home() / "end.png";
    Child saver = session.Quorls({"--profile-dir", open.string(), "--snapshot", snapshot.string(), "/s"}, "open");
    // Past the time a compositor has to show the cover, it runs on; ended, the module writes the screen it had.
    EXPECT_FALSE(saver.WaitForExit(6000).has_value()) << saver.Stderr();
    saver.Signal(SIGTERM);
    EXPECT_EQ(saver.WaitForExit(10000), 0) << saver.Stderr();
    EXPECT_EQ(Lines(saver.Stderr()), 1) << saver.Stderr();
    EXPECT_NE(saver.Stderr().find("the built-in picture"), std::string::npos) << saver.Stderr();
    platform::Surface end;
    std::string error;
    ASSERT_TRUE(platform::ReadPng(snapshot.string(), end, error)) << error;
    EXPECT_EQ(end.Width(), 640);
    EXPECT_LT(CountDark(end), 640 * 480 / 4);

    // No lock protocol: a protected saver cannot hold the session and refuses.
    std::filesystem::path guarded = session.MakeProfile("guarded", ProtectedProfile());
    Child refused = session.Quorls({"--profile-dir", guarded.string(), "/s"}, "guarded");
    EXPECT_EQ(refused.WaitForExit(20000), 1) << refused.Stderr();
    EXPECT_EQ(Lines(refused.Stderr()), 1) << refused.Stderr();
    EXPECT_NE(refused.Stderr().find("offers no lock"), std::string::npos) << refused.Stderr();
}

INSTANTIATE_TEST_SUITE_P(OtherDesktops, OnADesktopWithoutScreencopy, ::testing::Values(Compositor::Mutter, Compositor::Kwin),
                         [](const ::testing::TestParamInfo<Compositor>& info) {
                             return info.param == Compositor::Mutter ? "Mutter" : "Kwin";
                         });

TEST(OtherDesktops, UnderCageWhichShowsNoNewFrameTheSaverSaysSoAndFails) {
    WaylandSession session(Compositor::Cage, 640, 480);
    if (!session.Unavailable().empty()) GTEST_SKIP() << session.Unavailable();
    if (!session.Ok()) GTEST_SKIP() << "cage cannot start here: " << session.Log();
    std::filesystem::path profile = session.MakeProfile("cage", "");
    Child saver = session.Quorls({"--profile-dir", profile.string(), "/s"});
    EXPECT_EQ(saver.WaitForExit(15000), 1) << saver.Stderr();
    EXPECT_EQ(Lines(saver.Stderr()), 1) << saver.Stderr();
    EXPECT_NE(saver.Stderr().find("not the saver's cover"), std::string::npos) << saver.Stderr();
}

}  // namespace
}  // namespace wayland_test
