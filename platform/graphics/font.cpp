// The platform's fonts: the face chosen for a template's name and size, the
// built-in stand-in, and the text layout the controls share. Where the faces
// come from is font_freetype.cpp (the installed files) or, in the Windows
// build, the faces compiled into the program.
#include "platform/graphics/font.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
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

void ReportNoFontOnce() {
    static bool reported = false;
    if (reported) return;
    reported = true;
    std::fprintf(stderr, "platform: no usable font found (bitmap Helvetica or fontconfig's sans); text is drawn as boxes\n");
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

bool Font::MeasureAverageWidth() {
    int total = 0;
    for (char c = 'a'; c <= 'z'; ++c) total += glyphs_[static_cast<unsigned char>(c)].advance;
    for (char c = 'A'; c <= 'Z'; ++c) total += glyphs_[static_cast<unsigned char>(c)].advance;
    averageWidth_ = (total + 26) / 52;
    return averageWidth_ > 0 && Height() > 0;
}

void Font::MakeBuiltin() {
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
        if (Font::IsControlByte(static_cast<unsigned char>(byte))) continue;
        glyph.advance = 6;
        if (byte == ' ' || byte == 0xA0) continue;
        glyph.left = 1;
        glyph.top = 7;
        glyph.width = 4;
        glyph.height = 7;
        glyph.ink.assign(28, 1);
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
