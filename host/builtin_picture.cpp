// The built-in screen picture: a hue sweep under diagonal bands, with discs
// and boxes of pure colour on top.
#include "host/builtin_picture.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace platform {
namespace {

// hue 0..1535 around the colour wheel; value 0..255 is the brightest channel.
ColorRef Hue(int hue, int value) {
    hue = ((hue % 1536) + 1536) % 1536;
    int rising = (hue % 256) * value / 255;
    int falling = value - rising;
    switch (hue / 256) {
        case 0: return RGB(static_cast<BYTE>(value), static_cast<BYTE>(rising), 0);
        case 1: return RGB(static_cast<BYTE>(falling), static_cast<BYTE>(value), 0);
        case 2: return RGB(0, static_cast<BYTE>(value), static_cast<BYTE>(rising));
        case 3: return RGB(0, static_cast<BYTE>(falling), static_cast<BYTE>(value));
        case 4: return RGB(static_cast<BYTE>(rising), 0, static_cast<BYTE>(value));
        default: return RGB(static_cast<BYTE>(value), 0, static_cast<BYTE>(falling));
    }
}

struct Disc {
    int cx, cy, r;  // thousandths of the width (x, r) and height (y)
    int hue;
};

struct Box {
    int left, top, right, bottom;  // thousandths of the size
    int hue;
};

constexpr std::array<Disc, 5> kDiscs{{
    {200, 280, 110, 0}, {720, 240, 140, 512}, {460, 640, 90, 1024}, {860, 760, 80, 256}, {120, 780, 70, 1280},
}};

constexpr std::array<Box, 4> kBoxes{{
    {330, 120, 520, 300, 768}, {580, 480, 780, 620, 128}, {60, 480, 260, 560, 1152}, {820, 60, 960, 400, 640},
}};

}  // namespace

Surface BuiltinPicture(int width, int height) {
    // The gradient below writes every pixel.
    Surface picture = Surface::Unset(width, height);
    int w = std::max(width, 1);
    int h = std::max(height, 1);
    // The divisions by the size once a column and once a diagonal, not at every pixel.
    std::vector<int> columnHue(static_cast<std::size_t>(std::max(width, 0)));
    for (int x = 0; x < width; ++x) columnHue[static_cast<std::size_t>(x)] = x * 1536 / w;
    std::vector<int> diagonalBand(static_cast<std::size_t>(std::max(width + 2 * height, 0)));
    for (int t = 0; t < width + 2 * height; ++t) diagonalBand[static_cast<std::size_t>(t)] = (t * 12 / (w + 2 * h)) % 2;
    for (int y = 0; y < height; ++y) {
        ColorRef* row = picture.MutableRow(y);
        int rowHue = y * 256 / h;
        int rowValue = 200 + 55 * y / h;
        for (int x = 0; x < width; ++x) {
            int band = diagonalBand[static_cast<std::size_t>(x + 2 * y)];
            row[x] = Hue(columnHue[static_cast<std::size_t>(x)] + rowHue + band * 640, band ? 255 : rowValue);
        }
    }
    int unit = std::min(w, h);
    for (const Box& box : kBoxes) {
        Rect area{box.left * w / 1000, box.top * h / 1000, box.right * w / 1000, box.bottom * h / 1000};
        picture.Fill(area, Hue(box.hue, 255));
        int border = std::max(unit / 80, 1);
        Rect inner{area.left + border, area.top + border, area.right - border, area.bottom - border};
        picture.Fill(inner, Hue(box.hue + 768, 255));
    }
    for (const Disc& disc : kDiscs) {
        int cx = disc.cx * w / 1000;
        int cy = disc.cy * h / 1000;
        int r = disc.r * unit / 1000;
        for (int y = std::max(cy - r, 0); y <= std::min(cy + r, height - 1); ++y) {
            ColorRef* row = picture.MutableRow(y);
            for (int x = std::max(cx - r, 0); x <= std::min(cx + r, width - 1); ++x) {
                int64_t d2 = static_cast<int64_t>(x - cx) * (x - cx) + static_cast<int64_t>(y - cy) * (y - cy);
                if (d2 > static_cast<int64_t>(r) * r) continue;
                // Rings of alternating hue, so the discs read as targets.
                int ring = r > 0 ? static_cast<int>(d2 * 6 / (static_cast<int64_t>(r) * r + 1)) : 0;
                row[x] = Hue(disc.hue + (ring % 2) * 384, 255);
            }
        }
    }
    picture.ClearChanges();
    return picture;
}

}  // namespace platform
