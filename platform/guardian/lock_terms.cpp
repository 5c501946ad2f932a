// The lock's terms in a page of their own, and their one record on the socket pair.
#include "platform/guardian/lock_terms.h"

#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/guardian/guardian_link.h"

namespace platform {

namespace {

constexpr std::size_t kPageSize = 4096;
static_assert(LockTerms::kLongestPassword < kPageSize);

}  // namespace

LockTerms::LockTerms() = default;

LockTerms::~LockTerms() { Wipe(); }

bool LockTerms::MakePage() {
    if (page_ != nullptr) return true;
    void* page = mmap(nullptr, kPageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED) return false;
    // Best effort, as for the module's own memory: past the user's limit the page is merely unlocked.
    mlock(page, kPageSize);
    madvise(page, kPageSize, MADV_DONTDUMP);
    // A child between fork and exec is dumpable for a moment: it must not carry the password.
    madvise(page, kPageSize, MADV_WIPEONFORK);
    page_ = static_cast<char*>(page);
    return true;
}

void LockTerms::Wipe() {
    if (page_ == nullptr) return;
    explicit_bzero(page_, kPageSize);
    munlock(page_, kPageSize);
    munmap(page_, kPageSize);
    page_ = nullptr;
    length_ = 0;
    locked_ = false;
}

bool LockTerms::Lock(std::string_view password) {
    if (!MakePage()) return false;
    length_ = std::min(password.size(), kLongestPassword);
    std::memcpy(page_, password.data(), length_);
    page_[length_] = '\0';
    locked_ = true;
    return true;
}

std::string_view LockTerms::Password() const {
    return page_ != nullptr ? std::string_view(page_, length_) : std::string_view();
}

bool LockTerms::Send(int fd) const {
    GuardianMessage header;
    header.kind = GuardianMessage::Terms;
    header.detail = locked_ ? 1 : 0;
    header.state = static_cast<uint32_t>(length_);
    iovec parts[2] = {{&header, sizeof header}, {page_, length_}};
    msghdr record{};
    record.msg_iov = parts;
    record.msg_iovlen = length_ > 0 ? 2 : 1;
    for (;;) {
        if (sendmsg(fd, &record, MSG_DONTWAIT | MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof header + length_)) {
            return true;
        }
        if (errno != EINTR) return false;
    }
}

bool LockTerms::Receive(int fd) {
    Wipe();
    if (!MakePage()) return false;
    GuardianMessage header;
    // One byte more than the longest: a longer record shows as too long instead of being cut to size.
    iovec parts[2] = {{&header, sizeof header}, {page_, kLongestPassword + 1}};
    msghdr record{};
    record.msg_iov = parts;
    record.msg_iovlen = 2;
    ssize_t got = -1;
    do got = recvmsg(fd, &record, MSG_DONTWAIT);
    while (got < 0 && errno == EINTR);
    bool whole = got >= static_cast<ssize_t>(sizeof header) && (record.msg_flags & MSG_TRUNC) == 0 &&
                 header.kind == GuardianMessage::Terms && header.detail <= 1 && header.state <= kLongestPassword &&
                 static_cast<std::size_t>(got) == sizeof header + header.state && (header.detail == 1 || header.state == 0);
    if (!whole) {
        Wipe();
        return false;
    }
    length_ = header.state;
    page_[length_] = '\0';
    locked_ = header.detail == 1;
    return true;
}

}  // namespace platform
