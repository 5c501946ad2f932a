// The recording of a run: the watch on the backend's waits and the frames.
#include "host/recording.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "host/forwarding_backend.h"
#include "platform/core/desktop.h"
#include "platform/graphics/block_scale.h"

namespace platform {
namespace {

// After each wait of the run's backend, the frames that fell due.
class WatchedBackend : public ForwardingBackend {
public:
    WatchedBackend(std::unique_ptr<Backend> inner, Recording& recording)
        : ForwardingBackend(std::move(inner)), recording_(recording) {}

    WaitResult Wait(std::optional<DWORD> deadline, InputEvent* event) override {
        WaitResult result = Inner().Wait(deadline, event);
        recording_.TakeDueFrames(Inner().Now());
        return result;
    }

private:
    Recording& recording_;
};

}  // namespace

// An interval of 0 becomes 1, since TakeDueFrames divides by it. The encoder is built from the
// member animation_, because the parameter has been moved from by then; this relies on animation_
// being declared before encoder_. The animation must not be null.
Recording::Recording(std::string path, DWORD interval, std::unique_ptr<WebpAnimation> animation)
    : path_(std::move(path)),
      interval_(std::max<DWORD>(interval, 1)),
      animation_(std::move(animation)),
      encoder_(std::make_unique<FrameEncoder>(*animation_)) {}

Recording::~Recording() = default;

// The caller owns the returned backend, while watched_ is a plain pointer to it that Start, Take
// and Add use, so the backend must stay alive until Finish has returned.
std::unique_ptr<Backend> Recording::Watch(std::unique_ptr<Backend> backend) {
    auto watched = std::make_unique<WatchedBackend>(std::move(backend), *this);
    watched_ = watched.get();
    return watched;
}

// Needs Watch first, as watched_ is null until then. Until started_ is set, waits take no frames.
void Recording::Start() {
    nextDue_ = watched_->Now() + interval_;
    started_ = true;
    Take(1);
}

void Recording::TakeDueFrames(DWORD now) {
    if (!started_ || finished_) return;
    // Times are read around now, within half the clock's range, as the timers read them.
    int32_t behind = static_cast<int32_t>(now - nextDue_);
    // A frame due exactly now is left for a later call, once the clock has moved past it.
    if (behind <= 0) return;
    // Rounds up to count each due time already passed. With an interval of 100, nextDue_ 1000 and
    // now 1250, behind is 250 and (250 + 99) / 100 gives 3 frames, for 1000, 1100 and 1200;
    // nextDue_ becomes 1300.
    int64_t frames = (static_cast<int64_t>(behind) + interval_ - 1) / interval_;
    nextDue_ += static_cast<DWORD>(frames * interval_);
    // One picture stands for all the frames. The cap keeps the count within an int yet one above
    // kMostFrames, a count that WebpAnimation::Encode refuses instead of recording a shortened
    // time.
    Take(static_cast<int>(std::min<int64_t>(frames, WebpAnimation::kMostFrames + int64_t{1})));
}

void Recording::Take(int frames) {
    if (encoder_->Failed()) return;
    int scale = watched_->Scale();
    int width = watched_->ScreenWidth();
    int height = watched_->ScreenHeight();
    // The picture has the physical size, so a 640x480 desktop at scale 2 fills 1280x960.
    Surface& picture = encoder_->Picture(width * scale, height * scale);
    if (scale <= 1) {
        ComposeArea(picture.Bounds(), picture);
    } else {
        // The buffer is kept between frames and made anew only when the desktop's size differs.
        if (screen_.Width() != width || screen_.Height() != height) {
            screen_ = Surface::Unset(width, height);  // each frame composes all of it
            screen_.TrackChanges(false);
        }
        ComposeArea(screen_.Bounds(), screen_);
        // Frames show the physical screen, each pixel a block.
        picture = EnlargeBlocks(screen_, scale);
    }
    encoder_->Hand(frames);
}

// Goes straight to the animation on the calling thread, unlike Take, so Finish calls it only after
// draining the encoder.
bool Recording::Add(const Surface& screen, int frames, std::string& error) {
    int scale = watched_->Scale();
    if (scale <= 1) return animation_->Add(screen, frames, error);
    return animation_->Add(EnlargeBlocks(screen, scale), frames, error);
}

bool Recording::Finish(const Surface& screenAtEnd, std::string& error) {
    if (finished_) return true;
    // Set before the last steps, so TakeDueFrames takes nothing from here on.
    finished_ = true;
    std::string cause;
    // Each step runs only while failure_ is empty, so the first cause is the one reported.
    // Draining comes first because the earlier frames must precede the closing one.
    if (failure_.empty() && !encoder_->Drain(cause)) failure_ = path_ + ": " + cause;
    if (failure_.empty() && !Add(screenAtEnd, 1, cause)) failure_ = path_ + ": " + cause;
    // WebpAnimation::Finish already puts the path in its message, so none is added here.
    if (failure_.empty() && !animation_->Finish(path_, cause)) failure_ = cause;
    error = failure_;
    return failure_.empty();
}

}  // namespace platform
