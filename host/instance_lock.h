// One running copy per user and display: an advisory lock on a file that
// the first copy holds for as long as it runs. The system releases it when
// the process ends, however it ends.
#pragma once

#include <string>

namespace platform {

class InstanceLock {
public:
    // Tries to take the lock at path without waiting.
    explicit InstanceLock(const std::string& path);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Another process (or another InstanceLock) holds it.
    bool HeldElsewhere() const { return heldElsewhere_; }
    bool Held() const { return fd_ >= 0 && !heldElsewhere_; }

    // $XDG_RUNTIME_DIR (else /tmp) /quorls-<uid>-<display>.lock; ":0" and ":0.0" name one display.
    static std::string PathFor(const std::string& displayName);
    // The same with "-purpose" before ".lock": the lock of another kind of copy (the idle watch's).
    static std::string PathFor(const std::string& displayName, const std::string& purpose);

private:
    int fd_ = -1;
    bool heldElsewhere_ = false;
};

}  // namespace platform
