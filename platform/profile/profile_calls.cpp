// The profile calls of platform/api.h over the system's store: the host's and a lock's values
// read first, a failed save said on standard error once beside the module's message box.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "platform/api.h"
#include "platform/profile/profile.h"
#include "platform/profile/profile_store.h"
#include "platform/profile/profile_text.h"

namespace platform {
namespace {

// The pinned or overlaid value, else the stored one, handed to `use`; false when there is none.
bool WithProfileValue(LPCSTR section, LPCSTR key, LPCSTR file, const std::function<void(std::string_view)>& use) {
    if (!section || !key) return false;
    std::string_view sectionName = TrimProfileBlanks(section);
    std::string_view keyName = TrimProfileBlanks(key);
    if (std::optional<std::string_view> laid = ProfileOverlayValue(file, sectionName, keyName)) {
        use(*laid);
        return true;
    }
    return WithStoredProfileValue(sectionName, keyName, file, use);
}

// A dialog saves its keys one by one: the same failure again says nothing more until a save succeeds.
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
}  // namespace platform

int16_t GetPrivateProfileInt(LPCSTR section, LPCSTR key, int16_t defaultValue, LPCSTR file) {
    int16_t result = defaultValue;
    platform::WithProfileValue(section, key, file, [&](std::string_view value) { result = platform::ParseProfileInt(value); });
    return result;
}

int16_t GetPrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, int16_t size,
                                LPCSTR file) {
    if (!buffer || size <= 0) return 0;
    auto copy = [&](std::string_view text) {
        std::size_t length = std::min({text.size(), static_cast<std::size_t>(size - 1), text.find('\0')});
        std::memmove(buffer, text.data(), length);
        buffer[length] = '\0';
        return static_cast<int16_t>(length);
    };
    int16_t length = 0;
    if (platform::WithProfileValue(section, key, file, [&](std::string_view value) { length = copy(value); }))
        return length;
    return copy(defaultValue ? defaultValue : "");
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
    bool saved = platform::StoreProfileValue(sectionName, keyName, text, file, path, reason);
    platform::TellSaveFailure(saved, path, reason);
    return saved ? TRUE : FALSE;
}
