// The stand-in for a screen that cannot be copied: the picture the user chose (--picture, else the
// profile's Picture key), a PNG or one picked at random from a folder's PNGs, else the
// built-in picture. The file is read the first time it is needed, and then kept for the run.
#pragma once

#include <optional>
#include <string>

#include "platform/graphics/surface.h"
#include "platform/guardian/picture_source.h"

namespace platform {

// Where the profile keeps the choice: a key of the host's own in the saver's section, which the settings
// dialog leaves alone.
constexpr const char* kPictureFile = "CONTROL.INI";
constexpr const char* kPictureSection = "Screen Saver.Quorls";
constexpr const char* kPictureKey = "Picture";

class ChosenPicture : public StandInPicture {
public:
    // option: --picture's value; empty reads the profile's key (so the profile directory is set first).
    explicit ChosenPicture(const std::string& option);

    // The user named a picture, in either place.
    bool Named() const { return !named_.empty(); }

    void Draw(int width, int height, uint32_t* pixels, std::size_t stride) override;
    // The same into a surface of the platform's own pixel order.
    void DrawInto(Surface& surface);
    std::string Name() override;
    std::string Fault() override;

private:
    void Load();

    std::string named_;       // the file or folder, with ~/ made the home folder's
    std::string fault_;
    bool loaded_ = false;
    std::string file_;        // the PNG read
    std::optional<Surface> picture_;
};

}  // namespace platform
