// A time-lapse of a run: a frame of the screen as it is composed for
// --snapshot at the start, one each interval of the platform clock and one
// at the end, each handed to the encoder as it is taken and encoded on the
// encoder's own thread, so the run does not wait for it.
//
// Frames are taken as the run's waits return: the screen cannot change
// while the platform waits, so every frame time that passed during a wait
// shows the screen as the wait found it. A frame due at time T thus shows
// everything handled before T, exactly so on the headless clock.
#pragma once

#include <memory>
#include <string>

#include "host/frame_encoder.h"
#include "host/webp_animation.h"
#include "platform/core/backend.h"

namespace platform {

class Recording {
public:
    Recording(std::string path, DWORD interval, std::unique_ptr<WebpAnimation> animation);
    ~Recording();

    // The run's backend, watched so that frames fall due as its clock passes them.
    std::unique_ptr<Backend> Watch(std::unique_ptr<Backend> backend);
    // The first frame; frame times count from the watched clock's time now. After StartDesktop.
    void Start();
    // The last frame and the file. False with a one-line reason when the recording failed,
    // at any time during the run; nothing more is taken after.
    bool Finish(const Surface& screenAtEnd, std::string& error);

    // Frame times that passed on the clock since the last call; the frames are taken.
    void TakeDueFrames(DWORD now);

private:
    void Take(int frames);
    // Hands a frame of the desktop's pixels to the encoder at the physical size.
    bool Add(const Surface& screen, int frames, std::string& error);

    std::string path_;
    DWORD interval_;                           // ms of the platform clock between frames
    std::unique_ptr<WebpAnimation> animation_;
    std::unique_ptr<FrameEncoder> encoder_;    // after the animation, so it stops first
    Surface screen_;                           // at a scale: the desktop's pixels a frame is enlarged from
    Backend* watched_ = nullptr;
    bool started_ = false;
    bool finished_ = false;
    DWORD nextDue_ = 0;                        // platform time of the next frame
    std::string failure_;                      // the first failure; empty while all is well
};

}  // namespace platform
