// The encoded form of a password as the profile stores it, for the profiles that tests write.
#pragma once

#include <string>

namespace testsupport {

std::string StoredPassword(const char* text);

}  // namespace testsupport
