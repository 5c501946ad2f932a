// What a guardian's lock is held to: whether the saver run is a lock, and the stored (encoded)
// password that ends it. Read from the profile once, as the guardian starts, and handed to every
// module process first thing on its socket; while the lock lasts no process reads either from the
// profile again, so a profile another program changes meanwhile counts from the next saver run.
// The password lives in a page of its own: locked in memory, left out of core dumps, zero in a
// forked child, and wiped when it goes.
#pragma once

#include <cstddef>
#include <string_view>

namespace platform {

class LockTerms {
public:
    static constexpr std::size_t kLongestPassword = 255;

    LockTerms();  // an unprotected run
    ~LockTerms();
    LockTerms(const LockTerms&) = delete;
    LockTerms& operator=(const LockTerms&) = delete;

    // Makes the run a lock that this password ends (cut to kLongestPassword); false when no page can be had.
    bool Lock(std::string_view password);
    bool Locked() const { return locked_; }
    std::string_view Password() const;

    // One record on the guardian's end of a fresh socket pair, before the child runs.
    bool Send(int fd) const;
    // The record a guardian sent first; false when none waits or what waits is not terms.
    bool Receive(int fd);

private:
    bool MakePage();
    void Wipe();

    char* page_ = nullptr;
    std::size_t length_ = 0;
    bool locked_ = false;
};

}  // namespace platform
