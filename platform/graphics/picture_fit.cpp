// The fit: the part of the picture the area shows, then one mean a pixel of the area.
#include "platform/graphics/picture_fit.h"

#include <algorithm>
#include <vector>

namespace platform {

namespace {

// Where each of `count` target pixels starts in `span` source pixels from `first`; the last entry ends the span.
std::vector<int> Edges(int first, int span, int count) {
    std::vector<int> edges(static_cast<std::size_t>(count) + 1);
    for (int i = 0; i <= count; ++i) {
        edges[static_cast<std::size_t>(i)] = first + static_cast<int>(static_cast<int64_t>(i) * span / count);
    }
    return edges;
}

}  // namespace

void FitPicture(const Surface& picture, int width, int height, uint32_t* pixels, std::size_t stride) {
    if (width <= 0 || height <= 0) return;
    int w = picture.Width();
    int h = picture.Height();
    if (w <= 0 || h <= 0) {
        for (int y = 0; y < height; ++y) std::fill_n(pixels + static_cast<std::size_t>(y) * stride, width, 0u);
        return;
    }
    // The part shown: the picture's whole width where the area is wider in proportion, else its whole height.
    int64_t partWidth = w;
    int64_t partHeight = h;
    if (static_cast<int64_t>(width) * h >= static_cast<int64_t>(height) * w) {
        partHeight = std::clamp<int64_t>((static_cast<int64_t>(w) * height + width / 2) / width, 1, h);
    } else {
        partWidth = std::clamp<int64_t>((static_cast<int64_t>(h) * width + height / 2) / height, 1, w);
    }
    std::vector<int> columns = Edges(static_cast<int>((w - partWidth) / 2), static_cast<int>(partWidth), width);
    std::vector<int> rows = Edges(static_cast<int>((h - partHeight) / 2), static_cast<int>(partHeight), height);
    for (int y = 0; y < height; ++y) {
        int top = rows[static_cast<std::size_t>(y)];
        int bottom = std::max(rows[static_cast<std::size_t>(y) + 1], top + 1);
        uint32_t* out = pixels + static_cast<std::size_t>(y) * stride;
        for (int x = 0; x < width; ++x) {
            int left = columns[static_cast<std::size_t>(x)];
            int right = std::max(columns[static_cast<std::size_t>(x) + 1], left + 1);
            uint64_t red = 0;
            uint64_t green = 0;
            uint64_t blue = 0;
            for (int sy = top; sy < bottom; ++sy) {
                const ColorRef* row = picture.Row(sy);
                for (int sx = left; sx < right; ++sx) {
                    red += row[sx] & 0xFF;
                    green += row[sx] >> 8 & 0xFF;
                    blue += row[sx] >> 16 & 0xFF;
                }
            }
            uint64_t n = static_cast<uint64_t>(bottom - top) * static_cast<uint64_t>(right - left);
            out[x] = static_cast<uint32_t>((red + n / 2) / n) << 16 | static_cast<uint32_t>((green + n / 2) / n) << 8 |
                     static_cast<uint32_t>((blue + n / 2) / n);
        }
    }
}

}  // namespace platform
