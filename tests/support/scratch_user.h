// A user of the test's own for programs that refuse to run as root (sway, the
// XScreenSaver daemon): made with useradd when the test runs as root, removed
// with userdel after it; the test's own user otherwise. Either way it has a
// fresh home folder named after the test's process.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

#include "tests/support/child_process.h"

namespace testsupport {

class ScratchUser {
public:
    // prefix names the home folder and the user: prefix + the test's pid.
    explicit ScratchUser(const std::string& prefix);
    ~ScratchUser();
    ScratchUser(const ScratchUser&) = delete;
    ScratchUser& operator=(const ScratchUser&) = delete;

    // Empty when ready; else why there is no such user, for the test's skip message.
    const std::string& Unavailable() const { return unavailable_; }
    // The user's name; empty when the test's own user is used.
    const std::string& Name() const { return name_; }
    const std::filesystem::path& Home() const { return home_; }
    // For Child: the scratch user's ids, or nothing when no switch is needed.
    std::optional<RunAs> As() const;
    // Hands a file or folder (and all in it) to the user.
    bool Own(const std::filesystem::path& path) const;
    // A copy of a file or folder in the home, the user's own, so the user can run it wherever the original is.
    std::filesystem::path CopyIn(const std::filesystem::path& from, const std::string& name) const;

private:
    std::string name_;
    std::string unavailable_;
    std::filesystem::path home_;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
};

}  // namespace testsupport
