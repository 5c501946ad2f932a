// The instance lock: flock on a per-user, per-display file.
#include "host/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace platform {

namespace {

// "host:0.1" and "host:0" are one display: the screen number after the last dot goes.
std::string DisplayKey(const std::string& name) {
    std::string key = name;
    std::size_t colon = key.rfind(':');
    if (colon != std::string::npos) {
        std::size_t dot = key.find('.', colon);
        if (dot != std::string::npos) key.erase(dot);
    }
    for (char& c : key) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                     c == '-' || c == '_';
        if (!plain) c = '_';
    }
    return key.empty() ? "_" : key;
}

}  // namespace

std::string InstanceLock::PathFor(const std::string& displayName) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::string directory = runtime != nullptr && runtime[0] == '/' ? runtime : "/tmp";
    while (directory.size() > 1 && directory.back() == '/') directory.pop_back();
    return directory + "/quorls-" + std::to_string(getuid()) + "-" + DisplayKey(displayName) + ".lock";
}

std::string InstanceLock::PathFor(const std::string& displayName, const std::string& purpose) {
    std::string path = PathFor(displayName);
    return path.insert(path.size() - 5, "-" + purpose);
}

InstanceLock::InstanceLock(const std::string& path) {
    // No symbolic links and only a file of our own: /tmp is shared with everyone.
    fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd_ < 0) return;
    struct stat info {};
    if (fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != getuid()) {
        close(fd_);
        fd_ = -1;
        return;
    }
    while (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        heldElsewhere_ = errno == EWOULDBLOCK;
        close(fd_);
        fd_ = -1;
        return;
    }
}

InstanceLock::~InstanceLock() {
    if (fd_ >= 0) close(fd_);
}

}  // namespace platform
