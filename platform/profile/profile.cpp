// The profile calls: every read goes to the file afresh (another process may
// have written it), every write is a locked read-modify-write that replaces
// the file atomically, so a reader sees the old file or the new one and two
// writers never lose each other's keys.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "platform/api.h"
#include "platform/profile/profile.h"
#include "platform/profile/profile_text.h"

namespace platform {
namespace {

// A profile is a few hundred bytes; anything beyond this is not one we will load.
constexpr std::size_t kMaxProfileBytes = 64u << 20;

// File contents hold the encoded password: kept out of swap while they are held (when the system
// lets us lock memory) and wiped before the memory is given back, also when it grows.
struct WipedText {
    std::string bytes;
    ~WipedText() { Release(); }

    void Reserve(std::size_t size) {
        if (size <= bytes.capacity()) return;
        std::string larger;
        larger.reserve(size);
        mlock(larger.data(), larger.capacity());
        larger = bytes;  // fits: no new block
        Release();
        bytes.swap(larger);
    }
    void Resize(std::size_t size) {
        Reserve(size);
        bytes.resize(size);
    }

private:
    void Release() {
        explicit_bzero(bytes.data(), bytes.capacity());
        munlock(bytes.data(), bytes.capacity());
    }
};

class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() { Close(); }
    int Get() const { return fd_; }
    bool Valid() const { return fd_ >= 0; }
    // close() can report a write-back failure, so its result matters for the temporary file.
    bool Close() {
        if (fd_ < 0) return true;
        int result = close(fd_);
        fd_ = -1;
        return result == 0;
    }

private:
    int fd_;
};

enum class ReadResult { Loaded, Missing, Failed };

ReadResult ReadWholeFile(const std::string& path, WipedText& out) {
    out.bytes.clear();
    // O_NONBLOCK so a FIFO planted under the profile's name cannot hang the caller.
    FileDescriptor fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd.Valid()) return errno == ENOENT ? ReadResult::Missing : ReadResult::Failed;
    struct stat info {};
    if (fstat(fd.Get(), &info) != 0) return ReadResult::Failed;
    // errno says why for a save's one line, as it does where a call failed.
    if (!S_ISREG(info.st_mode)) {
        errno = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        return ReadResult::Failed;
    }
    if (static_cast<std::size_t>(info.st_size) > kMaxProfileBytes) {
        errno = EFBIG;
        return ReadResult::Failed;
    }
    out.Resize(static_cast<std::size_t>(info.st_size) + 1);  // one spare byte notices growth after fstat
    std::size_t got = 0;
    for (;;) {
        if (got == out.bytes.size()) {
            if (out.bytes.size() > kMaxProfileBytes) {
                errno = EFBIG;
                return ReadResult::Failed;
            }
            out.Resize(out.bytes.size() * 2);
        }
        ssize_t n = read(fd.Get(), out.bytes.data() + got, out.bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return ReadResult::Failed;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    out.bytes.resize(got);
    return ReadResult::Loaded;
}

void RemoveLeftCopiesOnce(LPCSTR file);

// The value of a key, or nothing when the key, the file or a usable file name is missing.
std::optional<std::string_view> LookUp(LPCSTR section, LPCSTR key, LPCSTR file, WipedText& content) {
    if (!section || !key) return std::nullopt;
    if (std::optional<std::string_view> laid = ProfileOverlayValue(file, TrimProfileBlanks(section), TrimProfileBlanks(key)))
        return laid;
    std::string path = ProfileFilePath(file);
    if (path.empty()) return std::nullopt;
    RemoveLeftCopiesOnce(file);
    if (ReadWholeFile(path, content) != ReadResult::Loaded) return std::nullopt;
    return FindProfileValue(content.bytes, TrimProfileBlanks(section), TrimProfileBlanks(key));
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) errno = ENOSPC;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Creates the directory and its missing parents, private to the user.
bool MakeDirectories(const std::string& dir) {
    for (std::size_t slash = dir.find('/', 1); ; slash = dir.find('/', slash + 1)) {
        std::string prefix = dir.substr(0, slash);
        if (mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) break;
    }
    struct stat info {};
    if (stat(dir.c_str(), &info) != 0) return false;
    if (!S_ISDIR(info.st_mode)) errno = ENOTDIR;
    return S_ISDIR(info.st_mode);
}

bool SyncDirectory(const std::string& dir) {
    FileDescriptor fd(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.Valid()) return false;
    // Some file systems cannot sync a directory; the rename is then as durable as they make it.
    return fsync(fd.Get()) == 0 || errno == EINVAL;
}

// The new file's contents, mode and owner, on the disk.
bool WriteContents(int fd, std::string_view text, const struct stat* old) {
    bool ok = WriteAll(fd, text) && fchmod(fd, old ? (old->st_mode & 07777) : 0600) == 0;
    if (ok && old && (old->st_uid != geteuid() || old->st_gid != getegid())) {
        // Only a privileged writer can hand the file back to its owner; anyone else keeps it as theirs.
        [[maybe_unused]] int owned = fchown(fd, old->st_uid, old->st_gid);
    }
    return ok && fsync(fd) == 0;
}

// Names an unnamed file (O_TMPFILE) by the temporary pattern, its last six characters made up here.
bool LinkUnnamed(int fd, std::string& temporary) {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    char source[32];
    std::snprintf(source, sizeof source, "/proc/self/fd/%d", fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned char random[6] = {};
        if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) return false;
        for (std::size_t i = 0; i < sizeof random; ++i)
            temporary[temporary.size() - sizeof random + i] = kLetters[random[i] % (sizeof kLetters - 1)];
        if (linkat(AT_FDCWD, source, AT_FDCWD, temporary.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
        if (errno != EEXIST) return false;
    }
    return false;
}

// Cleaning up after a failure must not change the reason it reports.
template <typename Cleanup>
void KeepingErrno(Cleanup cleanup) {
    int saved = errno;
    cleanup();
    errno = saved;
}

// Writes the new text beside the old file and renames it over; the old file stays whole on any failure.
// The new file has no name until just before the rename, so a save cut short leaves no copy behind;
// where the file system has no unnamed files, it is written under its temporary name.
bool ReplaceFile(const std::string& path, std::string_view text, const struct stat* old) {
    std::size_t slash = path.rfind('/');
    std::string dir = slash == 0 ? "/" : path.substr(0, slash);
    std::string temporary = path.substr(0, slash + 1) + "." + path.substr(slash + 1) + ".XXXXXX";
    FileDescriptor unnamed(open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    if (unnamed.Valid()) {
        if (!WriteContents(unnamed.Get(), text, old)) return false;
        if (LinkUnnamed(unnamed.Get(), temporary)) {
            bool renamed = rename(temporary.c_str(), path.c_str()) == 0;
            if (!renamed) KeepingErrno([&] { unlink(temporary.c_str()); });
            return renamed && SyncDirectory(dir);
        }
    }
    FileDescriptor fd(mkostemp(temporary.data(), O_CLOEXEC));
    if (!fd.Valid()) return false;
    bool ok = WriteContents(fd.Get(), text, old);
    ok = fd.Close() && ok;
    ok = ok && rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) {
        KeepingErrno([&] { unlink(temporary.c_str()); });
        return false;
    }
    return SyncDirectory(dir);
}

// Copies of saves that were cut short (by kill -9, a crash, a lost power): a whole profile each,
// encoded password included. Called under the writers' lock, so none of them is a save going on.
// Only our own pattern, only regular files of the user's.
void RemoveLeftCopies(const std::string& path) {
    std::size_t slash = path.rfind('/');
    std::string dir = slash == 0 ? "/" : path.substr(0, slash);
    std::string prefix = std::string(".").append(path, slash + 1).append(".");
    DIR* listing = opendir(dir.c_str());
    if (listing == nullptr) return;
    while (dirent* entry = readdir(listing)) {
        std::string_view name = entry->d_name;
        std::string_view suffix = name.substr(std::min(name.size(), prefix.size()));
        if (name.substr(0, prefix.size()) != prefix || suffix.size() != 6 ||
            !std::all_of(suffix.begin(), suffix.end(), [](char c) {
                return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
            })) {
            continue;
        }
        struct stat info {};
        if (fstatat(dirfd(listing), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISREG(info.st_mode) || info.st_uid != geteuid()) continue;
        unlinkat(dirfd(listing), entry->d_name, 0);
    }
    closedir(listing);
}

// The writers' lock lives beside the file, not on it: the rename would leave a lock on the file behind.
std::string LockPath(LPCSTR file) { return ProfileDirectory() + "/." + LowerProfileName(file) + ".lock"; }

// A profile linked elsewhere (a dotfiles checkout) is edited, and its copies made, where it really is.
std::optional<std::string> EditedPath(const std::string& path) {
    struct stat entry {};
    if (lstat(path.c_str(), &entry) != 0 || !S_ISLNK(entry.st_mode)) return path;
    char* target = realpath(path.c_str(), nullptr);
    if (!target) return std::nullopt;
    std::string resolved = target;
    std::free(target);
    return resolved;
}

// Copies left by saves cut short, also by older versions, which named the file as they wrote it: gone
// on the first read of a run, once no save is going on. A lock held now is tried again at the next read.
void RemoveLeftCopiesOnce(LPCSTR file) {
    static std::set<std::string> done;
    std::string path = ProfileFilePath(file);
    if (done.count(path) != 0) return;
    // No lock file: nothing of ours ever saved here.
    FileDescriptor lock(open(LockPath(file).c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW));
    if (!lock.Valid()) {
        if (errno == ENOENT) done.insert(path);
        return;
    }
    if (flock(lock.Get(), LOCK_EX | LOCK_NB) != 0) return;
    std::optional<std::string> edited = EditedPath(path);
    if (edited) RemoveLeftCopies(*edited);
    done.insert(path);
}

// Locked read-modify-write of one key. On failure errno says why, and path names the file when there is one.
bool UpdateProfile(std::string_view section, std::string_view key, std::optional<std::string_view> value,
                   LPCSTR file, std::string& path) {
    std::string dir = ProfileDirectory();
    path = ProfileFilePath(file);
    if (path.empty() || !MakeDirectories(dir)) return false;

    FileDescriptor lock(open(LockPath(file).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!lock.Valid()) return false;
    while (flock(lock.Get(), LOCK_EX) != 0) {
        if (errno != EINTR) return false;
    }

    // Looked up again under the lock: another writer may just have created the file.
    std::optional<std::string> resolved = EditedPath(ProfileFilePath(file));
    if (!resolved) return false;
    path = *resolved;

    RemoveLeftCopies(path);
    WipedText content;
    ReadResult read = ReadWholeFile(path, content);
    if (read == ReadResult::Failed) return false;
    struct stat old {};
    bool exists = read == ReadResult::Loaded && stat(path.c_str(), &old) == 0;
    // A profile the user made read-only stays as it is.
    if (exists && access(path.c_str(), W_OK) != 0) return false;

    WipedText edited;
    edited.Reserve(content.bytes.size() + section.size() + key.size() + (value ? value->size() : 0) + 64);
    if (!EditProfileText(content.bytes, section, key, value, edited.bytes)) return true;
    return ReplaceFile(path, edited.bytes, exists ? &old : nullptr);
}

// The module's message box says a save failed; one line on standard error says where and why. A dialog
// saves its keys one by one: the same failure again says nothing more until a save succeeds.
void TellSaveFailure(bool saved, const std::string& path, int error) {
    static std::string told;
    if (saved || path.empty()) {
        if (saved) told.clear();
        return;
    }
    std::string line = "quorls: cannot save " + path + ": " + std::strerror(error) + "\n";
    if (line == told) return;
    told = line;
    std::fputs(line.c_str(), stderr);
}

}  // namespace
}  // namespace platform

int16_t GetPrivateProfileInt(LPCSTR section, LPCSTR key, int16_t defaultValue, LPCSTR file) {
    platform::WipedText content;
    std::optional<std::string_view> value = platform::LookUp(section, key, file, content);
    return value ? platform::ParseProfileInt(*value) : defaultValue;
}

int16_t GetPrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, int16_t size,
                                LPCSTR file) {
    if (!buffer || size <= 0) return 0;
    platform::WipedText content;
    std::optional<std::string_view> value = platform::LookUp(section, key, file, content);
    std::string_view text = value ? *value : std::string_view(defaultValue ? defaultValue : "");
    std::size_t length = std::min({text.size(), static_cast<std::size_t>(size - 1), text.find('\0')});
    std::memmove(buffer, text.data(), length);
    buffer[length] = '\0';
    return static_cast<int16_t>(length);
}

BOOL WritePrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file) {
    if (!section || !key) return FALSE;
    std::string_view sectionName = platform::TrimProfileBlanks(section);
    std::string_view keyName = platform::TrimProfileBlanks(key);
    std::optional<std::string_view> text;
    if (value) text = value;
    if (!platform::IsWritableProfileEntry(sectionName, keyName, text)) return FALSE;
    std::string path;
    bool saved = platform::UpdateProfile(sectionName, keyName, text, file, path);
    platform::TellSaveFailure(saved, path, errno);
    return saved ? TRUE : FALSE;
}
