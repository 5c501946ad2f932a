// Where the profile files live and how their names map to files on a
// case-sensitive file system. The profile operations themselves are the
// GetPrivateProfile*/WritePrivateProfileString calls of platform/api.h.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// The host's --profile-dir; empty falls back to QUORLS_PROFILE_DIR, then
// $XDG_CONFIG_HOME/quorls, then ~/.config/quorls.
void SetProfileDirectory(const std::string& dir);

// The directory in use now, resolved afresh on each call; empty when none can be found.
std::string ProfileDirectory();

// Full path of a profile-directory file named without regard to case
// ("CONTROL.INI" finds control.ini). A name not present yet maps to its
// lower-cased form. Empty for a name that is not a plain file name
// (contains '/', '\\' or "..") or when there is no profile directory.
std::string ProfileFilePath(const char* fileName);

// Readable (close-on-exec, non-blocking) whenever a file in the profile directory changes; what it reads
// only says that something did. -1 when there is no directory to watch.
int WatchProfileDirectory();

// Keys of one section of one profile file that read as these values instead of the stored ones
// for the rest of the run. They are never written: a write edits the file as it is on disk.
using ProfileValues = std::vector<std::pair<std::string, std::string>>;
void SetProfileOverlay(const std::string& file, const std::string& section, ProfileValues values);

// Keys that read as these values whatever the file and the overlay say, while a guardian's lock holds
// them; never written. The values stay in the caller's memory (a password's, locked), never copied.
struct PinnedProfileValue {
    std::string file;
    std::string section;
    std::string key;
    std::string_view value;
};
void PinProfileValues(std::vector<PinnedProfileValue> values);

// The pinned value of a key, else the overlay's, else nothing; names compare as the profile's do.
std::optional<std::string_view> ProfileOverlayValue(const char* file, std::string_view section, std::string_view key);

void ResetProfileForTests();

}  // namespace platform
