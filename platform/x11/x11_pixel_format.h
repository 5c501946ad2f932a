// How a true-colour X visual lays out one pixel in image data, and the
// conversion between such pixels and 0x00BBGGRR colours. Plain data, no X
// headers: the display code fills it in from the visual and the image.
#pragma once

#include <cstdint>
#include <string>

#include "platform/api.h"

namespace platform {

class PixelFormat {
public:
    // bitsPerPixel 16, 24 or 32; masks as the visual gives them; msbFirst is the image's byte order.
    // False with a one-line reason for a layout this code cannot read or write.
    static bool Make(uint32_t redMask, uint32_t greenMask, uint32_t blueMask, int bitsPerPixel, bool msbFirst,
                     PixelFormat& format, std::string& error);

    int BytesPerPixel() const { return bitsPerPixel_ / 8; }
    uint32_t FromColor(ColorRef color) const;
    ColorRef ToColor(uint32_t pixel) const;

    // count pixels between image bytes and colours.
    void Encode(const ColorRef* from, int count, uint8_t* to) const;
    void Decode(const uint8_t* from, int count, ColorRef* to) const;

private:
    struct Channel {
        int shift = 0;
        int width = 0;
    };
    uint32_t Scale(uint32_t value8, const Channel& channel) const;
    static uint32_t Widen(uint32_t value, const Channel& channel);

    Channel red_, green_, blue_;
    int bitsPerPixel_ = 32;
    bool msbFirst_ = false;
    bool standard_ = false;  // 8 bits a channel at the usual places: the fast paths
};

}  // namespace platform
