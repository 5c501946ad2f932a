// useradd and userdel for a root test; nothing to make for an ordinary one.
#include "tests/support/scratch_user.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace testsupport {

namespace fs = std::filesystem;

namespace {

// Makes a fresh home folder on construction and, when run as root, a temporary account that owns
// it; destruction removes both. An empty name_ is the state the methods share: As then gives no
// ids and Own succeeds without running chown. When no account can be made, the constructor records
// the reason in unavailable_ and returns early.
bool Runnable(const char* path) { return access(path, X_OK) == 0; }

}  // namespace

ScratchUser::ScratchUser(const std::string& prefix)
    : home_(fs::temp_directory_path() / (prefix + "-" + std::to_string(getpid()))), uid_(getuid()), gid_(getgid()) {
    std::error_code ignored;
    fs::remove_all(home_, ignored);
    fs::create_directories(home_);
    if (geteuid() != 0) return;
    if (!Runnable("/usr/sbin/useradd") || !Runnable("/usr/sbin/userdel")) {
        unavailable_ = "running as root without useradd and userdel: no scratch user";
        return;
    }
    std::string name = prefix + std::to_string(getpid());
    // -M because the home folder is already there; the chown at the end hands it over.
    std::string add = "/usr/sbin/useradd -M -N -d '" + home_.string() + "' -s /bin/sh " + name + " 2>/dev/null";
    const passwd* entry = std::system(add.c_str()) == 0 ? getpwnam(name.c_str()) : nullptr;
    if (entry == nullptr) {
        unavailable_ = "useradd could not make a scratch user";
        return;
    }
    // Must be set before Own, which does nothing while name_ is empty. It also tells the
    // destructor to run userdel, even when that chown fails.
    name_ = name;
    uid_ = entry->pw_uid;
    gid_ = entry->pw_gid;
    if (!Own(home_)) unavailable_ = "chown could not give the scratch user its home";
}

ScratchUser::~ScratchUser() {
    // Up to 50 tries with 100 ms after each failure, so about five seconds of waiting at most.
    if (!name_.empty()) {
        // userdel refuses while a process of the user's is still going away.
        for (int tries = 0; tries < 50 && std::system(("/usr/sbin/userdel " + name_ + " 2>/dev/null").c_str()) != 0;
             ++tries) {
            SleepMs(100);
        }
    }
    std::error_code ignored;
    fs::remove_all(home_, ignored);
}

std::optional<RunAs> ScratchUser::As() const {
    if (name_.empty()) return std::nullopt;
    return RunAs{uid_, gid_};
}

bool ScratchUser::Own(const fs::path& path) const {
    if (name_.empty()) return true;
    std::string own = "chown -R " + name_ + " '" + path.string() + "'";
    return std::system(own.c_str()) == 0;
}

fs::path ScratchUser::CopyIn(const fs::path& from, const std::string& name) const {
    fs::path to = home_ / name;
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks | fs::copy_options::overwrite_existing);
    Own(to);
    return to;
}

}  // namespace testsupport
