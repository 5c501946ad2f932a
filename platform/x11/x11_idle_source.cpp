// The server's idle time, asked again when the watched time could have passed, and its screen
// saver's notifications.
#include "platform/x11/x11_idle_source.h"

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

#include <algorithm>
#include <cstdint>

#include "platform/guardian/guarded_child.h"
#include "platform/x11/guardian/x11_display.h"
#include "platform/x11/x11_errors.h"

namespace platform {
namespace {

// While the server's saver is off or held, how often it is asked whether it is free again.
constexpr int64_t kDisabledRecheckMs = 1000;
// How long past its timeout the server may take to bring its saver on before it counts as held.
constexpr int64_t kServerLateMs = 1000;

class X11IdleSource : public IdleSource {
public:
    ~X11IdleSource() override {
        if (info_ != nullptr) XFree(info_);
        if (display_ != nullptr) XCloseDisplay(display_);
    }

    bool Connect(const std::string& name, std::string& error, bool& reached) {
        InstallX11ErrorHandlers();
        display_ = OpenDisplay(name, error);
        reached = display_ != nullptr;
        if (display_ == nullptr) return false;
        int events = 0;
        int errors = 0;
        if (!XScreenSaverQueryExtension(display_, &events, &errors)) {
            error = std::string("the X display ") + DisplayString(display_) + " lacks the MIT-SCREEN-SAVER extension";
            return false;
        }
        notifyEvent_ = events + ScreenSaverNotify;
        info_ = XScreenSaverAllocInfo();
        XScreenSaverSelectInput(display_, DefaultRootWindow(display_), ScreenSaverNotifyMask);
        XFlush(display_);
        return info_ != nullptr;
    }

    std::string DisplayName() const override { return DisplayString(display_); }
    std::string What() const override { return "MIT-SCREEN-SAVER"; }

    bool Watch(uint32_t idleMs) override {
        idleMs_ = idleMs;
        since_ = MonotonicNowMs();
        watching_ = true;
        due_ = false;
        return true;
    }
    void Pause() override { watching_ = false; }

    int Fd() const override { return ConnectionNumber(display_); }

    int Timeout() override {
        if (!watching_) return -1;
        XScreenSaverQueryInfo(display_, DefaultRootWindow(display_), info_);
        if (info_->state == ScreenSaverDisabled) return static_cast<int>(kDisabledRecheckMs);
        // Counted from the watch's start too: a saver that ended without input is not started again at once.
        int64_t idle = std::min<int64_t>(static_cast<int64_t>(info_->idle), MonotonicNowMs() - since_);
        int64_t left = static_cast<int64_t>(idleMs_) - idle;
        if (left <= 0) {
            // A player holds the server's saver (XScreenSaverSuspend): past its timeout it stays off.
            int timeout = 0, interval = 0, blanking = 0, exposures = 0;
            XGetScreenSaver(display_, &timeout, &interval, &blanking, &exposures);
            int64_t serverMs = static_cast<int64_t>(timeout) * 1000;
            auto sinceInput = static_cast<int64_t>(info_->idle);
            if (info_->state == ScreenSaverOff && timeout > 0 && sinceInput >= serverMs) {
                bool held = sinceInput >= serverMs + kServerLateMs;
                return static_cast<int>(held ? kDisabledRecheckMs : kServerLateMs / 4);
            }
            due_ = true;
        }
        return static_cast<int>(std::clamp<int64_t>(left, 0, INT32_MAX));
    }

    State Check(bool) override {
        bool serverSaverOn = false;
        while (XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
            if (event.type == notifyEvent_) {
                serverSaverOn |= reinterpret_cast<XScreenSaverNotifyEvent&>(event).state == ScreenSaverOn;
            }
        }
        if (!watching_ || !(due_ || serverSaverOn)) return State::Waiting;
        due_ = false;
        watching_ = false;
        return State::Idle;
    }

    std::string Failure() const override { return {}; }

private:
    Display* display_ = nullptr;
    XScreenSaverInfo* info_ = nullptr;
    int notifyEvent_ = 0;
    uint32_t idleMs_ = 0;
    int64_t since_ = 0;
    bool watching_ = false;
    bool due_ = false;
};

}  // namespace

std::unique_ptr<IdleSource> OpenX11IdleSource(const std::string& display, std::string& error, bool& reached) {
    auto source = std::make_unique<X11IdleSource>();
    if (!source->Connect(display, error, reached)) return nullptr;
    return source;
}

}  // namespace platform
