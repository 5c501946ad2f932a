// The encoder thread of a recording and its hand-over of pictures.
#include "host/frame_encoder.h"

#include <signal.h>

namespace platform {

// Passes one picture buffer back and forth between the recording's thread and a worker thread.
// Picture waits for handed_ to reach 0 and lends the buffer, Hand sets handed_, and Run copies the
// pixels, clears handed_, then encodes while the next frame is composed. All waits share one
// condition variable, so each tests its own predicate.
FrameEncoder::FrameEncoder(WebpAnimation& animation) : animation_(animation) {
    // Signals stay with the run's own thread, whose wait they are meant to end.
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    thread_ = std::thread([this] { Run(); });
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

FrameEncoder::~FrameEncoder() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

Surface& FrameEncoder::Picture(int width, int height) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return handed_ == 0; });
    if (picture_.Width() != width || picture_.Height() != height) {
        picture_ = Surface::Unset(width, height);  // each frame composes all of it
        picture_.TrackChanges(false);
    }
    return picture_;
}

void FrameEncoder::Hand(int frames) {
    if (frames <= 0) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        handed_ = frames;
    }
    changed_.notify_all();
}

bool FrameEncoder::Drain(std::string& error) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return handed_ == 0 && !encoding_; });
    error = failure_;
    return failure_.empty();
}

bool FrameEncoder::Failed() {
    std::lock_guard<std::mutex> lock(mutex_);
    return !failure_.empty();
}

void FrameEncoder::Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return handed_ > 0 || stopping_; });
        // Tested instead of stopping_, so a picture handed over just before destruction is still
        // encoded.
        if (handed_ == 0) return;
        int frames = handed_;
        bool failed = !failure_.empty();
        encoding_ = true;
        lock.unlock();
        std::string error;
        // The copy runs unlocked: handed_ is still positive, which keeps Picture from lending the
        // buffer meanwhile.
        bool ok = !failed && animation_.Copy(picture_, error);
        lock.lock();
        handed_ = 0;
        changed_.notify_all();
        lock.unlock();
        ok = ok && animation_.Encode(frames, error);
        lock.lock();
        // Cleared only after encoding, since handed_ is 0 long before that and Drain would
        // otherwise return with the animation in use.
        encoding_ = false;
        if (!ok && !failed) failure_ = error;
        changed_.notify_all();
    }
}

}  // namespace platform
