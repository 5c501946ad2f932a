// Fonts from the bitmap Helvetica strikes of the X11 font packages, read by
// FreeType, with a hinted outline face from fontconfig when those files are
// missing. All 256 glyphs of a font are rendered monochrome when it is first
// asked for, so drawing only sets inked pixels and the face is closed at once.
#include "platform/graphics/font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace platform {
namespace {

FT_Library Library() {
    static FT_Library library = [] {
        FT_Library made = nullptr;
        if (FT_Init_FreeType(&made) != 0) made = nullptr;
        return made;
    }();
    return library;
}

// ---- bitmap strikes ---------------------------------------------------------------------------

struct Strike {
    int pixelSize;
    std::string path;
};

// Where Debian's xfonts-100dpi and xfonts-75dpi put them; fixed, so every run picks the same files.
constexpr const char* kStrikeFolders[] = {"/usr/share/fonts/X11/100dpi", "/usr/share/fonts/X11/75dpi"};
constexpr const char* kStrikePoints[] = {"08", "10", "12", "14", "18", "24"};

// The Latin-1 Helvetica strikes of one weight by pixel size; at equal sizes the 100 dpi design is kept.
const std::vector<Strike>& Strikes(bool bold) {
    static const std::array<std::vector<Strike>, 2> found = [] {
        std::array<std::vector<Strike>, 2> made;
        FT_Library library = Library();
        if (!library) return made;
        for (int weight = 0; weight < 2; ++weight) {
            for (const char* folder : kStrikeFolders) {
                for (const char* points : kStrikePoints) {
                    std::string path = std::string(folder) + (weight ? "/helvB" : "/helvR") + points + "-ISO8859-1.pcf.gz";
                    FT_Face face = nullptr;
                    if (FT_New_Face(library, path.c_str(), 0, &face) != 0) continue;
                    if (FT_HAS_FIXED_SIZES(face) && face->num_fixed_sizes > 0) {
                        int pixels = static_cast<int>((face->available_sizes[0].y_ppem + 32) >> 6);
                        auto& list = made[weight];
                        bool known = std::any_of(list.begin(), list.end(), [&](const Strike& s) { return s.pixelSize == pixels; });
                        if (pixels > 0 && !known) list.push_back({pixels, path});
                    }
                    FT_Done_Face(face);
                }
            }
            std::sort(made[weight].begin(), made[weight].end(),
                      [](const Strike& a, const Strike& b) { return a.pixelSize < b.pixelSize; });
        }
        return made;
    }();
    return found[bold ? 1 : 0];
}

// The strike nearest to pixelSize; between two as near, the larger, whose taller line gives a
// label room (the 12-pixel bold leaves a 12-unit default button's label a pixel short).
const Strike* StrikeFor(int pixelSize, bool bold) {
    const Strike* chosen = nullptr;
    for (const Strike& strike : Strikes(bold)) {
        if (chosen == nullptr || std::abs(strike.pixelSize - pixelSize) <= std::abs(chosen->pixelSize - pixelSize))
            chosen = &strike;
    }
    return chosen;
}

// ---- the outline fallback ---------------------------------------------------------------------

struct OutlineFile {
    std::string path;
    int index = 0;
    bool bold = false;  // the file itself is bold (otherwise boldness is synthesised)
};

bool FontconfigReady() {
    static const bool ready = [] {
        if (!FcInit()) return false;
        // Fonts keep only their rendered glyphs, so fontconfig can be shut down at exit (it frees its configuration).
        std::atexit([] { FcFini(); });
        return true;
    }();
    return ready;
}

// DejaVu Sans first, then whatever the machine calls sans-serif.
std::optional<OutlineFile> FindSansFace(bool bold) {
    if (!FontconfigReady()) return std::nullopt;
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) return std::nullopt;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("DejaVu Sans"));
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    FcPatternAddInteger(pattern, FC_WIDTH, FC_WIDTH_NORMAL);
    FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) return std::nullopt;
    std::optional<OutlineFile> found;
    FcChar8* file = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file) {
        found = OutlineFile{reinterpret_cast<const char*>(file), 0, false};
        int index = 0;
        if (FcPatternGetInteger(match, FC_INDEX, 0, &index) == FcResultMatch) found->index = index;
        int weight = FC_WEIGHT_REGULAR;
        if (FcPatternGetInteger(match, FC_WEIGHT, 0, &weight) == FcResultMatch) {
            found->bold = weight >= FC_WEIGHT_DEMIBOLD;
        }
    }
    FcPatternDestroy(match);
    return found;
}

int RoundedScale(long fontUnits, int pixelSize, int unitsPerEm) {
    return static_cast<int>((fontUnits * pixelSize + unitsPerEm / 2) / unitsPerEm);
}

}  // namespace

std::vector<int> Font::BitmapSizes(bool bold) {
    std::vector<int> sizes;
    for (const Strike& strike : Strikes(bold)) sizes.push_back(strike.pixelSize);
    return sizes;
}

bool Font::LoadBitmap() {
    const Strike* strike = StrikeFor(pixelSize_, bold_);
    if (strike == nullptr) return false;
    FT_Face face = nullptr;
    if (FT_New_Face(Library(), strike->path.c_str(), 0, &face) != 0) return false;
    if (FT_Select_Size(face, 0) != 0) {
        FT_Done_Face(face);
        return false;
    }
    ascent_ = static_cast<int>((face->size->metrics.ascender + 32) >> 6);
    descent_ = static_cast<int>((-face->size->metrics.descender + 32) >> 6);
    bool loaded = LoadGlyphs(face, false);
    FT_Done_Face(face);
    if (!loaded) return false;
    bitmap_ = true;
    faceFile_ = strike->path;
    return true;
}

bool Font::LoadOutline() {
    FT_Library library = Library();
    if (!library) return false;
    std::optional<OutlineFile> file = FindSansFace(bold_);
    if (!file) return false;
    FT_Face face = nullptr;
    if (FT_New_Face(library, file->path.c_str(), file->index, &face) != 0) return false;
    if (!FT_IS_SCALABLE(face) || FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelSize_)) != 0) {
        FT_Done_Face(face);
        return false;
    }
    int unitsPerEm = face->units_per_EM > 0 ? face->units_per_EM : 2048;
    ascent_ = RoundedScale(face->ascender, pixelSize_, unitsPerEm);
    descent_ = RoundedScale(-face->descender, pixelSize_, unitsPerEm);
    bool loaded = LoadGlyphs(face, bold_ && !file->bold);
    FT_Done_Face(face);
    if (!loaded) return false;
    faceFile_ = file->path;
    return true;
}

// Renders the 224 printable Latin-1 glyphs one bit deep; the line grows to hold every one of them.
bool Font::LoadGlyphs(FT_Face face, bool embolden) {
    bool outline = FT_IS_SCALABLE(face);
    for (int byte = 0; byte < 256; ++byte) {
        Glyph& glyph = glyphs_[byte];
        glyph = Glyph{};
        if (Font::IsControlByte(static_cast<unsigned char>(byte))) continue;
        // Latin-1 bytes are their own Unicode code points.
        FT_UInt index = FT_Get_Char_Index(face, static_cast<FT_ULong>(byte));
        if (FT_Load_Glyph(face, index, outline ? FT_LOAD_TARGET_MONO : FT_LOAD_DEFAULT) != 0) continue;
        FT_GlyphSlot slot = face->glyph;
        if (embolden) FT_GlyphSlot_Embolden(slot);
        if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) != 0) continue;
        glyph.advance = static_cast<int>((slot->advance.x + 32) >> 6);
        const FT_Bitmap& bitmap = slot->bitmap;
        if (bitmap.width == 0 || bitmap.rows == 0) continue;
        if (bitmap.pixel_mode != FT_PIXEL_MODE_MONO && bitmap.pixel_mode != FT_PIXEL_MODE_GRAY) continue;
        glyph.left = slot->bitmap_left;
        glyph.top = slot->bitmap_top;
        glyph.width = static_cast<int>(bitmap.width);
        glyph.height = static_cast<int>(bitmap.rows);
        glyph.ink.resize(static_cast<std::size_t>(glyph.width) * glyph.height);
        for (int row = 0; row < glyph.height; ++row) {
            const unsigned char* from = bitmap.buffer + static_cast<std::ptrdiff_t>(row) * bitmap.pitch;
            uint8_t* to = glyph.ink.data() + static_cast<std::ptrdiff_t>(row) * glyph.width;
            for (int col = 0; col < glyph.width; ++col) {
                bool inked = bitmap.pixel_mode == FT_PIXEL_MODE_MONO ? (from[col >> 3] & (0x80 >> (col & 7))) != 0
                                                                    : from[col] >= 128;
                to[col] = inked ? 1 : 0;
            }
        }
        ascent_ = std::max(ascent_, glyph.top);
        descent_ = std::max(descent_, glyph.height - glyph.top);
    }

    return MeasureAverageWidth();
}

}  // namespace platform
