// The profile calls on Windows: the files live in %APPDATA%\Quorls (or the host's
// --profile-dir), every read goes to the file afresh, and every write is a
// read-modify-write under a LockFileEx lock that puts the new file in place in one
// step, so a reader sees the old file or the new one and two writers lose nothing.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/api.h"
#include "platform/profile/profile.h"
#include "platform/profile/profile_store.h"
#include "platform/profile/profile_text.h"
#include "platform/win32/native.h"

namespace platform {
namespace {

// A profile is a few hundred bytes; anything beyond this is not one we will load.
constexpr std::size_t kMaxProfileBytes = 64u << 20;

struct ProfileLocation {
    std::string directory;  // set by the host; empty: %APPDATA%\Quorls
};
ProfileLocation Location;

// File contents hold the encoded password: kept out of the page file while held, wiped after.
struct WipedText {
    std::string bytes;
    WipedText() { bytes.reserve(4096); Lock(); }
    ~WipedText() { Release(); }
    void Lock() { win32::LockPages(bytes.data(), bytes.capacity()); }
    void Release() {
        volatile char* at = bytes.data();
        for (std::size_t i = 0; i < bytes.capacity(); ++i) at[i] = 0;
        win32::UnlockPages(bytes.data(), bytes.capacity());
    }
};

bool IsPlainFileName(const char* fileName) {
    if (!fileName) return false;
    std::string_view name(fileName);
    return !name.empty() && name != "." && name.find_first_of("/\\:") == std::string_view::npos &&
           name.find("..") == std::string_view::npos;
}

// The writers' lock lives beside the file, not on it: the replacement would leave a lock on the file behind.
std::string LockFilePath(LPCSTR file) { return ProfileDirectory() + "\\." + LowerProfileName(file) + ".lock"; }

// Locked read-modify-write of one key; on failure reason says why.
bool UpdateProfile(std::string_view section, std::string_view key, std::optional<std::string_view> value,
                   LPCSTR file, std::string& path, std::string& reason) {
    path = ProfileFilePath(file);
    if (path.empty()) return false;
    auto failed = [&reason](std::string why) {
        reason = std::move(why);
        return false;
    };
    if (!win32::MakeDirectories(ProfileDirectory())) return failed(win32::LastErrorText());
    std::uintptr_t lock = win32::LockPath(LockFilePath(file));
    if (lock == 0) return failed(win32::LastErrorText());
    win32::RemoveLeftCopies(path);
    WipedText content;
    WipedText edited;
    bool saved = false;
    win32::FileRead read = win32::ReadWholeFile(path, content.bytes, kMaxProfileBytes);
    if (read == win32::FileRead::Failed) {
        failed(win32::LastErrorText());
    } else if (read == win32::FileRead::Loaded && win32::FileReadOnly(path)) {
        // A profile the user made read-only stays as it is.
        failed("the file is read-only");
    } else if (!EditProfileText(content.bytes, section, key, value, edited.bytes)) {
        saved = true;
    } else {
        saved = win32::ReplaceContents(path, edited.bytes) || failed(win32::LastErrorText());
    }
    win32::Unlock(lock);
    return saved;
}

}  // namespace

void SetProfileDirectory(const std::string& dir) { Location.directory = dir; }

std::string ProfileDirectory() {
    std::string dir = Location.directory;
    if (dir.empty()) {
        std::string roaming = win32::RoamingAppData();
        if (roaming.empty()) return {};
        dir = roaming + "\\Quorls";
    }
    while (dir.size() > 3 && (dir.back() == '\\' || dir.back() == '/')) dir.pop_back();
    return dir;
}

// Windows' file names already match without regard to case.
std::string ProfileFilePath(const char* fileName) {
    if (!IsPlainFileName(fileName)) return {};
    std::string dir = ProfileDirectory();
    if (dir.empty()) return {};
    return dir + "\\" + LowerProfileName(fileName);
}

// Nothing on Windows needs the profile watched: no guardian is told of the lock flag.
int WatchProfileDirectory() { return -1; }

void ResetProfileForTests() {
    Location = ProfileLocation{};
    SetProfileOverlay("", "", {});
}

bool WithStoredProfileValue(std::string_view section, std::string_view key, const char* file,
                            const std::function<void(std::string_view)>& use) {
    std::string path = ProfileFilePath(file);
    if (path.empty()) return false;
    WipedText content;
    if (win32::ReadWholeFile(path, content.bytes, kMaxProfileBytes) != win32::FileRead::Loaded) return false;
    std::optional<std::string_view> value = FindProfileValue(content.bytes, section, key);
    if (!value) return false;
    use(*value);
    return true;
}

bool StoreProfileValue(std::string_view section, std::string_view key, std::optional<std::string_view> value,
                       const char* file, std::string& path, std::string& reason) {
    return UpdateProfile(section, key, value, file, path, reason);
}

}  // namespace platform
