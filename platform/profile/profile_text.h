// The text of a profile file: "[section]" lines, "key=value" lines and
// everything else, read and edited without disturbing a byte that the edit
// does not concern.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Upper-cases a-z and the accented small letters 0xE0..0xFE (0xF7 is a sign, not a letter).
unsigned char FoldProfileByte(unsigned char c);
unsigned char LowerProfileByte(unsigned char c);
bool ProfileNamesEqual(std::string_view a, std::string_view b);
std::string LowerProfileName(std::string_view name);
std::string_view TrimProfileBlanks(std::string_view text);

// A present value as the 16-bit platform read it: blanks, an optional sign, decimal digits, the rest
// ignored; no digits reads 0; out-of-range values saturate to the signed 16-bit range.
int16_t ParseProfileInt(std::string_view text);

// The value of the first matching key in the first matching section, blanks trimmed.
std::optional<std::string_view> FindProfileValue(std::string_view text, std::string_view section,
                                                 std::string_view key);

// False for what would not read back as one entry once written: line breaks, ']' in a
// section, '=' in a key, a key that would read as a comment or a header, empty names.
bool IsWritableProfileEntry(std::string_view section, std::string_view key, std::optional<std::string_view> value);

// Sets the key, or with no value removes its lines from the section, leaving every other
// byte; false when the text needs no change.
bool EditProfileText(std::string_view text, std::string_view section, std::string_view key,
                     std::optional<std::string_view> value, std::string& edited);

}  // namespace platform
