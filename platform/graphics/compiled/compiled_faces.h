// The bitmap faces compiled into a program that has no FreeType (the Windows
// build): each strike's metrics and glyphs, made on the build machine from the
// same files and the same code as the X11 build draws with.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

struct CompiledGlyph {
    int16_t left;
    int16_t top;
    int16_t width;
    int16_t height;
    int16_t advance;
    uint32_t ink;  // first byte in kCompiledInk: rows of width bits, each row starting a byte
};

struct CompiledFace {
    int pixelSize;
    bool bold;
    int ascent;
    int descent;
    const char* file;  // the strike it was made from
    const CompiledGlyph* glyphs;  // 256, by byte
};

extern const CompiledFace kCompiledFaces[];
extern const std::size_t kCompiledFaceCount;
extern const uint8_t kCompiledInk[];

}  // namespace platform
