// Where a saver's starting picture comes from: the screen copied as the display allows (or as
// --capture forces), else a stand-in the host draws: the picture the user chose, else the built-in one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// --capture: auto takes the first source that works; ext, wlr and portal try only that one (Wayland);
// none copies nothing, so the stand-in shows.
enum class CaptureChoice : uint8_t { Auto, Ext, Wlr, Portal, None };

class StandInPicture {
public:
    virtual ~StandInPicture() = default;
    // Draws it fitted to width x height into rows of 0x00RRGGBB pixels, `stride` pixels apart.
    virtual void Draw(int width, int height, uint32_t* pixels, std::size_t stride) = 0;
    // What it is, for the line that tells the user: "the picture /home/me/a.png", "the built-in picture".
    virtual std::string Name() = 0;
    // A fault met on the way to it (a broken picture, an empty folder), in one line; empty when none.
    virtual std::string Fault() = 0;
};

}  // namespace platform
