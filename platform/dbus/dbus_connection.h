// A connection to the session or the system bus: method calls that wait at
// most a time limit for their reply, and signals kept for whoever watches
// for them, waited for with a time limit too or read from a poll loop of
// the program's own. One thread; never shared across fork.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/dbus/dbus_value.h"

struct sd_bus;
struct sd_bus_slot;

namespace platform::dbus {

struct MethodCall {
    std::string destination;  // a unique or well-known bus name
    std::string path;
    std::string interface;
    std::string member;
    std::vector<Value> args;
};

// Which signals a watch keeps; an empty field matches any.
struct SignalMatch {
    std::string sender;  // a unique name ("GetNameOwner"), so only that peer's signals are kept
    std::string path;
    std::string interface;
    std::string member;
};

struct Signal {
    std::string sender;
    std::string path;
    std::string member;
    std::vector<Value> args;
};

class Bus;

// The signals of one match, from its making on; it must not outlive its bus.
class SignalWatch {
public:
    ~SignalWatch();
    SignalWatch(const SignalWatch&) = delete;
    SignalWatch& operator=(const SignalWatch&) = delete;

    // The oldest signal that has come and not been taken, without waiting; false when there is none.
    bool Take(Signal& signal);

private:
    friend class Bus;
    SignalWatch() = default;
    SignalMatch match_;
    sd_bus_slot* slot_ = nullptr;
    std::deque<Signal> arrived_;
};

class Bus {
public:
    enum Kind { Session, System };
    // Connects and greets the bus within timeoutMs; nullptr with the reason in error when it cannot.
    static std::unique_ptr<Bus> Open(Kind kind, int timeoutMs, std::string& error);
    ~Bus();
    Bus(const Bus&) = delete;
    Bus& operator=(const Bus&) = delete;

    const std::string& UniqueName() const { return uniqueName_; }

    // Calls a method and waits at most timeoutMs for its reply's arguments. False with error (the service's
    // error, or the time limit) when there is no reply.
    bool Call(const MethodCall& call, std::vector<Value>& reply, int timeoutMs, std::string& error);
    // The unique name that owns a well-known one now; false with error when none does.
    bool NameOwner(const std::string& name, std::string& owner, int timeoutMs, std::string& error);

    // A watch for the signals of match, told to the bus before this returns, so a signal sent after a call
    // made next is never missed. nullptr with error when the bus refuses it.
    std::unique_ptr<SignalWatch> Watch(const SignalMatch& match, std::string& error);
    // Waits at most timeoutMs for a signal on watch; false when none came or the connection was lost.
    bool Wait(SignalWatch& watch, Signal& signal, int timeoutMs);

    // For a program's own poll loop: the descriptor and the events to wait for on it.
    int Descriptor() const;
    short PollEvents() const;
    // Reads what has arrived and hands signals to their watches, without waiting; false once the
    // connection is lost.
    bool Dispatch();

private:
    explicit Bus(sd_bus* bus) : bus_(bus) {}
    sd_bus* bus_;
    std::string uniqueName_;
};

}  // namespace platform::dbus
