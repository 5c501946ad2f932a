// A descriptor that becomes readable when the profile directory changes, so a
// value that must stay current is read again only then.
#include <sys/inotify.h>
#include <unistd.h>

#include "platform/profile/profile.h"

namespace platform {

int WatchProfileDirectory() {
    std::string dir = ProfileDirectory();
    if (dir.empty()) return -1;
    int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) return -1;
    // A save writes a temporary file and renames it over the profile; an editor may write in place.
    constexpr uint32_t kChanges = IN_CLOSE_WRITE | IN_MODIFY | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE | IN_DELETE |
                                  IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;
    if (inotify_add_watch(fd, dir.c_str(), kChanges) < 0) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace platform
