// The configuration dialog on a display with and without a window manager:
// with one, the X window is the dialog's client area and the manager frames
// it; without one, the X window is the whole dialog, frame and caption drawn
// by the platform, pixel for pixel what a headless run shows.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/png_file.h"
#include "platform/graphics/surface.h"
// X headers last: their macros (None, Bool) would break the headers above.
#include "tests/platform/x11/x11_session.h"

namespace x11_test {
namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

struct Shown {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    int matching = 0;  // pixels equal to the headless run's at the same place on the screen
};

// The configuration dialog shown headless on a screen of the same size, as a picture of the whole screen.
platform::Surface HeadlessDialog(const std::filesystem::path& profile) {
    std::string snapshot = (profile / "headless.png").string();
    pid_t child = fork();
    if (child == 0) {
        execl(QUORLS_BINARY, QUORLS_BINARY, "--headless", "--profile-dir", profile.c_str(), "--screen-size", "640x480",
              "--snapshot", snapshot.c_str(), "/c", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    platform::Surface picture;
    std::string error;
    EXPECT_TRUE(platform::ReadPng(snapshot, picture, error)) << error;
    return picture;
}

Shown DialogOnX11(bool withWindowManager, const platform::Surface& headless) {
    XvfbSession session(kWidth, kHeight);
    EXPECT_TRUE(session.Ok()) << "Xvfb did not start";
    if (!session.Ok()) return {};
    if (withWindowManager) session.PretendWindowManager();
    std::filesystem::path profile = MakeProfile(withWindowManager ? "frame-wm" : "frame-bare", "");
    Child run({QUORLS_BINARY, "--profile-dir", profile.string(), "/c"}, session.Environment(), profile / "stderr");
    Shown shown;
    bool up = session.WaitFor([&] {
        if (session.ManagedQuorlsWindows().empty()) return !run.Running();
        Window dialog = session.ManagedQuorlsWindows().front();
        XWindowAttributes attributes{};
        Window child = 0;
        XGetWindowAttributes(session.Dpy(), dialog, &attributes);
        XTranslateCoordinates(session.Dpy(), dialog, session.Root(), 0, 0, &shown.x, &shown.y, &child);
        shown.width = attributes.width;
        shown.height = attributes.height;
        std::vector<uint32_t> pixels = session.Read(dialog, shown.width, shown.height);
        shown.matching = 0;
        for (int y = 0; y < shown.height; ++y) {
            for (int x = 0; x < shown.width; ++x) {
                ColorRef c = headless.Get(shown.x + x, shown.y + y);
                uint32_t rgb = ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
                shown.matching += pixels[static_cast<std::size_t>(y) * shown.width + x] == rgb;
            }
        }
        return shown.matching == shown.width * shown.height;
    });
    EXPECT_TRUE(up && run.Running()) << shown.matching << " of " << shown.width * shown.height
                                     << " pixels as headless; " << run.Stderr();
    run.Signal(SIGTERM);
    // As the man page has it: a signal ends a run on the display with status 0, and stores nothing.
    EXPECT_EQ(run.WaitForExit(10000), std::optional<int>(0));
    EXPECT_EQ(std::filesystem::file_size(profile / "control.ini"), 0u);
    std::filesystem::remove_all(profile);
    return shown;
}

TEST(DialogFrameOnX11, WithoutAWindowManagerTheDialogDrawsItsOwnFrameAndCaption) {
    if (!XvfbSession::Available()) GTEST_SKIP() << "Xvfb or xdotool is not installed";
    std::filesystem::path profile = MakeProfile("frame-headless", "");
    platform::Surface headless = HeadlessDialog(profile);
    ASSERT_EQ(headless.Width(), kWidth);

    Shown framed = DialogOnX11(true, headless);
    Shown bare = DialogOnX11(false, headless);
    // The caption and frame are the difference: a band above, borders around.
    EXPECT_GT(bare.height - framed.height, 10);
    EXPECT_GT(bare.width, framed.width);
    EXPECT_LT(bare.x, framed.x);
    EXPECT_LT(bare.y + 10, framed.y);
    std::filesystem::remove_all(profile);
}

}  // namespace
}  // namespace x11_test
