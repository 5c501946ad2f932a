// Fonts from the faces compiled into the program: the bitmap strikes as the
// X11 build loads them, chosen the same way, with no outline fallback.
#include <cstdlib>

#include "platform/graphics/compiled/compiled_faces.h"
#include "platform/graphics/font.h"

namespace platform {
namespace {

// The strike nearest to pixelSize; between two as near, the larger, as the X11 build picks.
const CompiledFace* FaceFor(int pixelSize, bool bold) {
    const CompiledFace* chosen = nullptr;
    for (std::size_t i = 0; i < kCompiledFaceCount; ++i) {
        const CompiledFace& face = kCompiledFaces[i];
        if (face.bold != bold) continue;
        if (chosen == nullptr || std::abs(face.pixelSize - pixelSize) <= std::abs(chosen->pixelSize - pixelSize))
            chosen = &face;
    }
    return chosen;
}

}  // namespace

std::vector<int> Font::BitmapSizes(bool bold) {
    std::vector<int> sizes;
    for (std::size_t i = 0; i < kCompiledFaceCount; ++i) {
        if (kCompiledFaces[i].bold == bold) sizes.push_back(kCompiledFaces[i].pixelSize);
    }
    return sizes;
}

bool Font::LoadBitmap() {
    const CompiledFace* face = FaceFor(pixelSize_, bold_);
    if (face == nullptr) return false;
    ascent_ = face->ascent;
    descent_ = face->descent;
    for (int byte = 0; byte < 256; ++byte) {
        const CompiledGlyph& from = face->glyphs[byte];
        Glyph& glyph = glyphs_[byte];
        glyph = Glyph{from.left, from.top, from.width, from.height, from.advance, {}};
        glyph.ink.resize(static_cast<std::size_t>(from.width) * from.height);
        const uint8_t* bits = kCompiledInk + from.ink;
        int stride = (from.width + 7) / 8;
        for (int row = 0; row < from.height; ++row) {
            for (int col = 0; col < from.width; ++col) {
                bool inked = (bits[row * stride + col / 8] & (0x80 >> (col % 8))) != 0;
                glyph.ink[static_cast<std::size_t>(row * from.width + col)] = inked ? 1 : 0;
            }
        }
    }
    if (!MeasureAverageWidth()) return false;
    bitmap_ = true;
    faceFile_ = face->file;
    return true;
}

// No outline faces are compiled in: a size no strike serves falls to the built-in stand-in.
bool Font::LoadOutline() { return false; }

}  // namespace platform
