// The platform's fonts and the text layout the controls share: faces chosen
// by template name and point size, metrics for dialog units, '&' mnemonics
// and word wrapping. Text is in the platform's single-byte set (Latin-1) and
// drawn without anti-aliasing, in the ink colour alone, as 16-colour screens showed it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/api.h"
#include "platform/graphics/geometry.h"
#include "platform/graphics/surface.h"

struct FT_FaceRec_;  // FreeType's face, seen only by font.cpp

namespace platform {

class Font {
public:
    // A font for a template's face name and point size at 96 dpi, made once and kept for the run.
    // Every name ("Helv", "MS Sans Serif", unknown ones) maps to the sans face; "System" and a null
    // name give the bold system face. A point size outside 1..96 falls back to 8 (10 for the system font).
    // The face is the installed bitmap Helvetica strike nearest to the pixel size asked for (the larger
    // of two as near), as the period's raster fonts came in fixed sizes; without those files, the
    // hinted outline face below.
    static const Font& Get(const char* faceName, int pointSize, bool bold = false);
    // The system font: bold sans at 10 points, used for captions and templates without a font.
    static const Font& System();
    // The fallback: a hinted outline sans (found through fontconfig) at exactly pixelSize, drawn monochrome.
    static const Font& Outline(int pixelSize, bool bold);
    // Metrics-only stand-in (6 x 13, glyphs drawn as boxes); Get hands it out when no font can be loaded.
    static const Font& Builtin();
    // The pixel sizes of the bitmap strikes of one weight, smallest first; empty without them.
    static std::vector<int> BitmapSizes(bool bold);
    // The strike of that pixel size as it is, for the faces the Windows build compiles in.
    static const Font& Bitmap(int pixelSize, bool bold) { return Make(pixelSize, bold, true); }
    // Bytes with no glyph: the C0 and C1 controls.
    static bool IsControlByte(unsigned char byte) { return byte < 0x20 || (byte >= 0x7F && byte < 0xA0); }

    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // The pixel size asked for; a bitmap face may be a smaller strike.
    int PixelSize() const { return pixelSize_; }
    bool Bold() const { return bold_; }
    bool IsBuiltin() const { return builtin_; }
    // The face file drawn from ("" for the built-in stand-in) and whether it is a bitmap strike.
    const std::string& FaceFile() const { return faceFile_; }
    bool IsBitmap() const { return bitmap_; }

    // Average advance of 'a'..'z' and 'A'..'Z', rounded: the width of a dialog's base unit.
    int AverageCharWidth() const { return averageWidth_; }
    // Line height (ascent + descent): the height of a dialog's base unit. Like the period's cell
    // height it leaves room for accented capitals: no Latin-1 glyph reaches outside the line.
    int Height() const { return ascent_ + descent_; }
    int Ascent() const { return ascent_; }
    int Descent() const { return descent_; }

    int CharWidth(unsigned char byte) const { return glyphs_[byte].advance; }
    int TextWidth(std::string_view bytes) const;
    // Byte index whose left edge is nearest to x pixels from the start of the text (0..size).
    std::size_t IndexAtX(std::string_view bytes, int x) const;

    // Draws one line with its top at y: each inked pixel of a glyph is set to color, the others
    // are left as they are; nothing outside clip (surface coordinates) or the surface changes.
    void DrawText(Surface& surface, int x, int y, std::string_view bytes, ColorRef color, const Rect& clip) const;

    struct Glyph {
        int left = 0;  // from the pen position to the bitmap's first column
        int top = 0;   // from the baseline up to the bitmap's first row
        int width = 0;
        int height = 0;
        int advance = 0;
        std::vector<uint8_t> ink;  // width * height, 1 where the glyph is drawn
    };
    const Glyph& GlyphOf(unsigned char byte) const { return glyphs_[byte]; }

private:

    Font(int pixelSize, bool bold) : pixelSize_(pixelSize), bold_(bold) {}
    static const Font& Make(int pixelSize, bool bold, bool bitmapAllowed);
    bool LoadBitmap();
    bool LoadOutline();
    bool LoadGlyphs(FT_FaceRec_* face, bool embolden);
    // The dialog base unit's width from the glyphs' advances; false for a face too empty to use.
    bool MeasureAverageWidth();
    void MakeBuiltin();

    int pixelSize_;
    bool bold_;
    bool builtin_ = false;
    bool bitmap_ = false;
    std::string faceFile_;
    int ascent_ = 10;
    int descent_ = 3;
    int averageWidth_ = 6;
    std::array<Glyph, 256> glyphs_{};
};

// ---- text layout --------------------------------------------------------------

// A control label with its '&' markers resolved: "&Old" draws "Old" with the 'O' underlined,
// "&&" is a literal '&', a lone '&' at the end is dropped. The first marked letter wins.
struct MnemonicLabel {
    std::string text;    // as drawn
    int underline = -1;  // index into text of the underlined byte, -1 for none
    char letter = 0;     // that byte as written (not case-folded), 0 for none
};
MnemonicLabel ParseMnemonic(std::string_view label);

// Splits text into lines no wider than width: at every '\n' (an empty paragraph is an empty
// line), then at the last space that fits; a word wider than the line is cut between bytes,
// always keeping at least one byte per line. The spaces at a break are dropped. The lines
// are views into text. Empty text gives no lines.
std::vector<std::string_view> WrapText(const Font& font, std::string_view text, int width);

struct TextExtent {
    int width = 0;   // widest line
    int height = 0;  // lines * Height()
};
// The size wrapped text takes (with width <= 0: only broken at '\n').
TextExtent MeasureText(const Font& font, std::string_view text, int width);

}  // namespace platform
