// The profile reader on any text, and a write on what it read. The input is
// six lines (a set-or-remove flag, section, key, value, and a second section
// and key to watch) and then the file's text. A write must read back as
// written and leave every other key's value as it was.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "platform/profile/profile_text.h"

namespace {

std::string_view TakeLine(std::string_view& rest) {
    std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    return line;
}

void Require(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace platform;
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    bool remove = TakeLine(rest) == "remove";
    // Names are trimmed as WritePrivateProfileString trims them.
    std::string_view section = TrimProfileBlanks(TakeLine(rest));
    std::string_view key = TrimProfileBlanks(TakeLine(rest));
    std::optional<std::string_view> value = TakeLine(rest);
    if (remove) value.reset();
    std::string_view watchedSection = TrimProfileBlanks(TakeLine(rest));
    std::string_view watchedKey = TrimProfileBlanks(TakeLine(rest));
    std::string_view text = rest;

    std::optional<std::string_view> watchedBefore = FindProfileValue(text, watchedSection, watchedKey);
    if (!IsWritableProfileEntry(section, key, value)) return 0;

    std::string edited;
    std::string_view after = EditProfileText(text, section, key, value, edited) ? std::string_view(edited) : text;
    std::optional<std::string_view> readBack = FindProfileValue(after, section, key);
    if (value) {
        Require(readBack.has_value() && *readBack == TrimProfileBlanks(*value));
    } else {
        Require(!readBack.has_value());
    }
    bool sameEntry = ProfileNamesEqual(watchedSection, section) && ProfileNamesEqual(watchedKey, key);
    if (!sameEntry) Require(FindProfileValue(after, watchedSection, watchedKey) == watchedBefore);
    return 0;
}
