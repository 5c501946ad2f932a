// Headless runs at a scale: the desktop drawn in blocks of physical
// pixels, the colony starting from the block average of the picture, and the
// bad values refused.
#include <string>
#include <vector>

#include "host/png_file.h"
#include "tests/e2e/run_quorls.h"
#include "tests/support/webp_frames.h"

namespace e2e {
namespace {

using platform::Surface;

class ScaleRun : public QuorlsRun {
protected:
    std::string WritePicture(const std::string& name, const Surface& picture) const {
        std::string error;
        EXPECT_TRUE(platform::WritePng(In(name), picture, error)) << error;
        return In(name);
    }
};

TEST_F(ScaleRun, TheColonyStartsFromTheBlockAverageAndADialogIsDrawnInBlocks) {
    // Neighbours differ in every channel, so a block's mean is not any one of its pixels.
    Surface physical(640, 480);
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            physical.Set(x, y, RGB((x * 37 + y * 11) & 0xFF, (x * 5 + y * 73) & 0xFF, (x * y + x) & 0xFF));
        }
    }
    std::string dir = WriteProfile("profile", "");
    RunResult start = Run(dir, {"--headless", "--screen", WritePicture("noise.png", physical), "--scale", "2",
                                "--run-for", "0", "--snapshot", Out("start.png"), "/s"});
    ASSERT_EQ(start.status, 124) << start.err;
    Surface shown = ReadSnapshot(Out("start.png"));
    ASSERT_EQ(shown.Width(), 640);
    ASSERT_EQ(shown.Height(), 480);
    // Each block shows one colour: its mean, where no quorl has been placed yet.
    int averaged = 0;
    for (int by = 0; by < 480; by += 2) {
        for (int bx = 0; bx < 640; bx += 2) {
            auto mean = [&](int shift) {
                int sum = 0;
                for (int i = 0; i < 4; ++i) sum += (physical.Get(bx + i % 2, by + i / 2) >> shift) & 0xFF;
                return (sum + 2) / 4;
            };
            ColorRef block = shown.Get(bx, by);
            for (int i = 1; i < 4; ++i) ASSERT_EQ(shown.Get(bx + i % 2, by + i / 2), block) << bx << "," << by;
            averaged += block == RGB(mean(0), mean(8), mean(16));
        }
    }
    EXPECT_GT(averaged, 320 * 240 * 99 / 100);

    // On one colour the desktop is the same at both scales, so the dialog must be too, block for pixel.
    std::string wide = WritePicture("wide.png", Surface(1280, 960, RGB(0, 128, 128)));
    std::string plain = WritePicture("plain.png", Surface(640, 480, RGB(0, 128, 128)));
    RunResult twice = Run(dir, {"--headless", "--screen", wide, "--scale", "2", "--run-for", "100", "--snapshot",
                                Out("twice.png"), "--record", Out("twice.webp")});
    RunResult once = Run(dir, {"--headless", "--screen", plain, "--run-for", "100", "--snapshot", Out("once.png")});
    ASSERT_EQ(twice.status, 124) << twice.err;
    ASSERT_EQ(once.status, 124) << once.err;
    Surface big = ReadSnapshot(Out("twice.png"));
    Surface small = ReadSnapshot(Out("once.png"));
    ASSERT_EQ(big.Width(), 1280);
    ASSERT_EQ(big.Height(), 960);
    ASSERT_NE(small.Get(320, 240), RGB(0, 128, 128)) << "the dialog is not up";
    for (int y = 0; y < 960; ++y) {
        for (int x = 0; x < 1280; ++x) ASSERT_EQ(big.Get(x, y), small.Get(x / 2, y / 2)) << x << "," << y;
    }
    // The recording shows the physical screen too.
    test_support::DecodedAnimation recorded = test_support::DecodeAnimation(Out("twice.webp"));
    ASSERT_TRUE(recorded.ok) << recorded.error;
    EXPECT_EQ(recorded.last.Pixels(), big.Pixels());
}

TEST_F(ScaleRun, BadScalesAreRefusedWithOneLine) {
    std::string dir = WriteProfile("profile", "");
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    const std::vector<Case> cases = {
        {{"--headless", "--scale", "5", "/s"}, "quorls: --scale: \"5\" is not a scale from 1 to 4 or auto\n"},
        {{"--headless", "--scale=", "/s"}, "quorls: --scale: \"\" is not a scale from 1 to 4 or auto\n"},
        {{"--headless", "--screen-size", "60x20", "--scale", "2", "/s"},
         "quorls: --scale 2 leaves a screen of 30x10, smaller than 16x16\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        std::vector<std::string> args = c.args;
        args.insert(args.end() - 1, {"--snapshot", Out("never.png")});
        RunResult result = Run(dir, args);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.err, c.error);
        EXPECT_EQ(result.out, "");
        EXPECT_FALSE(fs::exists(Out("never.png")));
    }
}

}  // namespace
}  // namespace e2e
