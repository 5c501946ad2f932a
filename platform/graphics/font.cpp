// Fonts found through fontconfig and rasterised by FreeType. All 256 glyphs of
// a font are rendered when it is first asked for, so drawing is only a blend
// of cached coverage maps and the FreeType face is closed again at once.
#include "platform/graphics/font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <utility>

namespace platform {
namespace {

constexpr int kDpi = 96;
constexpr int kDefaultPointSize = 8;
constexpr int kSystemPointSize = 10;
constexpr int kMaxPointSize = 96;

int PixelSizeFor(int pointSize) { return (pointSize * kDpi + 36) / 72; }

bool IsControlByte(unsigned char byte) { return byte < 0x20 || (byte >= 0x7F && byte < 0xA0); }

bool SameNameIgnoringCase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b) {
        char ca = (*a >= 'a' && *a <= 'z') ? static_cast<char>(*a - 32) : *a;
        char cb = (*b >= 'a' && *b <= 'z') ? static_cast<char>(*b - 32) : *b;
        if (ca != cb) return false;
    }
    return *a == *b;
}

struct FaceFile {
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
std::optional<FaceFile> FindSansFace(bool bold) {
    if (!FontconfigReady()) return std::nullopt;
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) return std::nullopt;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("DejaVu Sans"));
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    FcPatternAddInteger(pattern, FC_WIDTH, FC_WIDTH_NORMAL);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) return std::nullopt;
    std::optional<FaceFile> found;
    FcChar8* file = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file) {
        found = FaceFile{reinterpret_cast<const char*>(file), 0, false};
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

FT_Library Library() {
    static FT_Library library = [] {
        FT_Library made = nullptr;
        if (FT_Init_FreeType(&made) != 0) made = nullptr;
        return made;
    }();
    return library;
}

void ReportNoFontOnce() {
    static bool reported = false;
    if (reported) return;
    reported = true;
    std::fprintf(stderr, "platform: no usable font found through fontconfig and FreeType; text is drawn as boxes\n");
}

int RoundedScale(long fontUnits, int pixelSize, int unitsPerEm) {
    return static_cast<int>((fontUnits * pixelSize + unitsPerEm / 2) / unitsPerEm);
}

// Coverage is lifted a little before blending: stems blended linearly look thin and grey.
const std::array<uint8_t, 256>& CoverageCurve() {
    static const std::array<uint8_t, 256> curve = [] {
        std::array<uint8_t, 256> made{};
        for (int i = 0; i < 256; ++i) {
            made[i] = static_cast<uint8_t>(std::lround(255.0 * std::pow(i / 255.0, 1.0 / 1.3)));
        }
        return made;
    }();
    return curve;
}

ColorRef Blend(ColorRef under, ColorRef over, unsigned alpha) {
    ColorRef out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        unsigned u = (under >> shift) & 0xFF;
        unsigned o = (over >> shift) & 0xFF;
        unsigned mixed = (o * alpha + u * (255 - alpha) + 127) / 255;
        out |= static_cast<ColorRef>(mixed) << shift;
    }
    return out;
}

}  // namespace

const Font& Font::Get(const char* faceName, int pointSize, bool bold) {
    bool system = faceName == nullptr || SameNameIgnoringCase(faceName, "System");
    if (pointSize < 1 || pointSize > kMaxPointSize) pointSize = system ? kSystemPointSize : kDefaultPointSize;
    return Make(PixelSizeFor(pointSize), bold || system);
}

const Font& Font::System() { return Get(nullptr, kSystemPointSize); }

const Font& Font::Builtin() {
    static const std::unique_ptr<Font> builtin = [] {
        std::unique_ptr<Font> font(new Font(13, false));
        font->MakeBuiltin();
        return font;
    }();
    return *builtin;
}

const Font& Font::Make(int pixelSize, bool bold) {
    static std::map<std::pair<int, bool>, std::unique_ptr<Font>> cache;
    auto key = std::make_pair(pixelSize, bold);
    auto it = cache.find(key);
    if (it != cache.end()) return *it->second;
    std::unique_ptr<Font> font(new Font(pixelSize, bold));
    if (!font->Load()) {
        ReportNoFontOnce();
        font->MakeBuiltin();
    }
    return *cache.emplace(key, std::move(font)).first->second;
}

bool Font::Load() {
    FT_Library library = Library();
    if (!library) return false;
    std::optional<FaceFile> file = FindSansFace(bold_);
    if (!file) return false;
    FT_Face face = nullptr;
    if (FT_New_Face(library, file->path.c_str(), file->index, &face) != 0) return false;
    if (!FT_IS_SCALABLE(face) || FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelSize_)) != 0) {
        FT_Done_Face(face);
        return false;
    }
    bool embolden = bold_ && !file->bold;
    int unitsPerEm = face->units_per_EM > 0 ? face->units_per_EM : 2048;
    ascent_ = RoundedScale(face->ascender, pixelSize_, unitsPerEm);
    descent_ = RoundedScale(-face->descender, pixelSize_, unitsPerEm);

    for (int byte = 0; byte < 256; ++byte) {
        Glyph& glyph = glyphs_[byte];
        glyph = Glyph{};
        if (IsControlByte(static_cast<unsigned char>(byte))) continue;
        // Latin-1 bytes are their own Unicode code points.
        FT_UInt index = FT_Get_Char_Index(face, static_cast<FT_ULong>(byte));
        if (FT_Load_Glyph(face, index, FT_LOAD_TARGET_LIGHT) != 0) continue;
        FT_GlyphSlot slot = face->glyph;
        if (embolden) FT_GlyphSlot_Embolden(slot);
        if (FT_Render_Glyph(slot, FT_RENDER_MODE_LIGHT) != 0) continue;
        glyph.advance = static_cast<int>((slot->advance.x + 32) >> 6);
        const FT_Bitmap& bitmap = slot->bitmap;
        if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY || bitmap.width == 0 || bitmap.rows == 0) continue;
        glyph.left = slot->bitmap_left;
        glyph.top = slot->bitmap_top;
        glyph.width = static_cast<int>(bitmap.width);
        glyph.height = static_cast<int>(bitmap.rows);
        glyph.coverage.resize(static_cast<std::size_t>(glyph.width) * glyph.height);
        const std::array<uint8_t, 256>& curve = CoverageCurve();
        for (int row = 0; row < glyph.height; ++row) {
            const unsigned char* from = bitmap.buffer + static_cast<std::ptrdiff_t>(row) * bitmap.pitch;
            uint8_t* to = glyph.coverage.data() + static_cast<std::ptrdiff_t>(row) * glyph.width;
            for (int col = 0; col < glyph.width; ++col) to[col] = curve[from[col]];
        }
    }
    FT_Done_Face(face);

    int total = 0;
    for (char c = 'a'; c <= 'z'; ++c) total += glyphs_[static_cast<unsigned char>(c)].advance;
    for (char c = 'A'; c <= 'Z'; ++c) total += glyphs_[static_cast<unsigned char>(c)].advance;
    averageWidth_ = (total + 26) / 52;
    if (averageWidth_ <= 0 || Height() <= 0) return false;
    return true;
}

void Font::MakeBuiltin() {
    builtin_ = true;
    ascent_ = 10;
    descent_ = 3;
    averageWidth_ = 6;
    // Each visible byte is a hollow 4 x 7 box on the baseline, so text stays visible and measurable.
    for (int byte = 0; byte < 256; ++byte) {
        Glyph& glyph = glyphs_[byte];
        glyph = Glyph{};
        if (IsControlByte(static_cast<unsigned char>(byte))) continue;
        glyph.advance = 6;
        if (byte == ' ' || byte == 0xA0) continue;
        glyph.left = 1;
        glyph.top = 7;
        glyph.width = 4;
        glyph.height = 7;
        glyph.coverage.assign(28, 255);
        for (int row = 1; row < 6; ++row) {
            glyph.coverage[static_cast<std::size_t>(row) * 4 + 1] = 0;
            glyph.coverage[static_cast<std::size_t>(row) * 4 + 2] = 0;
        }
    }
}

int Font::TextWidth(std::string_view bytes) const {
    int width = 0;
    for (char c : bytes) width += glyphs_[static_cast<unsigned char>(c)].advance;
    return width;
}

std::size_t Font::IndexAtX(std::string_view bytes, int x) const {
    int pen = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        int advance = glyphs_[static_cast<unsigned char>(bytes[i])].advance;
        if (x < pen + (advance + 1) / 2) return i;
        pen += advance;
    }
    return bytes.size();
}

void Font::DrawText(Surface& surface, int x, int y, std::string_view bytes, ColorRef color, const Rect& clip) const {
    Rect area = clip.Intersect(surface.Bounds());
    if (area.Empty()) return;
    int baseline = y + ascent_;
    int pen = x;
    for (char c : bytes) {
        if (pen >= area.right) break;
        const Glyph& glyph = glyphs_[static_cast<unsigned char>(c)];
        int left = pen + glyph.left;
        int top = baseline - glyph.top;
        Rect box = Rect{left, top, left + glyph.width, top + glyph.height}.Intersect(area);
        for (int py = box.top; py < box.bottom; ++py) {
            const uint8_t* row = glyph.coverage.data() + static_cast<std::size_t>(py - top) * glyph.width - left;
            for (int px = box.left; px < box.right; ++px) {
                unsigned alpha = row[px];
                if (alpha == 0) continue;
                surface.Set(px, py, alpha == 255 ? color : Blend(surface.Get(px, py), color, alpha));
            }
        }
        pen += glyph.advance;
    }
}

// ---- text layout --------------------------------------------------------------

MnemonicLabel ParseMnemonic(std::string_view label) {
    MnemonicLabel parsed;
    parsed.text.reserve(label.size());
    for (std::size_t i = 0; i < label.size(); ++i) {
        char c = label[i];
        if (c != '&') {
            parsed.text.push_back(c);
            continue;
        }
        if (i + 1 >= label.size()) break;
        char next = label[++i];
        if (next != '&' && parsed.underline < 0) {
            parsed.underline = static_cast<int>(parsed.text.size());
            parsed.letter = next;
        }
        parsed.text.push_back(next);
    }
    return parsed;
}

namespace {

// Greedy breaking of one paragraph (no '\n' inside) into lines.
void WrapParagraph(const Font& font, std::string_view paragraph, int width, std::vector<std::string_view>& lines) {
    if (width <= 0 || font.TextWidth(paragraph) <= width) {
        lines.push_back(paragraph);
        return;
    }
    std::size_t start = 0;
    while (start < paragraph.size()) {
        int used = 0;
        std::size_t end = start;
        std::size_t lastBreak = std::string_view::npos;
        while (end < paragraph.size()) {
            int advance = font.CharWidth(static_cast<unsigned char>(paragraph[end]));
            if (paragraph[end] == ' ') lastBreak = end;
            if (used + advance > width && paragraph[end] != ' ') break;
            used += advance;
            ++end;
        }
        if (end == paragraph.size()) {
            std::size_t last = end;
            while (last > start && paragraph[last - 1] == ' ') --last;
            lines.push_back(paragraph.substr(start, last - start));
            break;
        }
        std::size_t cut = end;
        if (lastBreak != std::string_view::npos && lastBreak > start) {
            cut = lastBreak;
        } else if (cut == start) {
            cut = start + 1;  // a byte wider than the whole line still goes somewhere
        }
        std::size_t last = cut;
        while (last > start && paragraph[last - 1] == ' ') --last;
        lines.push_back(paragraph.substr(start, last - start));
        start = cut;
        while (start < paragraph.size() && paragraph[start] == ' ') ++start;
    }
}

}  // namespace

std::vector<std::string_view> WrapText(const Font& font, std::string_view text, int width) {
    std::vector<std::string_view> lines;
    if (text.empty()) return lines;
    std::size_t start = 0;
    while (true) {
        std::size_t newline = text.find('\n', start);
        std::size_t end = newline == std::string_view::npos ? text.size() : newline;
        std::string_view paragraph = text.substr(start, end - start);
        if (!paragraph.empty() && paragraph.back() == '\r') paragraph.remove_suffix(1);
        if (paragraph.empty()) {
            lines.push_back(paragraph);
        } else {
            WrapParagraph(font, paragraph, width, lines);
        }
        if (newline == std::string_view::npos) break;
        start = newline + 1;
    }
    return lines;
}

TextExtent MeasureText(const Font& font, std::string_view text, int width) {
    TextExtent extent;
    std::vector<std::string_view> lines = WrapText(font, text, width);
    for (std::string_view line : lines) extent.width = std::max(extent.width, font.TextWidth(line));
    extent.height = static_cast<int>(lines.size()) * font.Height();
    return extent;
}

}  // namespace platform
