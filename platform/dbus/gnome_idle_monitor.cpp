// An idle watch of the monitor's core object, made anew for each watch; only its owner's WatchFired counts.
#include "platform/dbus/gnome_idle_monitor.h"

#include <algorithm>

#include "platform/core/monotonic_clock.h"
#include "platform/dbus/dbus_connection.h"

namespace platform {
namespace {

constexpr char kService[] = "org.gnome.Mutter.IdleMonitor";
constexpr char kPath[] = "/org/gnome/Mutter/IdleMonitor/Core";
constexpr char kInterface[] = "org.gnome.Mutter.IdleMonitor";
constexpr int kCallMs = 2000;

class GnomeIdleMonitor : public IdleSource {
public:
    bool Connect(const std::string& displayName, std::string& error) {
        displayName_ = displayName;
        std::string why;
        bus_ = dbus::Bus::Open(dbus::Bus::Session, kCallMs, why);
        if (!bus_ || !bus_->NameOwner(kService, owner_, kCallMs, why)) {
            error = "no GNOME idle monitor answers on the session bus (" + why + ")";
            return false;
        }
        // Told to the bus before any watch is added, so no firing is missed.
        fired_ = bus_->Watch({owner_, kPath, kInterface, "WatchFired"}, why);
        if (!fired_) {
            error = "the GNOME idle monitor cannot be watched (" + why + ")";
            return false;
        }
        return true;
    }

    std::string DisplayName() const override { return displayName_; }
    std::string What() const override { return kService; }

    bool Watch(uint32_t idleMs) override {
        idleMs_ = idleMs;
        since_ = MonotonicMs();
        return Add();
    }

    void Pause() override {
        early_ = false;
        Remove();
    }

    int Fd() const override { return bus_->Descriptor(); }
    int Timeout() override { return early_ ? static_cast<int>(idleMs_ - std::min(Elapsed(), idleMs_)) : -1; }

    State Check(bool) override {
        if (!bus_->Dispatch()) {
            failure_ = "the session bus went away";
            return State::Lost;
        }
        bool fired = false;
        dbus::Signal signal;
        while (fired_->Take(signal)) {
            fired |= watch_ != 0 && signal.args.size() == 1 && signal.args[0].type == 'u' &&
                     signal.args[0].number == watch_;
        }
        // The monitor counts from the last input only: a saver that ended by itself would come back at once.
        if (fired && Elapsed() < idleMs_) {
            Remove();
            early_ = true;
        }
        if (early_ && Elapsed() >= idleMs_) {
            early_ = false;
            return Add() ? State::Waiting : State::Lost;
        }
        if (!fired || early_) return State::Waiting;
        Pause();
        return State::Idle;
    }

    std::string Failure() const override { return failure_; }

private:
    uint32_t Elapsed() const { return MonotonicMs() - since_; }

    bool Add() {
        Remove();
        std::vector<dbus::Value> reply;
        if (!Call("AddIdleWatch", {dbus::Value::Uint64(idleMs_)}, reply)) return false;
        if (reply.empty() || reply[0].type != 'u') {
            failure_ = "the GNOME idle monitor answered AddIdleWatch with the wrong type";
            return false;
        }
        watch_ = static_cast<uint32_t>(reply[0].number);
        return true;
    }

    void Remove() {
        if (watch_ == 0) return;
        std::vector<dbus::Value> reply;
        Call("RemoveWatch", {dbus::Value::Uint32(watch_)}, reply);
        watch_ = 0;
    }

    bool Call(const char* member, std::vector<dbus::Value> args, std::vector<dbus::Value>& reply) {
        std::string why;
        if (bus_->Call({owner_, kPath, kInterface, member, std::move(args)}, reply, kCallMs, why)) return true;
        failure_ = "the GNOME idle monitor does not answer: " + why;
        return false;
    }

    std::string displayName_;
    std::string owner_;
    std::string failure_;
    std::unique_ptr<dbus::Bus> bus_;
    std::unique_ptr<dbus::SignalWatch> fired_;
    uint32_t watch_ = 0;  // the monitor's id of the watch; 0: none
    uint32_t idleMs_ = 0;
    DWORD since_ = 0;     // when the watch started
    bool early_ = false;  // told before idleMs_ of the watch had passed: asked again once they have
};

}  // namespace

std::unique_ptr<IdleSource> OpenGnomeIdleMonitor(const std::string& displayName, std::string& error) {
    auto monitor = std::make_unique<GnomeIdleMonitor>();
    if (!monitor->Connect(displayName, error)) return nullptr;
    return monitor;
}

}  // namespace platform
