// quorls_windows_data: what the Windows build compiles in, made here with FreeType.
//   quorls_windows_data FACES.cpp ICON.ico
// FACES.cpp holds every bitmap strike the X11 build can pick, as that build loads it;
// ICON.ico the module's icon 100 at 16, 32, 48 and 64 pixels, each period pixel a square.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/graphics/font.h"
#include "platform/graphics/painter.h"
#include "resources/resources.h"

namespace {

using platform::Font;

// Not in the 16-colour palette, so no icon pixel is taken for it.
constexpr ColorRef kTransparent = RGB(0x12, 0x34, 0x56);

bool WriteFaces(const std::string& path) {
    std::ostringstream glyphs;
    std::ostringstream faces;
    std::vector<uint8_t> ink;
    int count = 0;
    for (bool bold : {false, true}) {
        for (int size : Font::BitmapSizes(bold)) {
            const Font& font = Font::Bitmap(size, bold);
            if (!font.IsBitmap()) continue;
            std::string name = "kGlyphs" + std::to_string(count);
            glyphs << "const CompiledGlyph " << name << "[256] = {\n";
            for (int byte = 0; byte < 256; ++byte) {
                const Font::Glyph& g = font.GlyphOf(static_cast<unsigned char>(byte));
                glyphs << "    {" << g.left << ", " << g.top << ", " << g.width << ", " << g.height << ", "
                       << g.advance << ", " << ink.size() << "},\n";
                for (int row = 0; row < g.height; ++row) {
                    for (int col = 0; col < g.width; col += 8) {
                        uint8_t bits = 0;
                        for (int bit = 0; bit < 8 && col + bit < g.width; ++bit) {
                            if (g.ink[static_cast<std::size_t>(row * g.width + col + bit)] != 0) bits |= 0x80 >> bit;
                        }
                        ink.push_back(bits);
                    }
                }
            }
            glyphs << "};\n";
            std::string file = font.FaceFile().substr(font.FaceFile().rfind('/') + 1);
            faces << "    {" << size << ", " << (bold ? "true" : "false") << ", " << font.Ascent() << ", "
                  << font.Descent() << ", \"" << file << "\", " << name << "},\n";
            ++count;
        }
    }
    if (count == 0) {
        std::fprintf(stderr, "quorls_windows_data: no bitmap Helvetica found (install xfonts-75dpi and xfonts-100dpi)\n");
        return false;
    }
    std::ofstream out(path, std::ios::binary);
    out << "// Made by quorls_windows_data from the bitmap Helvetica strikes; not edited by hand.\n"
           "#include \"platform/graphics/compiled/compiled_faces.h\"\n\nnamespace platform {\n\n";
    out << "const uint8_t kCompiledInk[] = {";
    for (std::size_t i = 0; i < ink.size(); ++i) out << (i % 24 == 0 ? "\n    " : " ") << int(ink[i]) << ",";
    out << "\n};\n\n" << glyphs.str() << "\nconst CompiledFace kCompiledFaces[] = {\n" << faces.str()
        << "};\nconst std::size_t kCompiledFaceCount = " << count << ";\n\n}  // namespace platform\n";
    return static_cast<bool>(out.flush());
}

void Put16(std::string& out, unsigned value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}
void Put32(std::string& out, unsigned value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

// One icon image as Windows stores it: a bottom-up 32-bit DIB of twice the height, then the AND mask.
std::string IconImage(const platform::Surface& drawn, int size) {
    std::string image;
    Put32(image, 40);
    Put32(image, static_cast<unsigned>(size));
    Put32(image, static_cast<unsigned>(size * 2));
    Put16(image, 1);
    Put16(image, 32);
    for (int i = 0; i < 6; ++i) Put32(image, 0);
    int maskStride = ((size + 31) / 32) * 4;
    std::string mask(static_cast<std::size_t>(maskStride * size), '\0');
    for (int y = size - 1; y >= 0; --y) {
        for (int x = 0; x < size; ++x) {
            ColorRef color = drawn.Get((2 * x + 1) * drawn.Width() / (2 * size), (2 * y + 1) * drawn.Height() / (2 * size));
            bool clear = color == kTransparent;
            image += static_cast<char>(clear ? 0 : (color >> 16) & 0xFF);
            image += static_cast<char>(clear ? 0 : (color >> 8) & 0xFF);
            image += static_cast<char>(clear ? 0 : color & 0xFF);
            image += static_cast<char>(clear ? 0 : 0xFF);
            if (clear) mask[static_cast<std::size_t>((size - 1 - y) * maskStride + x / 8)] |= static_cast<char>(0x80 >> (x % 8));
        }
    }
    return image + mask;
}

bool WriteIcon(const std::string& path) {
    const platform::IconEntry* icon = nullptr;
    for (std::size_t i = 0; i < ModuleIconCount; ++i) {
        if (ModuleIcons[i].id == 100) icon = &ModuleIcons[i];
    }
    if (icon == nullptr) return false;
    platform::Surface drawn(icon->width, icon->height, kTransparent);
    platform::Painter(drawn).DrawIcon(*icon, 0, 0);
    const int sizes[] = {16, 32, 48, 64};
    std::vector<std::string> images;
    for (int size : sizes) images.push_back(IconImage(drawn, size));
    std::string file;
    Put16(file, 0);
    Put16(file, 1);
    Put16(file, static_cast<unsigned>(images.size()));
    unsigned offset = 6 + 16 * static_cast<unsigned>(images.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
        file += static_cast<char>(sizes[i]);
        file += static_cast<char>(sizes[i]);
        file += '\0';
        file += '\0';
        Put16(file, 1);
        Put16(file, 32);
        Put32(file, static_cast<unsigned>(images[i].size()));
        Put32(file, offset);
        offset += static_cast<unsigned>(images[i].size());
    }
    for (const std::string& image : images) file += image;
    std::ofstream out(path, std::ios::binary);
    out << file;
    return static_cast<bool>(out.flush());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: quorls_windows_data FACES.cpp ICON.ico\n");
        return 2;
    }
    if (!WriteFaces(argv[1])) return 1;
    if (!WriteIcon(argv[2])) {
        std::fprintf(stderr, "quorls_windows_data: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
