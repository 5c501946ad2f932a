// The headless backend: simulated clock, scheduled input, in-memory screen.
#include "platform/headless/headless_backend.h"

#include <algorithm>
#include <utility>

#include "platform/graphics/block_scale.h"

namespace platform {

// Runs a simulated screen, pointer and clock in which time moves only inside Wait. Times on the
// wrapping 32-bit clock are turned into 64-bit milliseconds since the start, and events queue in
// that form, sorted. Wait jumps to whichever comes first: the front event, the caller's deadline
// or the end of the run.
HeadlessBackend::HeadlessBackend(Surface picture, DWORD clockStart, std::optional<DWORD> runFor,
                                 std::vector<InputEvent> events, int scale)
    : picture_(scale > 1 ? ReduceBlocks(picture, scale) : std::move(picture)),
      width_(picture_.Width()),
      height_(picture_.Height()),
      scale_(std::max(scale, 1)),
      clockStart_(clockStart) {
    if (runFor) runFor_ = static_cast<int64_t>(*runFor);
    cursor_ = {picture_.Width() / 2, picture_.Height() / 2};
    for (const InputEvent& event : events) Schedule(event);
}

DWORD HeadlessBackend::Clock() const { return static_cast<DWORD>(clockStart_ + static_cast<uint64_t>(elapsed_)); }

int64_t HeadlessBackend::Elapsed(DWORD time) const {
    // The clock wraps at 2^32 ms; a time is taken as the nearer of its readings around now.
    int32_t fromNow = static_cast<int32_t>(static_cast<DWORD>(time - Clock()));
    // With the clock at 0xFFFFFF00, a time of 0x10 is 272 ms ahead, not billions behind; a time
    // just past gives a value below elapsed_.
    return elapsed_ + fromNow;
}

Point HeadlessBackend::Clamp(int x, int y) const {
    // The inner max keeps the upper bound from falling below 0 on an empty picture, which
    // std::clamp does not allow.
    return {std::clamp(x, 0, std::max(width_ - 1, 0)), std::clamp(y, 0, std::max(height_ - 1, 0))};
}

void HeadlessBackend::Schedule(const InputEvent& event) {
    Pending entry{Elapsed(event.time), event};
    auto after = std::upper_bound(pending_.begin(), pending_.end(), entry.at,
                                  [](int64_t at, const Pending& p) { return at < p.at; });
    pending_.insert(after, entry);
}

void HeadlessBackend::Play(std::unique_ptr<ScriptedInput> script) {
    script_ = std::move(script);
    ReadScript();
}

void HeadlessBackend::ReadScript() {
    InputEvent next;
    if (!script_ || !script_->Next(next)) {
        script_.reset();
        scripted_.reset();
        return;
    }
    scripted_ = Pending{static_cast<int64_t>(static_cast<DWORD>(next.time - clockStart_)), next};
}

WaitResult HeadlessBackend::Wait(std::optional<DWORD> deadline, InputEvent* event) {
    std::optional<int64_t> limit;
    if (deadline) limit = Elapsed(*deadline);

    bool fromScript = scripted_ && (pending_.empty() || scripted_->at <= pending_.front().at);
    if (fromScript || !pending_.empty()) {
        const Pending& next = fromScript ? *scripted_ : pending_.front();
        bool beforeEnd = !runFor_ || next.at <= *runFor_;
        if (beforeEnd && (!limit || next.at <= *limit)) {
            elapsed_ = std::max(elapsed_, next.at);
            *event = next.event;
            if (fromScript) {
                ReadScript();
            } else {
                pending_.pop_front();
            }
            event->time = Now();
            Point at = Clamp(event->x, event->y);
            event->x = static_cast<int16_t>(at.x);
            event->y = static_cast<int16_t>(at.y);
            if (event->kind == InputEvent::Kind::PointerMove || event->kind == InputEvent::Kind::ButtonDown ||
                event->kind == InputEvent::Kind::ButtonUp) {
                cursor_ = at;
            }
            return WaitResult::Event;
        }
    }
    if (runFor_ && (!limit || *limit > *runFor_)) {
        elapsed_ = std::max(elapsed_, *runFor_);
        return WaitResult::Expired;
    }
    if (!limit) return WaitResult::Idle;
    elapsed_ = std::max(elapsed_, *limit);
    return WaitResult::Deadline;
}

void HeadlessBackend::CaptureScreen(Surface& into) {
    into = picture_.Width() == width_ && picture_.Height() == height_ ? picture_ : Surface(width_, height_, 0);
}

Surface HeadlessBackend::ReleasePicture() {
    Surface taken = std::move(picture_);
    // An empty picture no longer matches width_ and height_, which is how CaptureScreen knows to
    // give a blank surface of the full size.
    picture_ = Surface();
    return taken;
}

void HeadlessBackend::SetCursorPos(Point position) { cursor_ = Clamp(position.x, position.y); }

}  // namespace platform
