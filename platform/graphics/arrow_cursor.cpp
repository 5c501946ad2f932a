// The arrow, drawn from a picture of its pixels: X outline, . inside, blank outside.
#include "platform/graphics/arrow_cursor.h"

#include <cstring>

namespace platform {

namespace {

// Turns a picture made of text rows into cursor pixels, once, on the first call of ArrowCursor,
// and hands out the same image afterwards. All rows must be equally long, because Draw takes the
// width from the first one and reads that many characters from each.
constexpr const char* kArrow[] = {
    "X           ",
    "XX          ",
    "X.X         ",
    "X..X        ",
    "X...X       ",
    "X....X      ",
    "X.....X     ",
    "X......X    ",
    "X.......X   ",
    "X........X  ",
    "X.........X ",
    "X......XXXXX",
    "X...X..X    ",
    "X..XX..X    ",
    "X.X  X..X   ",
    "XX   X..X   ",
    "X     X..X  ",
    "      X..X  ",
    "       XX   ",
};

CursorImage Draw() {
    CursorImage image;
    image.height = static_cast<int>(sizeof kArrow / sizeof kArrow[0]);
    image.width = static_cast<int>(std::strlen(kArrow[0]));
    image.argb.reserve(static_cast<std::size_t>(image.width) * image.height);
    for (const char* row : kArrow) {
        for (int x = 0; x < image.width; ++x) {
            // The blank pixels are zero in colour as well as alpha, as premultiplied ARGB
            // requires.
            image.argb.push_back(row[x] == 'X' ? 0xFF000000u : row[x] == '.' ? 0xFFFFFFFFu : 0u);
        }
    }
    return image;
}

}  // namespace

const CursorImage& ArrowCursor() {
    static const CursorImage arrow = Draw();
    return arrow;
}

}  // namespace platform
