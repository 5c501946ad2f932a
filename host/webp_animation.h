// Animated WebP files of screen pictures, through libwebp's animation
// encoder: each frame is encoded as it is added, as the change from the one
// before, so no picture is kept but the last.
#pragma once

#include <memory>
#include <string>

#include "platform/graphics/surface.h"

namespace platform {

class WebpAnimation {
public:
    // Every frame is shown this long: the animation plays at 10 frames a second.
    static constexpr int kFrameMs = 100;
    // Frame times are milliseconds in an int.
    static constexpr int kMostFrames = 0x7FFFFFFF / kFrameMs;

    // Null with a one-line reason when libwebp cannot make an animation of this size.
    static std::unique_ptr<WebpAnimation> Start(int width, int height, std::string& error);
    ~WebpAnimation();
    WebpAnimation(const WebpAnimation&) = delete;
    WebpAnimation& operator=(const WebpAnimation&) = delete;

    // Encodes the picture, of the animation's size, as the next frames times frames.
    // False with a one-line reason when it cannot; the animation then takes no more.
    bool Add(const Surface& picture, int frames, std::string& error);
    // Add in two steps, for a caller that wants the picture back before the encoding is done: Copy
    // takes the picture as the next frame, Encode encodes it as frames frames. Fail as Add fails.
    bool Copy(const Surface& picture, std::string& error);
    bool Encode(int frames, std::string& error);
    int Frames() const;

    // Closes the animation and writes it; the file appears whole or not at all.
    bool Finish(const std::string& path, std::string& error);

    struct Impl;

private:
    explicit WebpAnimation(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
