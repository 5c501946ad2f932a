// AnsiUpper, lstrcmpi and lstrlen over the single-byte character set.
#include <cstring>

#include "platform/core/text_util.h"

namespace platform {

// Compares, upper-cases and converts byte strings through UpperByte, one byte at a time and
// without regard to the locale. The exported functions at the end wrap these helpers for C strings
// and accept null.
int CompareNoCase(std::string_view a, std::string_view b) {
    std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        int x = UpperByte(static_cast<unsigned char>(a[i]));
        int y = UpperByte(static_cast<unsigned char>(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    // With equal beginnings the shorter string comes first: "ab" before "ABC".
    return a.size() < b.size() ? -1 : 1;
}

std::string UpperCopy(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) c = static_cast<char>(UpperByte(static_cast<unsigned char>(c)));
    return upper;
}

std::string Utf8FromLatin1(std::string_view text) {
    std::string out;
    for (unsigned char c : text) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            // Bytes from 0x80 up become two: 0xE9 gives 0xC3 0xA9.
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

}  // namespace platform

LPSTR AnsiUpper(LPSTR text) {
    if (text == nullptr) return text;
    for (char* p = text; *p != '\0'; ++p) *p = static_cast<char>(platform::UpperByte(static_cast<unsigned char>(*p)));
    return text;
}

int16_t lstrcmpi(LPCSTR a, LPCSTR b) {
    // Null compares as an empty string, so two nulls are equal.
    return static_cast<int16_t>(platform::CompareNoCase(a == nullptr ? "" : a, b == nullptr ? "" : b));
}

int16_t lstrlen(LPCSTR text) { return text == nullptr ? 0 : static_cast<int16_t>(std::strlen(text)); }
