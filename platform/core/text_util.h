// Byte-string helpers of the platform's single-byte character set.
#pragma once

#include <string>
#include <string_view>

#include "platform/api.h"

namespace platform {

// a-z and 0xE0-0xFE except 0xF7 move down by 0x20; every other byte stays.
constexpr unsigned char UpperByte(unsigned char c) {
    if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 0x20);
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<unsigned char>(c - 0x20);
    return c;
}

int CompareNoCase(std::string_view a, std::string_view b);
inline bool EqualNoCase(std::string_view a, std::string_view b) { return CompareNoCase(a, b) == 0; }
std::string UpperCopy(std::string_view text);
// The platform's Latin-1 text as displays take titles.
std::string Utf8FromLatin1(std::string_view text);

}  // namespace platform
