// The encoder thread of a recording: frames handed over while the caller
// composes the next ones into the same picture come out exactly as frames
// added one by one, and a failure on the thread reaches the caller.
#include "host/frame_encoder.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/run_quorls.h"
#include "tests/support/scratch_dir.h"

namespace platform {
namespace {

using e2e::Slurp;

// Frame i: a colour of its own with a line that moves, so no two frames are alike.
void Compose(Surface& picture, int i) {
    picture.Fill(picture.Bounds(), RGB(10 * i, 255 - 10 * i, 7 * i));
    picture.Fill({0, i, picture.Width(), i + 1}, RGB(255, 255, 255));
}

class FrameEncoderTest : public test_support::ScratchDirTest {
protected:
    FrameEncoderTest() : ScratchDirTest("frame-encoder") {}
};

TEST_F(FrameEncoderTest, FramesHandedOverMakeTheFileThatAddingThemMakes) {
    constexpr int kWidth = 96, kHeight = 40, kFrames = 30;
    std::string error;
    auto direct = WebpAnimation::Start(kWidth, kHeight, error);
    ASSERT_TRUE(direct) << error;
    Surface picture(kWidth, kHeight);
    for (int i = 0; i < kFrames; ++i) {
        Compose(picture, i);
        ASSERT_TRUE(direct->Add(picture, 1 + i % 3, error)) << error;
    }
    ASSERT_TRUE(direct->Finish((dir_ / "direct.webp").string(), error)) << error;

    auto animation = WebpAnimation::Start(kWidth, kHeight, error);
    ASSERT_TRUE(animation) << error;
    {
        FrameEncoder encoder(*animation);
        for (int i = 0; i < kFrames; ++i) {
            Compose(encoder.Picture(kWidth, kHeight), i);
            encoder.Hand(1 + i % 3);
        }
        ASSERT_TRUE(encoder.Drain(error)) << error;
    }
    EXPECT_EQ(animation->Frames(), direct->Frames());
    ASSERT_TRUE(animation->Finish((dir_ / "handed.webp").string(), error)) << error;
    EXPECT_TRUE(Slurp(dir_ / "handed.webp") == Slurp(dir_ / "direct.webp")) << "the thread changed the frames";
}

TEST_F(FrameEncoderTest, AFailureOnTheThreadReachesTheCallerAndLaterFramesAreDropped) {
    std::string error;
    auto animation = WebpAnimation::Start(16, 16, error);
    ASSERT_TRUE(animation) << error;
    FrameEncoder encoder(*animation);
    encoder.Picture(16, 16).Fill({0, 0, 16, 16}, 0);
    encoder.Hand(WebpAnimation::kMostFrames);
    encoder.Picture(16, 16);
    encoder.Hand(1);
    EXPECT_FALSE(encoder.Drain(error));
    EXPECT_EQ(error, "more than " + std::to_string(WebpAnimation::kMostFrames) + " frames");
    EXPECT_TRUE(encoder.Failed());
    encoder.Picture(16, 16);
    encoder.Hand(1);
    EXPECT_FALSE(encoder.Drain(error));
    EXPECT_EQ(animation->Frames(), WebpAnimation::kMostFrames);
}

}  // namespace
}  // namespace platform
