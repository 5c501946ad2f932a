// Values laid over one profile section for one run: the host's setting options.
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

}  // namespace

void SetProfileOverlay(const std::string& file, const std::string& section, ProfileValues values) {
    Overlay = ProfileOverlay{file, section, std::move(values)};
}

const std::string* ProfileOverlayValue(const char* file, std::string_view section, std::string_view key) {
    if (Overlay.values.empty() || file == nullptr) return nullptr;
    if (!ProfileNamesEqual(file, Overlay.file) || !ProfileNamesEqual(section, Overlay.section)) return nullptr;
    for (const auto& [name, value] : Overlay.values) {
        if (ProfileNamesEqual(key, name)) return &value;
    }
    return nullptr;
}

}  // namespace platform
