// The system's word that it is about to sleep (logind's PrepareForSleep), so a lock can come up
// first. The host polls its descriptor beside its own.
#pragma once

namespace platform {

class SleepWatch {
public:
    virtual ~SleepWatch() = default;

    virtual int Fd() const = 0;
    // After the poll: true once each time the system is about to sleep. It waits for Ready, a while at most.
    virtual bool Check() = 0;
    // The bus has gone: nothing more will be told.
    virtual bool Gone() const = 0;
    // What was to come up before the sleep has: the system may sleep now.
    virtual void Ready() = 0;
};

}  // namespace platform
