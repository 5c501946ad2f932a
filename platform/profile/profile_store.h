// What each system's profile store gives the profile calls: a key's value read
// afresh from its file, and the locked read-modify-write of one key. The calls
// themselves (profile_calls.cpp) are the same on every system.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Hands the key's stored value to `use` while the file's text is held (it may hold the encoded password,
// so it is wiped afterwards); false, without calling it, when the file, the key or a usable name is missing.
bool WithStoredProfileValue(std::string_view section, std::string_view key, const char* file,
                            const std::function<void(std::string_view)>& use);

// Sets (or, with no value, removes) one key. On failure `reason` says why in the system's words, and `path`
// names the file when there is one.
bool StoreProfileValue(std::string_view section, std::string_view key, std::optional<std::string_view> value,
                       const char* file, std::string& path, std::string& reason);

}  // namespace platform
