// A time-lapse's encoder on a thread of its own: a frame's encoding (tens of
// milliseconds on a large screen) runs beside the run that took the frame,
// which gets its picture back as soon as the encoder has copied it.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "host/webp_animation.h"
#include "platform/graphics/surface.h"

namespace platform {

class FrameEncoder {
public:
    // The animation is the encoder's from now until Drain returns.
    explicit FrameEncoder(WebpAnimation& animation);
    // Encodes what was handed over, then stops the thread.
    ~FrameEncoder();
    FrameEncoder(const FrameEncoder&) = delete;
    FrameEncoder& operator=(const FrameEncoder&) = delete;

    // The picture to compose the next frame into, of this size. Waits while the encoder has not yet
    // copied the last frame out of it, which happens only when it is a whole frame behind.
    Surface& Picture(int width, int height);
    // Hands the picture over as the next frames frames; returns at once.
    void Hand(int frames);
    // Waits until every frame handed over is encoded: then the animation is the caller's again.
    // False with the first failure's reason; frames handed over after a failure are dropped.
    bool Drain(std::string& error);
    // Whether a frame has failed: the recording then takes no more.
    bool Failed();

private:
    void Run();

    WebpAnimation& animation_;
    Surface picture_;
    std::mutex mutex_;
    std::condition_variable changed_;
    int handed_ = 0;        // frames in the picture not yet copied out of it; 0: the picture is the caller's
    bool encoding_ = false;
    bool stopping_ = false;
    std::string failure_;   // the first failure's reason
    std::thread thread_;    // last: started once the rest is ready
};

}  // namespace platform
