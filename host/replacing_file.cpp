// Whole-file writes by temporary file and rename.
#include "host/replacing_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace platform {

// Replaces a file in one step: Open creates a temporary file beside the target, the caller writes
// through Stream, and Commit syncs, closes and renames it. A non-null stream_ marks a file that is
// open and uncommitted, and only then does the destructor close and unlink it. WriteWholeFile runs
// the whole sequence and leaves the clean-up after a short write to that destructor.
ReplacingFile::~ReplacingFile() {
    if (stream_) {
        std::fclose(stream_);
        unlink(temporary_.c_str());
    }
}

bool ReplacingFile::Open(const std::string& path, std::string& error) {
    path_ = path;
    target_ = path;
    // A name linked elsewhere is replaced where the link leads, and the link stays.
    struct stat entry {};
    if (lstat(path.c_str(), &entry) == 0 && S_ISLNK(entry.st_mode)) {
        if (char* resolved = realpath(path.c_str(), nullptr)) {
            target_ = resolved;
            std::free(resolved);
        }
    }
    // Staying in the target's directory keeps the rename within one file system. mkstemp writes
    // the chosen name over the X's in place.
    temporary_ = target_ + ".XXXXXX";
    int descriptor = mkstemp(temporary_.data());
    if (descriptor < 0) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    // mkstemp makes the file private; a picture gets the usual mode.
    mode_t mask = umask(0);
    umask(mask);
    // With a umask of 022 this gives 0644.
    fchmod(descriptor, 0666 & ~mask);
    stream_ = fdopen(descriptor, "wb");
    if (!stream_) {
        error = path + ": " + std::strerror(errno);
        close(descriptor);
        unlink(temporary_.c_str());
        return false;
    }
    return true;
}

bool ReplacingFile::Commit(std::string& error) {
    // The data is synced before the rename, so the target's name is not moved to contents still
    // unwritten.
    bool ok = std::fflush(stream_) == 0 && fsync(fileno(stream_)) == 0;
    // Saved at once, since the fclose and unlink below can change errno.
    int cause = errno;
    if (std::fclose(stream_) != 0 && ok) {
        ok = false;
        cause = errno;
    }
    stream_ = nullptr;
    if (ok && std::rename(temporary_.c_str(), target_.c_str()) != 0) {
        ok = false;
        cause = errno;
    }
    if (!ok) {
        unlink(temporary_.c_str());
        error = path_ + ": " + std::strerror(cause);
    }
    return ok;
}

bool WriteWholeFile(const std::string& path, const void* bytes, std::size_t size, std::string& error) {
    ReplacingFile file;
    if (!file.Open(path, error)) return false;
    if (std::fwrite(bytes, 1, size, file.Stream()) != size) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    return file.Commit(error);
}

}  // namespace platform
