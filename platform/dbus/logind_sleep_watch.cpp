// The delay inhibitor is taken at the start and again after each wake, and let go once the lock is up.
#include "platform/dbus/logind_sleep_watch.h"

#include <unistd.h>

#include "platform/dbus/dbus_connection.h"

namespace platform {
namespace {

constexpr char kService[] = "org.freedesktop.login1";
constexpr char kPath[] = "/org/freedesktop/login1";
constexpr char kInterface[] = "org.freedesktop.login1.Manager";
constexpr int kCallMs = 2000;

class LogindSleepWatch : public SleepWatch {
public:
    ~LogindSleepWatch() override { Ready(); }

    bool Connect(std::string& error) {
        std::string why;
        bus_ = dbus::Bus::Open(dbus::Bus::System, kCallMs, why);
        if (!bus_ || !bus_->NameOwner(kService, owner_, kCallMs, why)) {
            error = "logind does not answer on the system bus (" + why + ")";
            return false;
        }
        sleeping_ = bus_->Watch({owner_, kPath, kInterface, "PrepareForSleep"}, why);
        if (!sleeping_) {
            error = "logind's PrepareForSleep cannot be watched (" + why + ")";
            return false;
        }
        Inhibit();
        return true;
    }

    int Fd() const override { return bus_->Descriptor(); }

    bool Check() override {
        if (gone_ || !bus_->Dispatch()) {
            gone_ = true;
            return false;
        }
        bool aboutToSleep = false;
        dbus::Signal signal;
        while (sleeping_->Take(signal)) {
            if (signal.args.size() != 1 || signal.args[0].type != 'b') continue;
            if (signal.args[0].number != 0) {
                aboutToSleep = true;
            } else if (inhibitor_ < 0) {
                Inhibit();  // awake again: the next sleep waits for the lock too
            }
        }
        return aboutToSleep;
    }

    bool Gone() const override { return gone_; }

    void Ready() override {
        if (inhibitor_ >= 0) close(inhibitor_);
        inhibitor_ = -1;
    }

private:
    // Without the inhibitor the system sleeps at once, and the lock may come up only after the wake.
    void Inhibit() {
        std::vector<dbus::Value> reply;
        std::string why;
        bool taken = bus_->Call({owner_, kPath, kInterface, "Inhibit",
                                 {dbus::Value::String("sleep"), dbus::Value::String("quorls"),
                                  dbus::Value::String("the screen saver locks the screen before the system sleeps"),
                                  dbus::Value::String("delay")}},
                                reply, kCallMs, why);
        if (taken && reply.size() == 1 && reply[0].type == 'h') inhibitor_ = static_cast<int>(reply[0].number);
    }

    std::string owner_;
    std::unique_ptr<dbus::Bus> bus_;
    std::unique_ptr<dbus::SignalWatch> sleeping_;
    int inhibitor_ = -1;  // the delay lock's descriptor; -1: none held
    bool gone_ = false;
};

}  // namespace

std::unique_ptr<SleepWatch> OpenLogindSleepWatch(std::string& error) {
    auto watch = std::make_unique<LogindSleepWatch>();
    if (!watch->Connect(error)) return nullptr;
    return watch;
}

}  // namespace platform
