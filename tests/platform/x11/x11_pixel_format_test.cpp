// Pixel layouts of true-colour visuals: what each colour becomes in image
// bytes, what image bytes read back as, and the layouts that are refused.
#include "platform/x11/x11_pixel_format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform {
namespace {

// Checks PixelFormat against a handful of named layouts, each given as channel masks, bits per
// pixel and byte order. Make turns a Layout into a PixelFormat, which the tests then drive through
// Encode, Decode, ToColor and FromColor and compare with bytes or colours written out by hand. The
// last test calls PixelFormat::Make directly, because there a refusal and its error text are the
// expected result. The layout's name serves only to label failures.
struct Layout {
    const char* name;
    uint32_t red, green, blue;
    int bitsPerPixel;
    bool msbFirst;
};

constexpr Layout kDepth24{"24-bit in 32, LSB first", 0xFF0000, 0xFF00, 0xFF, 32, false};
constexpr Layout kDepth24Msb{"24-bit in 32, MSB first", 0xFF0000, 0xFF00, 0xFF, 32, true};
constexpr Layout kBgr{"32-bit BGR", 0xFF, 0xFF00, 0xFF0000, 32, false};
constexpr Layout kPacked24{"packed 24-bit", 0xFF0000, 0xFF00, 0xFF, 24, false};
constexpr Layout kRgb565{"16-bit 5-6-5", 0xF800, 0x07E0, 0x001F, 16, false};
// Bit 15 belongs to no channel here, which matters to the round-trip test below.
constexpr Layout kRgb555Msb{"15-bit 5-5-5 MSB first", 0x7C00, 0x03E0, 0x001F, 16, true};

// A refused layout is reported with its error text, but the default-constructed format is still
// returned, so the calling test runs on.
PixelFormat Make(const Layout& l) {
    PixelFormat format;
    std::string error;
    EXPECT_TRUE(PixelFormat::Make(l.red, l.green, l.blue, l.bitsPerPixel, l.msbFirst, format, error)) << error;
    return format;
}

TEST(X11PixelFormat, ColoursBecomeTheBytesOfEachLayout) {
    struct Case {
        Layout layout;
        ColorRef color;
        std::vector<uint8_t> bytes;
    };
    // Full red in 5-6-5 is 31 << 11 = 0xF800, stored low byte first as 00 F8; in 5-5-5 it is 31 <<
    // 10 = 0x7C00, stored high byte first as 7C 00.
    const std::vector<Case> cases = {
        {kDepth24, RGB(0x12, 0x34, 0x56), {0x56, 0x34, 0x12, 0x00}},
        {kDepth24Msb, RGB(0x12, 0x34, 0x56), {0x00, 0x12, 0x34, 0x56}},
        {kBgr, RGB(0x12, 0x34, 0x56), {0x12, 0x34, 0x56, 0x00}},
        {kPacked24, RGB(0x12, 0x34, 0x56), {0x56, 0x34, 0x12}},
        {kRgb565, RGB(255, 255, 255), {0xFF, 0xFF}},
        {kRgb565, RGB(255, 0, 0), {0x00, 0xF8}},
        {kRgb565, RGB(0, 255, 0), {0xE0, 0x07}},
        {kRgb565, RGB(0, 0, 255), {0x1F, 0x00}},
        {kRgb555Msb, RGB(255, 0, 0), {0x7C, 0x00}},
        {kRgb565, 0, {0x00, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout.name);
        PixelFormat format = Make(c.layout);
        // The 0xEE filler shows up any byte Encode leaves unwritten, including padding that must
        // be 0. Two pixels are encoded to check the stride: in the packed layout the second starts
        // at byte 3.
        std::vector<uint8_t> out(c.bytes.size() * 2, 0xEE);
        ColorRef two[] = {c.color, c.color};
        format.Encode(two, 2, out.data());
        std::vector<uint8_t> expected = c.bytes;
        expected.insert(expected.end(), c.bytes.begin(), c.bytes.end());
        EXPECT_EQ(out, expected);
    }
}

TEST(X11PixelFormat, ImageBytesReadBackAsColoursWithShortChannelsWidenedToTheFullRange) {
    struct Case {
        Layout layout;
        std::vector<uint8_t> bytes;
        ColorRef color;
    };
    const std::vector<Case> cases = {
        {kDepth24, {0x56, 0x34, 0x12, 0xFF}, RGB(0x12, 0x34, 0x56)},  // the padding byte is not colour
        {kDepth24Msb, {0x00, 0x12, 0x34, 0x56}, RGB(0x12, 0x34, 0x56)},
        {kPacked24, {0x56, 0x34, 0x12}, RGB(0x12, 0x34, 0x56)},
        {kRgb565, {0xFF, 0xFF}, RGB(255, 255, 255)},
        {kRgb565, {0x00, 0xF8}, RGB(255, 0, 0)},
        {kRgb565, {0x20, 0x00}, RGB(0, 4, 0)},  // green 1 of 63
        {kRgb555Msb, {0x03, 0xE0}, RGB(0, 255, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout.name);
        // No case expects this starting value, so a Decode that wrote nothing would fail.
        ColorRef color = 0x12345678;
        Make(c.layout).Decode(c.bytes.data(), 1, &color);
        EXPECT_EQ(color, c.color) << std::hex << color;
    }
}

// A captured 16-bit screen must go back unchanged, or the first frame would differ from the screen.
TEST(X11PixelFormat, EverySixteenBitPixelSurvivesTheRoundTripThroughAColour) {
    for (const Layout& layout : {kRgb565, kRgb555Msb}) {
        SCOPED_TRACE(layout.name);
        PixelFormat format = Make(layout);
        int changed = 0;
        for (uint32_t pixel = 0; pixel < 0x10000; ++pixel) {
            // Bits outside the masks cannot survive a colour. The 5-6-5 masks cover all 65536
            // values, while 5-5-5 leaves out those with bit 15 set and tests 32768.
            if ((pixel & ~(layout.red | layout.green | layout.blue)) != 0) continue;
            changed += format.FromColor(format.ToColor(pixel)) != pixel;
        }
        EXPECT_EQ(changed, 0);
    }
}

TEST(X11PixelFormat, LayoutsThatAreNotTrueColourAreRefused) {
    // The 8-bit masks neither overlap nor have holes, so the pixel size is what rules that layout
    // out.
    const std::vector<Layout> refused = {
        {"8 bits a pixel", 0xE0, 0x1C, 0x03, 8, false},
        {"a missing channel", 0xFF0000, 0, 0xFF, 32, false},
        {"overlapping masks", 0xFF0000, 0xFFFF00, 0xFF, 32, false},
        {"a mask with a hole", 0xF0F000, 0xFF00, 0xFF, 32, false},
        {"a mask wider than the pixel", 0xFF0000, 0xFF00, 0xFF, 16, false},
    };
    for (const Layout& l : refused) {
        SCOPED_TRACE(l.name);
        PixelFormat format;
        std::string error;
        EXPECT_FALSE(PixelFormat::Make(l.red, l.green, l.blue, l.bitsPerPixel, l.msbFirst, format, error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(error.find('\n'), std::string::npos);
    }
}

}  // namespace
}  // namespace platform
