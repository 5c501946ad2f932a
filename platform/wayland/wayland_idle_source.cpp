// The idle notification of ext-idle-notify-v1 or of org_kde_kwin_idle, made anew for each watch.
#include "platform/wayland/wayland_idle_source.h"

#include <poll.h>
#include <wayland-client.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "ext-idle-notify-v1-client.h"
#include "idle-client.h"

namespace platform {
namespace {

class WaylandIdleSource : public IdleSource {
public:
    ~WaylandIdleSource() override {
        if (reading_) wl_display_cancel_read(display_);
        Pause();
        if (notifier_ != nullptr) ext_idle_notifier_v1_destroy(notifier_);
        if (kdeIdle_ != nullptr) org_kde_kwin_idle_destroy(kdeIdle_);
        if (seat_ != nullptr) wl_seat_destroy(seat_);
        if (registry_ != nullptr) wl_registry_destroy(registry_);
        if (display_ != nullptr) wl_display_disconnect(display_);
    }

    bool Connect(std::string& error, bool& reached) {
        const char* given = std::getenv("WAYLAND_DISPLAY");
        name_ = given != nullptr && *given != '\0' ? given : "wayland-0";
        display_ = wl_display_connect(nullptr);
        reached = display_ != nullptr;
        if (display_ == nullptr) {
            error = "cannot reach the Wayland display " + name_ + ": " + std::strerror(errno);
            return false;
        }
        registry_ = wl_display_get_registry(display_);
        wl_registry_add_listener(registry_, &kRegistryListener, this);
        if (wl_display_roundtrip(display_) < 0) {
            error = "the Wayland display " + name_ + " went away";
            return false;
        }
        if (notifier_ == nullptr && kdeIdle_ == nullptr) {
            error = "the Wayland display " + name_ + " offers neither ext-idle-notify-v1 nor org_kde_kwin_idle";
            return false;
        }
        if (seat_ == nullptr) {
            error = "the Wayland display " + name_ + " has no seat to watch";
            return false;
        }
        return true;
    }

    std::string DisplayName() const override { return name_; }
    std::string What() const override { return notifier_ != nullptr ? "ext-idle-notify-v1" : "org_kde_kwin_idle"; }

    bool Watch(uint32_t idleMs) override {
        Pause();
        idle_ = false;
        // A new notification counts from its making, so the time starts again after each saver.
        if (notifier_ != nullptr) {
            notification_ = ext_idle_notifier_v1_get_idle_notification(notifier_, idleMs, seat_);
            ext_idle_notification_v1_add_listener(notification_, &kNotificationListener, this);
        } else {
            kdeTimeout_ = org_kde_kwin_idle_get_idle_timeout(kdeIdle_, seat_, idleMs);
            org_kde_kwin_idle_timeout_add_listener(kdeTimeout_, &kKdeTimeoutListener, this);
        }
        return wl_display_flush(display_) >= 0 || errno == EAGAIN;
    }

    void Pause() override {
        if (notification_ != nullptr) ext_idle_notification_v1_destroy(notification_);
        if (kdeTimeout_ != nullptr) org_kde_kwin_idle_timeout_release(kdeTimeout_);
        notification_ = nullptr;
        kdeTimeout_ = nullptr;
        idle_ = false;
        if (display_ != nullptr) wl_display_flush(display_);
    }

    int Fd() const override { return wl_display_get_fd(display_); }

    int Timeout() override {
        // What is queued is handed out first, and the read is prepared for the caller's poll.
        while (!reading_) {
            if (wl_display_prepare_read(display_) == 0) {
                reading_ = true;
            } else if (wl_display_dispatch_pending(display_) < 0) {
                return 0;
            }
        }
        wl_display_flush(display_);
        return idle_ ? 0 : -1;
    }

    State Check(bool readable) override {
        if (reading_) {
            reading_ = false;
            if (readable) {
                if (wl_display_read_events(display_) < 0) return Lost();
            } else {
                wl_display_cancel_read(display_);
            }
        }
        if (wl_display_dispatch_pending(display_) < 0 || wl_display_get_error(display_) != 0) return Lost();
        if (!idle_) return State::Waiting;
        Pause();
        return State::Idle;
    }

    std::string Failure() const override { return failure_; }

private:
    State Lost() {
        int code = wl_display_get_error(display_);
        failure_ = "the Wayland display " + name_ + " went away";
        if (code != 0) failure_ += std::string(": ") + std::strerror(code);
        return State::Lost;
    }

    static void Global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
        auto* self = static_cast<WaylandIdleSource*>(data);
        if (std::strcmp(interface, ext_idle_notifier_v1_interface.name) == 0 && self->notifier_ == nullptr) {
            self->notifier_ = static_cast<ext_idle_notifier_v1*>(
                wl_registry_bind(registry, name, &ext_idle_notifier_v1_interface, 1));
        } else if (std::strcmp(interface, org_kde_kwin_idle_interface.name) == 0 && self->kdeIdle_ == nullptr) {
            self->kdeIdle_ =
                static_cast<org_kde_kwin_idle*>(wl_registry_bind(registry, name, &org_kde_kwin_idle_interface, 1));
        } else if (std::strcmp(interface, wl_seat_interface.name) == 0 && self->seat_ == nullptr) {
            self->seat_ = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
        }
    }
    static void GlobalRemove(void*, wl_registry*, uint32_t) {}
    static void Idled(void* data, ext_idle_notification_v1*) { static_cast<WaylandIdleSource*>(data)->idle_ = true; }
    static void Resumed(void*, ext_idle_notification_v1*) {}
    static void KdeIdle(void* data, org_kde_kwin_idle_timeout*) { static_cast<WaylandIdleSource*>(data)->idle_ = true; }
    static void KdeResumed(void*, org_kde_kwin_idle_timeout*) {}

    static constexpr wl_registry_listener kRegistryListener = {Global, GlobalRemove};
    static constexpr ext_idle_notification_v1_listener kNotificationListener = {Idled, Resumed};
    static constexpr org_kde_kwin_idle_timeout_listener kKdeTimeoutListener = {KdeIdle, KdeResumed};

    std::string name_;
    std::string failure_;
    wl_display* display_ = nullptr;
    wl_registry* registry_ = nullptr;
    wl_seat* seat_ = nullptr;
    ext_idle_notifier_v1* notifier_ = nullptr;
    org_kde_kwin_idle* kdeIdle_ = nullptr;
    ext_idle_notification_v1* notification_ = nullptr;
    org_kde_kwin_idle_timeout* kdeTimeout_ = nullptr;
    bool idle_ = false;
    bool reading_ = false;  // a read is prepared and must be ended by a read or a cancel
};

}  // namespace

std::unique_ptr<IdleSource> OpenWaylandIdleSource(std::string& error, bool& reached) {
    auto source = std::make_unique<WaylandIdleSource>();
    if (!source->Connect(error, reached)) return nullptr;
    return source;
}

}  // namespace platform
