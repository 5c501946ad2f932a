// The arrow cursor drawn at the desktop's scale, as the platform's own
// windows show it: a white arrow with a black outline, each pixel a block.
#include <X11/Xutil.h>

#include <array>
#include <vector>

#include "platform/x11/x11_backend_impl.h"

namespace platform {

namespace {

// 'X' outline, '#' fill, '.' clear; the hot spot is the top-left corner.
constexpr std::array<const char*, 19> kArrow = {
    "X...........", "XX..........", "X#X.........", "X##X........", "X###X.......", "X####X......", "X#####X.....",
    "X######X....", "X#######X...", "X########X..", "X#####XXXXX.", "X##X##X.....", "X#X.X##X....", "XX..X##X....",
    "X....X##X...", ".....X##X...", "......X##X..", "......X##X..", ".......XX...",
};
constexpr int kArrowWidth = 12;

// An XBM bitmap of the arrow at the scale with the pixels whose mark is one of marks.
Pixmap ArrowBitmap(Display* display, Window root, int scale, const char* marks) {
    int width = kArrowWidth * scale;
    int height = static_cast<int>(kArrow.size()) * scale;
    int rowBytes = (width + 7) / 8;
    std::vector<char> bits(static_cast<std::size_t>(rowBytes * height), 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            char mark = kArrow[static_cast<std::size_t>(y / scale)][x / scale];
            bool set = mark == marks[0] || mark == marks[1];
            if (set) bits[static_cast<std::size_t>(y * rowBytes + x / 8)] |= static_cast<char>(1 << (x % 8));
        }
    }
    return XCreateBitmapFromData(display, root, bits.data(), static_cast<unsigned>(width),
                                 static_cast<unsigned>(height));
}

}  // namespace

Cursor MakeArrowCursor(Display* display, Window root, int scale) {
    Pixmap source = ArrowBitmap(display, root, scale, "##");
    Pixmap mask = ArrowBitmap(display, root, scale, "#X");
    XColor white{};
    white.red = white.green = white.blue = 0xFFFF;
    XColor black{};
    Cursor cursor = XCreatePixmapCursor(display, source, mask, &white, &black, 0, 0);
    XFreePixmap(display, source);
    XFreePixmap(display, mask);
    return cursor;
}

}  // namespace platform
