// The profile directory and the case-blind mapping of profile file names to
// the files in it.
#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/profile/profile.h"
#include "platform/profile/profile_text.h"

namespace platform {
namespace {

struct ProfileLocation {
    std::string directory;  // set by the host; empty: use the environment
};
ProfileLocation Location;

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

std::string HomeDirectory() {
    std::string home = Environment("HOME");
    if (!home.empty()) return home;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return {};
}

std::string WithoutTrailingSlashes(std::string dir) {
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir;
}

// Module input names the file; it must not be able to name a path.
bool IsPlainFileName(const char* fileName) {
    if (!fileName) return false;
    std::string_view name(fileName);
    return !name.empty() && name != "." && name.find_first_of("/\\") == std::string_view::npos &&
           name.find("..") == std::string_view::npos;
}

bool Exists(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

}  // namespace

void SetProfileDirectory(const std::string& dir) { Location.directory = dir; }

std::string ProfileDirectory() {
    if (!Location.directory.empty()) return WithoutTrailingSlashes(Location.directory);
    std::string dir = Environment("QUORLS_PROFILE_DIR");
    if (!dir.empty()) return WithoutTrailingSlashes(dir);
    // A relative XDG_CONFIG_HOME is invalid and ignored, as the base-directory convention says.
    std::string config = Environment("XDG_CONFIG_HOME");
    if (!config.empty() && config.front() == '/') return WithoutTrailingSlashes(config) + "/quorls";
    std::string home = HomeDirectory();
    if (home.empty()) return {};
    return WithoutTrailingSlashes(home) + "/.config/quorls";
}

std::string ProfileFilePath(const char* fileName) {
    if (!IsPlainFileName(fileName)) return {};
    std::string dir = ProfileDirectory();
    if (dir.empty()) return {};
    std::string prefix = dir == "/" ? dir : dir + "/";
    std::string exact = prefix + fileName;
    if (Exists(exact)) return exact;
    std::string lower = prefix + LowerProfileName(fileName);
    if (Exists(lower)) return lower;

    // Several spellings of one name can coexist; the smallest wins so every run picks the same one.
    std::string best;
    if (DIR* listing = opendir(dir.c_str())) {
        while (dirent* entry = readdir(listing)) {
            std::string_view name(entry->d_name);
            if (ProfileNamesEqual(name, fileName) && (best.empty() || name < best)) best = name;
        }
        closedir(listing);
    }
    return best.empty() ? lower : prefix + best;
}

void ResetProfileForTests() {
    Location = ProfileLocation{};
    SetProfileOverlay("", "", {});
    PinProfileValues({});
}

}  // namespace platform
