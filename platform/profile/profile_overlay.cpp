// Values laid over the profile: the host's setting options for one run, and a lock's pinned values.
#include "platform/profile/profile.h"
#include "platform/profile/profile_text.h"

namespace platform {
namespace {

struct ProfileOverlay {
    std::string file;     // the profile file's name as the module spells it
    std::string section;  // the section the values stand in
    ProfileValues values;  // key, value in decimal text
};
ProfileOverlay Overlay;
std::vector<PinnedProfileValue> Pinned;

}  // namespace

void SetProfileOverlay(const std::string& file, const std::string& section, ProfileValues values) {
    Overlay = ProfileOverlay{file, section, std::move(values)};
}

void PinProfileValues(std::vector<PinnedProfileValue> values) { Pinned = std::move(values); }

std::optional<std::string_view> ProfileOverlayValue(const char* file, std::string_view section, std::string_view key) {
    if (file == nullptr) return std::nullopt;
    for (const PinnedProfileValue& pin : Pinned) {
        if (ProfileNamesEqual(file, pin.file) && ProfileNamesEqual(section, pin.section) &&
            ProfileNamesEqual(key, pin.key)) {
            return pin.value;
        }
    }
    if (Overlay.values.empty()) return std::nullopt;
    if (!ProfileNamesEqual(file, Overlay.file) || !ProfileNamesEqual(section, Overlay.section)) return std::nullopt;
    for (const auto& [name, value] : Overlay.values) {
        if (ProfileNamesEqual(key, name)) return value;
    }
    return std::nullopt;
}

}  // namespace platform
