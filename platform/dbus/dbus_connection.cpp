// The bus connection over sd-bus: calls with their time limits, signals queued
// per watch by match rules the bus filters and the watch checks again.
#include "platform/dbus/dbus_connection.h"

#include <poll.h>

#include <cstdint>
#include <cstring>

#include "platform/core/monotonic_clock.h"
#include "platform/dbus/dbus_message.h"

namespace platform::dbus {
namespace {

uint64_t Usec(int ms) { return static_cast<uint64_t>(ms > 0 ? ms : 1) * 1000u; }

std::string Reason(const char* what, int r, const sd_bus_error* e = nullptr) {
    if (r == -ETIMEDOUT) return std::string(what) + ": no answer in time";
    if (e && sd_bus_error_is_set(e))
        return std::string(what) + ": " + e->name + (e->message ? std::string(": ") + e->message : "");
    return std::string(what) + ": " + std::strerror(-r);
}

const char* Text(const char* s) { return s ? s : ""; }

bool Matches(const std::string& wanted, const char* got) { return wanted.empty() || wanted == Text(got); }

}  // namespace

SignalWatch::~SignalWatch() { sd_bus_slot_unref(slot_); }

bool SignalWatch::Take(Signal& signal) {
    if (arrived_.empty()) return false;
    signal = std::move(arrived_.front());
    arrived_.pop_front();
    return true;
}

std::unique_ptr<Bus> Bus::Open(Kind kind, int timeoutMs, std::string& error) {
    sd_bus* raw = nullptr;
    int r = kind == Session ? sd_bus_open_user(&raw) : sd_bus_open_system(&raw);
    if (r < 0) {
        error = Reason(kind == Session ? "no session bus" : "no system bus", r);
        return nullptr;
    }
    std::unique_ptr<Bus> bus(new Bus(raw));
    sd_bus_set_method_call_timeout(raw, Usec(timeoutMs));
    // The greeting is waited for under the method call time limit.
    const char* unique = nullptr;
    if ((r = sd_bus_get_unique_name(raw, &unique)) < 0) {
        error = Reason("the bus does not answer", r);
        return nullptr;
    }
    bus->uniqueName_ = unique;
    return bus;
}

Bus::~Bus() { sd_bus_flush_close_unref(bus_); }

bool Bus::Call(const MethodCall& call, std::vector<Value>& reply, int timeoutMs, std::string& error) {
    sd_bus_message* message = nullptr;
    int r = sd_bus_message_new_method_call(bus_, &message, call.destination.c_str(), call.path.c_str(),
                                           call.interface.empty() ? nullptr : call.interface.c_str(),
                                           call.member.c_str());
    if (r >= 0) r = AppendValues(message, call.args);
    if (r < 0) {
        sd_bus_message_unref(message);
        error = Reason(call.member.c_str(), r);
        return false;
    }
    sd_bus_error e = SD_BUS_ERROR_NULL;
    sd_bus_message* answer = nullptr;
    r = sd_bus_call(bus_, message, Usec(timeoutMs), &e, &answer);
    sd_bus_message_unref(message);
    if (r >= 0) {
        reply.clear();
        r = ReadValues(answer, reply);
    }
    sd_bus_message_unref(answer);
    if (r < 0) error = Reason(call.member.c_str(), r, &e);
    sd_bus_error_free(&e);
    return r >= 0;
}

bool Bus::NameOwner(const std::string& name, std::string& owner, int timeoutMs, std::string& error) {
    std::vector<Value> reply;
    if (!Call({"org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetNameOwner",
               {Value::String(name)}},
              reply, timeoutMs, error))
        return false;
    if (reply.empty() || reply[0].type != 's') {
        error = "GetNameOwner: an answer of the wrong type";
        return false;
    }
    owner = reply[0].text;
    return true;
}

std::unique_ptr<SignalWatch> Bus::Watch(const SignalMatch& match, std::string& error) {
    std::unique_ptr<SignalWatch> watch(new SignalWatch);
    watch->match_ = match;
    std::string rule = "type='signal'";
    auto add = [&rule](const char* key, const std::string& value) {
        if (!value.empty()) rule += std::string(",") + key + "='" + value + "'";
    };
    add("sender", match.sender);
    add("path", match.path);
    add("interface", match.interface);
    add("member", match.member);
    auto keep = [](sd_bus_message* m, void* data, sd_bus_error*) -> int {
        auto* w = static_cast<SignalWatch*>(data);
        // The bus filters by the rule; a peer sending straight to us is held to it here too.
        if (!Matches(w->match_.sender, sd_bus_message_get_sender(m)) ||
            !Matches(w->match_.path, sd_bus_message_get_path(m)) ||
            !Matches(w->match_.interface, sd_bus_message_get_interface(m)) ||
            !Matches(w->match_.member, sd_bus_message_get_member(m)))
            return 0;
        Signal signal{Text(sd_bus_message_get_sender(m)), Text(sd_bus_message_get_path(m)),
                      Text(sd_bus_message_get_member(m)), {}};
        if (ReadValues(m, signal.args) < 0) return 0;
        w->arrived_.push_back(std::move(signal));
        return 0;
    };
    int r = sd_bus_add_match(bus_, &watch->slot_, rule.c_str(), keep, watch.get());
    if (r < 0) {
        error = Reason("the bus refuses the signal match", r);
        return nullptr;
    }
    return watch;
}

bool Bus::Wait(SignalWatch& watch, Signal& signal, int timeoutMs) {
    DWORD start = MonotonicMs();
    for (;;) {
        if (!Dispatch()) return false;
        if (watch.Take(signal)) return true;
        DWORD spent = MonotonicMs() - start;
        if (spent >= static_cast<DWORD>(timeoutMs > 0 ? timeoutMs : 0)) return false;
        if (sd_bus_wait(bus_, Usec(timeoutMs - static_cast<int>(spent))) < 0) return false;
    }
}

int Bus::Descriptor() const { return sd_bus_get_fd(bus_); }

short Bus::PollEvents() const {
    int events = sd_bus_get_events(bus_);
    return static_cast<short>(events > 0 ? events : POLLIN);
}

bool Bus::Dispatch() {
    for (;;) {
        int r = sd_bus_process(bus_, nullptr);
        if (r < 0) return false;
        if (r == 0) return true;
    }
}

}  // namespace platform::dbus
