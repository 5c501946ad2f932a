// The animation writer: a frame that does not fit, a recording longer than
// frame times can count, and a file that cannot be written each stop it
// with one line, and nothing is left on disk.
#include "host/webp_animation.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/scratch_dir.h"
#include "tests/support/webp_frames.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// Takes the animation writer from Start through Add to Finish, then decodes the written file and
// compares its timing and pixels with what went in. Every call reports through the same error
// string, so a refusal is checked by its result and by its exact text. One failed Add is expected
// to end the recording for good: later frames are refused and Finish leaves the scratch directory
// empty.
class WebpAnimationTest : public test_support::ScratchDirTest {
protected:
    WebpAnimationTest() : ScratchDirTest("webp") {}
};

TEST_F(WebpAnimationTest, RepeatedFramesLastTheirTimeAndTheFileReadsBack) {
    std::string error;
    auto animation = WebpAnimation::Start(40, 30, error);
    ASSERT_TRUE(animation) << error;
    Surface red(40, 30, RGB(200, 0, 0));
    Surface dotted = red;
    // The change is the very last pixel of a 40x30 picture, so a lossy or cut-off second frame
    // would not compare equal below.
    dotted.Set(39, 29, RGB(1, 2, 3));
    // The count repeats one picture: 3 + 1 gives four frames, yet the file holds two pictures. At
    // 100 ms a frame they end at 300 and 400.
    ASSERT_TRUE(animation->Add(red, 3, error)) << error;
    ASSERT_TRUE(animation->Add(dotted, 1, error)) << error;
    EXPECT_EQ(animation->Frames(), 4);
    std::string path = (dir_ / "a.webp").string();
    ASSERT_TRUE(animation->Finish(path, error)) << error;
    test_support::DecodedAnimation read = test_support::DecodeAnimation(path);
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_EQ(read.frameEnds, (std::vector<int>{300, 400}));
    EXPECT_TRUE(read.first.Pixels() == red.Pixels());
    EXPECT_TRUE(read.last.Pixels() == dotted.Pixels());
}

TEST_F(WebpAnimationTest, AFailureStopsTheRecordingWithOneLineAndWritesNothing) {
    struct Case {
        const char* name;
        std::function<bool(WebpAnimation&, std::string&)> fault;
        std::string error;  // the fault's own line
    };
    const Surface frame(16, 16);
    const std::vector<Case> cases = {
        {"a frame of another size", [](WebpAnimation& a, std::string& e) { return a.Add(Surface(17, 16), 1, e); },
         "a frame of 17x16 in an animation of 16x16"},
        {"more frames than times can count",
         [&](WebpAnimation& a, std::string& e) {
             // The loop has already added one frame, so the first Add here brings the total to
             // kMostFrames + 1. The && stops at the first refusal, which keeps its line in e.
             return a.Add(frame, WebpAnimation::kMostFrames, e) && a.Add(frame, 1, e);
         },
         "more than " + std::to_string(WebpAnimation::kMostFrames) + " frames"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        auto animation = WebpAnimation::Start(16, 16, error);
        ASSERT_TRUE(animation) << error;
        ASSERT_TRUE(animation->Add(frame, 1, error));
        EXPECT_FALSE(c.fault(*animation, error));
        EXPECT_EQ(error, c.error);
        // This frame has the right size and would have been accepted before the fault, so its
        // refusal comes from the earlier failure alone.
        EXPECT_FALSE(animation->Add(frame, 1, error)) << "the recording goes on after a failure";
        std::string path = (dir_ / "a.webp").string();
        EXPECT_FALSE(animation->Finish(path, error));
        EXPECT_EQ(error, path + ": the recording stopped after an earlier failure");
        EXPECT_TRUE(fs::is_empty(dir_));
    }

    std::string error;
    auto animation = WebpAnimation::Start(16, 16, error);
    ASSERT_TRUE(animation->Add(frame, 1, error));
    // The recording itself is sound here; the parent directory does not exist, so the error comes
    // from opening the file.
    std::string nowhere = (dir_ / "missing" / "a.webp").string();
    EXPECT_FALSE(animation->Finish(nowhere, error));
    EXPECT_EQ(error, nowhere + ": No such file or directory");

    EXPECT_FALSE(WebpAnimation::Start(16384, 16, error));
    EXPECT_EQ(error, "an animation of 16384x16 is outside 1 to 16383 pixels a side");
}

}  // namespace
}  // namespace platform
