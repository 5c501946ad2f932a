// --record on a real X server: the frames are what the saver shows, and a
// saver ended by SIGTERM, SIGINT or a display that goes away still leaves a
// finished file.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "host/webp_animation.h"
#include "tests/platform/x11/x11_session.h"
#include "tests/support/webp_frames.h"

namespace x11_test {
namespace {

// The server's size, the size expected of the recording and the bounds of the pixel comparison all
// come from these two.
constexpr int kWidth = 320;
constexpr int kHeight = 240;

TEST(RecordingOnX11, ASaverEndedBySignalOrByALostDisplayLeavesAFinishedRecording) {
    if (!XvfbSession::Available()) GTEST_SKIP() << "Xvfb or xdotool is not installed";
    struct Case {
        const char* name;
        std::function<void(XvfbSession&, Child&)> end;
        int status;
    };
    // A signal counts as an ordinary end with status 0, while losing the display is a failure with
    // status 1. The recording must be complete either way.
    const std::vector<Case> cases = {
        {"SIGTERM", [](XvfbSession&, Child& saver) { saver.Signal(SIGTERM); }, 0},
        {"SIGINT", [](XvfbSession&, Child& saver) { saver.Signal(SIGINT); }, 0},
        {"display lost", [](XvfbSession& session, Child&) { session.KillServer(); }, 1},
    };
    std::filesystem::path profile = MakeProfile("RecordingOnX11", "");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XvfbSession session(kWidth, kHeight);
        ASSERT_TRUE(session.Ok()) << "Xvfb did not start";
        session.ShowPatternOnRoot();
        std::filesystem::path recording = profile / "run.webp";
        // The cases share one profile, so the previous recording is removed; otherwise a run that
        // wrote nothing could pass on the old file.
        std::filesystem::remove(recording);
        Child saver({QUORLS_BINARY, "--profile-dir", profile.string(), "--record", recording.string(),
                     "--record-every", "200", "/s"},
                    session.Environment(), profile / "stderr");
        ASSERT_TRUE(session.WaitFor([&] { return !session.CoveringSaverWindows().empty() || !saver.Running(); }))
            << saver.Stderr();
        // At one frame each 200 ms, 1500 ms give 7 whole intervals. With the first and last frames
        // that makes the 9 expected below.
        usleep(1500 * 1000);
        c.end(session, saver);
        EXPECT_EQ(saver.WaitForExit(10000), c.status) << saver.Stderr();

        // The file is read after the process has ended, since it is finished during shutdown.
        test_support::DecodedAnimation animation = test_support::DecodeAnimation(recording.string());
        ASSERT_TRUE(animation.ok) << animation.error << "; " << saver.Stderr();
        EXPECT_EQ(animation.width, kWidth);
        EXPECT_EQ(animation.height, kHeight);
        // The start, a frame each 200 ms of the 1.5 s or more, and the end.
        EXPECT_GE(animation.DurationMs(), 9 * platform::WebpAnimation::kFrameMs);
        int matching = 0;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                uint32_t rgb = PatternPixel(x, y);
                // PatternPixel has red in the high byte and RGB() puts it in the low one, so the
                // channels are taken apart first: 0x102030 becomes RGB(0x10, 0x20, 0x30), which is
                // 0x302010.
                matching += animation.first.Get(x, y) == RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
            }
        }
        EXPECT_EQ(matching, kWidth * kHeight) << "the first frame is not the captured screen";
        EXPECT_FALSE(animation.last.Pixels() == animation.first.Pixels()) << "the colony ate nothing";
    }
    std::filesystem::remove_all(profile);
}

}  // namespace
}  // namespace x11_test
