// Pixel layouts of true-colour visuals: 32-, 24- and 16-bit, either byte order.
#include "platform/x11/x11_pixel_format.h"

#include <bit>

#include "platform/graphics/pixel_order.h"

namespace platform {

namespace {

// Turns a visual's colour masks into a shift and a width per channel, then converts pixels and
// colours through them. Make checks the masks first, and the conversions rely on it: a channel
// still at width 0 would make Widen divide by zero. Encode and Decode walk a packed run of pixels,
// pairing FromColor with WritePixel and ReadPixel with ToColor, and take a shorter way for the
// standard layout on a little-endian machine.
bool Contiguous(uint32_t mask) {
    uint32_t shifted = mask >> std::countr_zero(mask);
    return (shifted & (shifted + 1)) == 0;
}

uint32_t ReadPixel(const uint8_t* p, int bytes, bool msbFirst) {
    uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) {
        // Bytes are taken from the most significant down: 0x12 0x34 reads as 0x1234 with msbFirst
        // and as 0x3412 without.
        int byte = msbFirst ? i : bytes - 1 - i;
        value = (value << 8) | p[byte];
    }
    return value;
}

void WritePixel(uint8_t* p, int bytes, bool msbFirst, uint32_t value) {
    for (int i = 0; i < bytes; ++i) {
        int byte = msbFirst ? bytes - 1 - i : i;
        p[byte] = static_cast<uint8_t>(value >> (8 * i));
    }
}

}  // namespace

bool PixelFormat::Make(uint32_t redMask, uint32_t greenMask, uint32_t blueMask, int bitsPerPixel, bool msbFirst,
                       PixelFormat& format, std::string& error) {
    if (bitsPerPixel != 16 && bitsPerPixel != 24 && bitsPerPixel != 32) {
        error = std::to_string(bitsPerPixel) + " bits a pixel is not a true-colour layout this display code handles";
        return false;
    }
    uint32_t masks[] = {redMask, greenMask, blueMask};
    uint64_t limit = uint64_t{1} << bitsPerPixel;
    for (uint32_t mask : masks) {
        // Zero is tested first, as Contiguous would shift by 32 for it. A mask with a gap fails
        // there: 0x05 & 0x06 leaves 0x04. More than 16 bits would make the shift by 16 - width in
        // Scale negative.
        if (mask == 0 || !Contiguous(mask) || mask >= limit || std::popcount(mask) > 16) {
            error = "the visual's colour masks do not describe a true-colour pixel";
            return false;
        }
    }
    if ((redMask & greenMask) != 0 || (redMask & blueMask) != 0 || (greenMask & blueMask) != 0) {
        error = "the visual's colour masks overlap";
        return false;
    }
    // Built aside, so a refused layout leaves format as it was.
    PixelFormat made;
    Channel* channels[] = {&made.red_, &made.green_, &made.blue_};
    for (int i = 0; i < 3; ++i) {
        channels[i]->shift = std::countr_zero(masks[i]);
        channels[i]->width = std::popcount(masks[i]);
    }
    made.bitsPerPixel_ = bitsPerPixel;
    made.msbFirst_ = msbFirst;
    made.standard_ = bitsPerPixel == 32 && !msbFirst && redMask == 0xFF0000 && greenMask == 0xFF00 && blueMask == 0xFF;
    format = made;
    return true;
}

// Wide channels repeat the top bits below, so full stays full: at 10 bits 0xFF gives 0x3FC | 0x3 =
// 0x3FF. Narrow ones drop low bits: at 5 bits 0xFF gives 31.
uint32_t PixelFormat::Scale(uint32_t value8, const Channel& channel) const {
    uint32_t value = channel.width >= 8 ? (value8 << (channel.width - 8)) | (value8 >> (16 - channel.width))
                                        : value8 >> (8 - channel.width);
    return value << channel.shift;
}

// Rounds to the nearest value, and the largest gives 255: at 5 bits, 16 gives (4080 + 15) / 31 =
// 132.
uint32_t PixelFormat::Widen(uint32_t value, const Channel& channel) {
    uint32_t largest = (uint32_t{1} << channel.width) - 1;
    return (value * 255 + largest / 2) / largest;
}

uint32_t PixelFormat::FromColor(ColorRef color) const {
    uint32_t r = color & 0xFF;
    uint32_t g = (color >> 8) & 0xFF;
    uint32_t b = (color >> 16) & 0xFF;
    if (standard_) return (r << 16) | (g << 8) | b;
    return Scale(r, red_) | Scale(g, green_) | Scale(b, blue_);
}

ColorRef PixelFormat::ToColor(uint32_t pixel) const {
    if (standard_) return SwapRedBlue(pixel);
    auto field = [pixel](const Channel& c) { return (pixel >> c.shift) & ((uint32_t{1} << c.width) - 1); };
    return RGB(static_cast<BYTE>(Widen(field(red_), red_)), static_cast<BYTE>(Widen(field(green_), green_)),
               static_cast<BYTE>(Widen(field(blue_), blue_)));
}

void PixelFormat::Encode(const ColorRef* from, int count, uint8_t* to) const {
    int bytes = BytesPerPixel();
    if (standard_ && std::endian::native == std::endian::little) {
        auto* out = reinterpret_cast<uint32_t*>(to);
        for (int i = 0; i < count; ++i) out[i] = SwapRedBlue(from[i]);
        return;
    }
    for (int i = 0; i < count; ++i) WritePixel(to + i * bytes, bytes, msbFirst_, FromColor(from[i]));
}

void PixelFormat::Decode(const uint8_t* from, int count, ColorRef* to) const {
    int bytes = BytesPerPixel();
    if (standard_ && std::endian::native == std::endian::little) {
        const auto* in = reinterpret_cast<const uint32_t*>(from);
        for (int i = 0; i < count; ++i) to[i] = ToColor(in[i]);
        return;
    }
    for (int i = 0; i < count; ++i) to[i] = ToColor(ReadPixel(from + i * bytes, bytes, msbFirst_));
}

}  // namespace platform
