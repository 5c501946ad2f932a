// Where the profile files live and how their names map to files on a
// case-sensitive file system. The profile operations themselves are the
// GetPrivateProfile*/WritePrivateProfileString calls of platform/api.h.
#pragma once

#include <string>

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

void ResetProfileForTests();

}  // namespace platform
