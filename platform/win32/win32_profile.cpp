// The profile calls on Windows: the files live in %APPDATA%\Quorls (or the host's
// --profile-dir), every read goes to the file afresh, and every write is a
// read-modify-write under a LockFileEx lock that puts the new file in place in one
// step, so a reader sees the old file or the new one and two writers lose nothing.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "platform/api.h"
#include "platform/profile/profile.h"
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

std::optional<std::string_view> LookUp(LPCSTR section, LPCSTR key, LPCSTR file, WipedText& content) {
    if (!section || !key) return std::nullopt;
    if (const std::string* laid = ProfileOverlayValue(file, TrimProfileBlanks(section), TrimProfileBlanks(key)))
        return std::string_view(*laid);
    std::string path = ProfileFilePath(file);
    if (path.empty()) return std::nullopt;
    if (win32::ReadWholeFile(path, content.bytes, kMaxProfileBytes) != win32::FileRead::Loaded) return std::nullopt;
    return FindProfileValue(content.bytes, TrimProfileBlanks(section), TrimProfileBlanks(key));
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

// The module's message box says a save failed; one line on standard error says where and why, once
// for a run of the same failure (a dialog saves its keys one by one).
void TellSaveFailure(bool saved, const std::string& path, const std::string& reason) {
    static std::string told;
    if (saved || path.empty()) {
        if (saved) told.clear();
        return;
    }
    std::string line = "quorls: cannot save " + path + ": " + reason + "\n";
    if (line == told) return;
    told = line;
    std::fputs(line.c_str(), stderr);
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
    std::string reason;
    bool saved = platform::UpdateProfile(sectionName, keyName, text, file, path, reason);
    platform::TellSaveFailure(saved, path, reason);
    return saved ? TRUE : FALSE;
}
