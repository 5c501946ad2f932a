// The time limit of a run on a display: waits cut short at the end, which then reads as expired.
#include "host/run_limit.h"

#include <cstdint>
#include <utility>

#include "host/forwarding_backend.h"

namespace platform {
namespace {

class LimitedBackend : public ForwardingBackend {
public:
    LimitedBackend(std::unique_ptr<Backend> inner, DWORD runFor) : ForwardingBackend(std::move(inner)) {
        end_ = Inner().Now() + runFor;
    }

    WaitResult Wait(std::optional<DWORD> deadline, InputEvent* event) override {
        if (Reached()) return WaitResult::Expired;
        // Times are compared within half the clock's range, as the timers compare them.
        if (!deadline || static_cast<int32_t>(*deadline - end_) > 0) deadline = end_;
        WaitResult result = Inner().Wait(deadline, event);
        return result == WaitResult::Deadline && Reached() ? WaitResult::Expired : result;
    }

private:
    bool Reached() { return static_cast<int32_t>(Inner().Now() - end_) >= 0; }

    DWORD end_ = 0;
};

}  // namespace

std::unique_ptr<Backend> LimitRun(std::unique_ptr<Backend> backend, DWORD runFor) {
    return std::make_unique<LimitedBackend>(std::move(backend), runFor);
}

}  // namespace platform
