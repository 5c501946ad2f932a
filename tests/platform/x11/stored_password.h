// The encoded form of a password as the profile stores it, for the X11 tests' profiles.
#pragma once

#include <string>

namespace x11_test {

std::string StoredPassword(const char* text);

}  // namespace x11_test
