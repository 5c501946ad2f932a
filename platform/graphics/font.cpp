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
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <utility>

namespace platform {
namespace {

// Finds a font file, renders its glyphs into one-bit ink arrays and then measures, wraps and draws
// text from those arrays alone. Requests arrive through Get, System or Outline and meet in Make,
// which caches each result and tries the bitmap strikes, then the outline face, then hollow boxes,
// so a caller gets a usable font even with no font files. Both loaders set the line metrics first
// and then call LoadGlyphs, which may enlarge them. WrapText and MeasureText rely only on the
// advances stored there.
constexpr int kDpi = 96;
constexpr int kDefaultPointSize = 8;
constexpr int kSystemPointSize = 10;
constexpr int kMaxPointSize = 96;

// Adding 36, half of 72, rounds to the nearest pixel: 8 points give 804 / 72 = 11 pixels, 10
// points give 13 and 96 points give 128.
int PixelSizeFor(int pointSize) { return (pointSize * kDpi + 36) / 72; }

// Covers both control ranges of Latin-1, 0x00 to 0x1F and 0x7F to 0x9F; these bytes keep an empty
// glyph with no advance.
bool IsControlByte(unsigned char byte) { return byte < 0x20 || (byte >= 0x7F && byte < 0xA0); }

// Folds ASCII letters only, so the result does not depend on the locale. Neither pointer may be
// null.
bool SameNameIgnoringCase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b) {
        char ca = (*a >= 'a' && *a <= 'z') ? static_cast<char>(*a - 32) : *a;
        char cb = (*b >= 'a' && *b <= 'z') ? static_cast<char>(*b - 32) : *b;
        if (ca != cb) return false;
    }
    // Equal only if both strings ended together, so a mere prefix does not match.
    return *a == *b;
}

// Starts FreeType on first use and keeps it for the life of the process; a failed start is
// remembered as null and not retried.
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
    // The folders are probed once per process, so a strike installed later is not noticed. Without
    // FreeType both lists stay empty, which is why LoadBitmap never reaches FT_New_Face with a
    // null library.
    static const std::array<std::vector<Strike>, 2> found = [] {
        std::array<std::vector<Strike>, 2> made;
        FT_Library library = Library();
        if (!library) return made;
        for (int weight = 0; weight < 2; ++weight) {
            for (const char* folder : kStrikeFolders) {
                for (const char* points : kStrikePoints) {
                    std::string path = std::string(folder) + (weight ? "/helvB" : "/helvR") + points + "-ISO8859-1.pcf.gz";
                    FT_Face face = nullptr;
                    // A missing file is normal here and simply leaves that size out.
                    if (FT_New_Face(library, path.c_str(), 0, &face) != 0) continue;
                    if (FT_HAS_FIXED_SIZES(face) && face->num_fixed_sizes > 0) {
                        // y_ppem is in 26.6 fixed point, 64 units to the pixel, so adding 32
                        // before the shift rounds: 704 becomes 11.
                        int pixels = static_cast<int>((face->available_sizes[0].y_ppem + 32) >> 6);
                        auto& list = made[weight];
                        bool known = std::any_of(list.begin(), list.end(), [&](const Strike& s) { return s.pixelSize == pixels; });
                        if (pixels > 0 && !known) list.push_back({pixels, path});
                    }
                    FT_Done_Face(face);
                }
            }
            // StrikeFor needs ascending order, because its tie rule lets the later entry win.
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
        // With <= a tie goes to the later, larger strike: if 12 and 14 are present and 13 is
        // wanted, both are 1 away and 14 replaces 12. The result is null only when the list is
        // empty.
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
    // Both substitutions must come before the match: the first applies the configured rules and
    // aliases, such as the one behind sans-serif, and the second fills in the properties still
    // unset.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) return std::nullopt;
    std::optional<OutlineFile> found;
    FcChar8* file = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file) {
        // The path is copied into a std::string because the match owns the characters and is
        // destroyed below.
        found = OutlineFile{reinterpret_cast<const char*>(file), 0, false};
        int index = 0;
        if (FcPatternGetInteger(match, FC_INDEX, 0, &index) == FcResultMatch) found->index = index;
        int weight = FC_WEIGHT_REGULAR;
        if (FcPatternGetInteger(match, FC_WEIGHT, 0, &weight) == FcResultMatch) {
            // Demibold and heavier count as bold, so LoadOutline does not thicken strokes that are
            // heavy already.
            found->bold = weight >= FC_WEIGHT_DEMIBOLD;
        }
    }
    FcPatternDestroy(match);
    return found;
}

void ReportNoFontOnce() {
    static bool reported = false;
    if (reported) return;
    reported = true;
    std::fprintf(stderr, "platform: no usable font found (bitmap Helvetica or fontconfig's sans); text is drawn as boxes\n");
}

// Rounds to nearest for values that are not negative, so callers negate a descender first. For
// example, 1500 units at 13 pixels and 2048 units per em give (19500 + 1024) / 2048 = 10.
int RoundedScale(long fontUnits, int pixelSize, int unitsPerEm) {
    return static_cast<int>((fontUnits * pixelSize + unitsPerEm / 2) / unitsPerEm);
}

}  // namespace

// A null name or "System" selects the system font, which is bold whatever the caller passes. Any
// other name leads to the same Helvetica search, since the name is not passed on to Make.
const Font& Font::Get(const char* faceName, int pointSize, bool bold) {
    bool system = faceName == nullptr || SameNameIgnoringCase(faceName, "System");
    // A size out of range is replaced by the default, not clamped: 0 points for an ordinary face
    // becomes 8 points, hence 11 pixels.
    if (pointSize < 1 || pointSize > kMaxPointSize) pointSize = system ? kSystemPointSize : kDefaultPointSize;
    return Make(PixelSizeFor(pointSize), bold || system, true);
}

const Font& Font::System() { return Get(nullptr, kSystemPointSize); }

// Bypasses the strikes, so the face is scaled to the requested size instead of taking the nearest
// one available. Sizes are clamped to 1 through 128 pixels.
const Font& Font::Outline(int pixelSize, bool bold) { return Make(std::clamp(pixelSize, 1, PixelSizeFor(kMaxPointSize)), bold, false); }

// Gives the box font directly, without looking for any file; its 13 pixels are the ascent of 10
// plus the descent of 3 set in MakeBuiltin.
const Font& Font::Builtin() {
    static const std::unique_ptr<Font> builtin = [] {
        std::unique_ptr<Font> font(new Font(13, false));
        font->MakeBuiltin();
        return font;
    }();
    return *builtin;
}

const Font& Font::Make(int pixelSize, bool bold, bool bitmapAllowed) {
    // Entries are never removed and each font sits behind its own pointer, so a returned reference
    // stays valid while the map grows. The key holds the requested size, so two sizes served by
    // the same strike are cached separately.
    static std::map<std::tuple<int, bool, bool>, std::unique_ptr<Font>> cache;
    auto key = std::make_tuple(pixelSize, bold, bitmapAllowed);
    auto it = cache.find(key);
    if (it != cache.end()) return *it->second;
    std::unique_ptr<Font> font(new Font(pixelSize, bold));
    // A loader that fails halfway may leave glyphs and metrics behind; the next one overwrites
    // them all. The box fallback is cached like any other result, so the search is not repeated
    // for that key.
    if (!(bitmapAllowed && font->LoadBitmap()) && !font->LoadOutline()) {
        ReportNoFontOnce();
        font->MakeBuiltin();
    }
    return *cache.emplace(key, std::move(font)).first->second;
}

bool Font::LoadBitmap() {
    const Strike* strike = StrikeFor(pixelSize_, bold_);
    if (strike == nullptr) return false;
    FT_Face face = nullptr;
    if (FT_New_Face(Library(), strike->path.c_str(), 0, &face) != 0) return false;
    // A bitmap face has no current size until one is selected; entry 0 is the one Strikes
    // measured.
    if (FT_Select_Size(face, 0) != 0) {
        FT_Done_Face(face);
        return false;
    }
    ascent_ = static_cast<int>((face->size->metrics.ascender + 32) >> 6);
    // FreeType gives the descender as a negative number below the baseline, while descent_ is kept
    // as a positive distance.
    descent_ = static_cast<int>((-face->size->metrics.descender + 32) >> 6);
    bool loaded = LoadGlyphs(face, false);
    // The face can be closed whatever the outcome, because LoadGlyphs copies the pixels it needs.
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
    // Guards the divisions in RoundedScale against a face that reports no em size.
    int unitsPerEm = face->units_per_EM > 0 ? face->units_per_EM : 2048;
    ascent_ = RoundedScale(face->ascender, pixelSize_, unitsPerEm);
    descent_ = RoundedScale(-face->descender, pixelSize_, unitsPerEm);
    // Strokes are thickened only when bold was asked for and fontconfig could offer just a lighter
    // file.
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
        // Clears what an earlier failed loader may have left, so each skipped byte ends up blank
        // with zero advance.
        glyph = Glyph{};
        if (IsControlByte(static_cast<unsigned char>(byte))) continue;
        // Latin-1 bytes are their own Unicode code points.
        FT_UInt index = FT_Get_Char_Index(face, static_cast<FT_ULong>(byte));
        // The mono target hints outlines for one-bit rendering, which keeps stems even without
        // grey levels; a strike needs no such hinting.
        if (FT_Load_Glyph(face, index, outline ? FT_LOAD_TARGET_MONO : FT_LOAD_DEFAULT) != 0) continue;
        FT_GlyphSlot slot = face->glyph;
        // Emboldening has to precede rendering, because it thickens the outline from which the
        // bitmap is then made.
        if (embolden) FT_GlyphSlot_Embolden(slot);
        if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) != 0) continue;
        // The advance is stored before the empty-bitmap check, so a space keeps its width though
        // it has no ink.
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
            // Rows are stepped by pitch, not width, because FreeType may pad them.
            const unsigned char* from = bitmap.buffer + static_cast<std::ptrdiff_t>(row) * bitmap.pitch;
            uint8_t* to = glyph.ink.data() + static_cast<std::ptrdiff_t>(row) * glyph.width;
            for (int col = 0; col < glyph.width; ++col) {
                // Mono rows pack eight pixels to a byte, leftmost in the highest bit: column 10 is
                // in byte 1 under mask 0x20. Grey pixels count as ink from half intensity.
                bool inked = bitmap.pixel_mode == FT_PIXEL_MODE_MONO ? (from[col >> 3] & (0x80 >> (col & 7))) != 0
                                                                    : from[col] >= 128;
                to[col] = inked ? 1 : 0;
            }
        }
        // The line grows when a glyph reaches beyond the face's stated metrics, so stacked lines
        // do not overlap.
        ascent_ = std::max(ascent_, glyph.top);
        descent_ = std::max(descent_, glyph.height - glyph.top);
    }

    int total = 0;
    for (char c = 'a'; c <= 'z'; ++c) total += glyphs_[static_cast<unsigned char>(c)].advance;
    for (char c = 'A'; c <= 'Z'; ++c) total += glyphs_[static_cast<unsigned char>(c)].advance;
    // The mean over the 52 letters, rounded to nearest: a total of 338 gives 364 / 52 = 7. If the
    // letters have no width the load counts as failed and Make moves on to the next source.
    averageWidth_ = (total + 26) / 52;
    return averageWidth_ > 0 && Height() > 0;
}

void Font::MakeBuiltin() {
    // The flags and file name are set again here because this can follow failed loaders on the
    // same object.
    builtin_ = true;
    bitmap_ = false;
    faceFile_.clear();
    ascent_ = 10;
    descent_ = 3;
    averageWidth_ = 6;
    // Each visible byte is a hollow 4 x 7 box on the baseline, so text stays visible and measurable.
    for (int byte = 0; byte < 256; ++byte) {
        Glyph& glyph = glyphs_[byte];
        glyph = Glyph{};
        if (IsControlByte(static_cast<unsigned char>(byte))) continue;
        glyph.advance = 6;
        // The space and the no-break space take up room but show no box.
        if (byte == ' ' || byte == 0xA0) continue;
        glyph.left = 1;
        glyph.top = 7;
        glyph.width = 4;
        glyph.height = 7;
        glyph.ink.assign(28, 1);
        // Clears the two middle columns of the five inner rows, leaving a one-pixel outline.
        for (int row = 1; row < 6; ++row) {
            glyph.ink[static_cast<std::size_t>(row) * 4 + 1] = 0;
            glyph.ink[static_cast<std::size_t>(row) * 4 + 2] = 0;
        }
    }
}

int Font::TextWidth(std::string_view bytes) const {
    int width = 0;
    for (char c : bytes) width += glyphs_[static_cast<unsigned char>(c)].advance;
    return width;
}

// Returns the gap between bytes nearest to x, for placing a caret. With advances of 6, x = 2 gives
// 0 and x = 3 gives 1, as the first half of a glyph belongs to the gap before it; past the end the
// result is the byte count.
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
    // Everything drawn is kept within this intersection, so a caller's clip may extend beyond the
    // surface.
    Rect area = clip.Intersect(surface.Bounds());
    if (area.Empty()) return;
    // The y passed in is the top of the line, while glyph tops are measured up from the baseline.
    int baseline = y + ascent_;
    int pen = x;
    for (char c : bytes) {
        // The pen only moves right, so once it passes the right edge the rest of the text can be
        // skipped.
        if (pen >= area.right) break;
        const Glyph& glyph = glyphs_[static_cast<unsigned char>(c)];
        int left = pen + glyph.left;
        int top = baseline - glyph.top;
        Rect box = Rect{left, top, left + glyph.width, top + glyph.height}.Intersect(area);
        for (int py = box.top; py < box.bottom; ++py) {
            const uint8_t* row = glyph.ink.data() + static_cast<std::size_t>(py - top) * glyph.width;
            for (int px = box.left; px < box.right; ++px) {
                if (row[px - left] != 0) surface.Set(px, py, color);
            }
        }
        pen += glyph.advance;
    }
}

// ---- text layout --------------------------------------------------------------

MnemonicLabel ParseMnemonic(std::string_view label) {
    // A doubled ampersand yields one literal ampersand, and the first single one marks the next
    // character. "Save && &Exit" becomes "Save & Exit" with underline 7 and letter E.
    MnemonicLabel parsed;
    parsed.text.reserve(label.size());
    for (std::size_t i = 0; i < label.size(); ++i) {
        char c = label[i];
        if (c != '&') {
            parsed.text.push_back(c);
            continue;
        }
        // An ampersand at the very end has nothing to mark and is dropped.
        if (i + 1 >= label.size()) break;
        char next = label[++i];
        // Later markers lose their ampersand too, but the first one keeps the underline.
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
    // A width of zero or less means no wrapping at all, so the paragraph stays one line however
    // long it is.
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
            // A space never ends the line by overflowing; it hangs past the edge and is trimmed
            // below.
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
        // Prefers the last space and otherwise cuts inside the word. With 6-pixel glyphs and a
        // width of 30, "one two three" first fits "one t", falls back to the space at 3 and ends
        // as three lines of one word each. A space at the start itself is ignored, since cutting
        // there would make no progress.
        if (lastBreak != std::string_view::npos && lastBreak > start) {
            cut = lastBreak;
        } else if (cut == start) {
            cut = start + 1;  // a byte wider than the whole line still goes somewhere
        }
        std::size_t last = cut;
        while (last > start && paragraph[last - 1] == ' ') --last;
        lines.push_back(paragraph.substr(start, last - start));
        // Spaces at the break belong to neither line, so a continued line starts with a visible
        // character.
        start = cut;
        while (start < paragraph.size() && paragraph[start] == ' ') ++start;
    }
}

}  // namespace

// The returned lines are views into the caller's text and are valid only as long as it is. Empty
// text gives no lines, whereas a final newline adds an empty one: "a\n" gives two.
std::vector<std::string_view> WrapText(const Font& font, std::string_view text, int width) {
    std::vector<std::string_view> lines;
    if (text.empty()) return lines;
    std::size_t start = 0;
    while (true) {
        std::size_t newline = text.find('\n', start);
        std::size_t end = newline == std::string_view::npos ? text.size() : newline;
        std::string_view paragraph = text.substr(start, end - start);
        // Drops the carriage return of a CR LF pair so that it does not count as text.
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

// Reports the widest line, not the width passed in. That can exceed the limit when a single glyph
// is wider than it, and empty text measures zero both ways.
TextExtent MeasureText(const Font& font, std::string_view text, int width) {
    TextExtent extent;
    std::vector<std::string_view> lines = WrapText(font, text, width);
    for (std::string_view line : lines) extent.width = std::max(extent.width, font.TextWidth(line));
    extent.height = static_cast<int>(lines.size()) * font.Height();
    return extent;
}

}  // namespace platform
