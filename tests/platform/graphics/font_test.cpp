// Fonts and text layout: metrics, measuring, clipped drawing, '&' mnemonics
// and word wrapping. Layout cases use the built-in 6 x 13 font so their
// widths are exact on any machine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/graphics/font.h"

namespace platform {
namespace {

// Checks font lookup, measuring, drawing, mnemonic parsing and wrapping by their results.
// Font::Get hands out shared references, so comparing addresses shows whether two requests reached
// the same font. The drawing tests fill a Surface with one known colour, draw on it and then scan
// the pixels for what changed. Exact widths come from the built-in font; tests on installed faces
// check relations between numbers, or skip when the faces they need are absent.
constexpr ColorRef kPaper = RGB(255, 255, 255);

// WrapText returns views into the text it was given. Copying them into strings gives a list that
// can be compared with the expected lines, and the source text must still be alive here.
std::vector<std::string> Strings(const std::vector<std::string_view>& views) {
    return std::vector<std::string>(views.begin(), views.end());
}

TEST(FontTest, PointSizesBecomePixelsAt96Dpi) {
    struct Case {
        const char* face;
        int points;
        int pixels;
    };
    // Pixels are points * 96 / 72, rounded: 8 points give 10.67, so 11, and 10 give 13.33, so 13.
    // Zero, negative and absurdly large sizes fall back to a default, which is 11 pixels for Helv
    // and 13 for the null face.
    const Case cases[] = {
        {"Helv", 8, 11}, {"MS Sans Serif", 8, 11}, {"Helv", 10, 13},   {"Courier", 12, 16},
        {"Helv", 0, 11}, {"Helv", -4, 11},         {"Helv", 5000, 11}, {nullptr, 0, 13},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Font::Get(c.face, c.points).PixelSize(), c.pixels) << (c.face ? c.face : "system") << " " << c.points;
    }
}

TEST(FontTest, FacesAreCachedAndTemplateNamesShareTheSansFace) {
    const Font& helv = Font::Get("Helv", 8);
    EXPECT_EQ(&helv, &Font::Get("Helv", 8));
    EXPECT_EQ(&helv, &Font::Get("MS Sans Serif", 8));
    // An unknown face name is no error; it yields the same object as Helv.
    EXPECT_EQ(&helv, &Font::Get("no such face", 8));
    EXPECT_FALSE(helv.Bold());
    EXPECT_TRUE(Font::System().Bold());
    // The system face is bold although the caller did not ask for it.
    EXPECT_TRUE(Font::Get("system", 10).Bold());
    EXPECT_EQ(&Font::System(), &Font::Get(nullptr, 10));
    EXPECT_FALSE(Font::Outline(11, false).IsBitmap());
}

TEST(FontTest, MetricsAreSaneForDialogUnits) {
    for (const Font* font : {&Font::Get("Helv", 8), &Font::System(), &Font::Builtin()}) {
        EXPECT_GT(font->AverageCharWidth(), 2);
        EXPECT_LT(font->AverageCharWidth(), font->Height());
        EXPECT_GT(font->Ascent(), font->Height() / 2);
        EXPECT_EQ(font->Height(), font->Ascent() + font->Descent());
    }
    const Font& builtin = Font::Builtin();
    EXPECT_TRUE(builtin.IsBuiltin());
    EXPECT_EQ(builtin.AverageCharWidth(), 6);
    EXPECT_EQ(builtin.Height(), 13);
}

TEST(FontTest, TheSystemFontIsLargerThanTheDialogFont) {
    const Font& dialog = Font::Get("MS Sans Serif", 8);
    // Without an installed face both requests may end in the one built-in size, and then there is
    // nothing to compare.
    if (dialog.IsBuiltin()) GTEST_SKIP() << "no font installed";
    EXPECT_GT(Font::System().Height(), dialog.Height());
    EXPECT_GT(Font::System().AverageCharWidth(), dialog.AverageCharWidth());
}

TEST(FontTest, TextWidthGrowsWithTheTextAndIgnoresControlBytes) {
    const Font& font = Font::Get("Helv", 8);
    EXPECT_EQ(font.TextWidth(""), 0);
    int previous = 0;
    // Each text extends the one before it, so a strictly growing width also proves that the
    // trailing space in "Old " takes up room.
    for (std::string_view text : {"O", "Ol", "Old", "Old ", "Old P", "Old Password:"}) {
        int width = font.TextWidth(text);
        EXPECT_GT(width, previous) << text;
        previous = width;
    }
    // The literal is split because b is a hexadecimal digit: written in one piece, the escape
    // after \x would take it in as well.
    EXPECT_EQ(font.TextWidth("a\x01\x7f\x85"
                             "b"),
              font.TextWidth("ab"));
    EXPECT_GT(font.CharWidth(0xE9), 0);  // Latin-1 e acute
    // Widths add up wherever a text is cut, so no pair of letters is moved closer together. Caret
    // and selection positions can then be measured from prefixes.
    EXPECT_EQ(font.TextWidth("Wide"), font.TextWidth("Wi") + font.TextWidth("de"));
}

TEST(FontTest, IndexAtXFindsTheNearestByteEdge) {
    const Font& font = Font::Builtin();
    EXPECT_EQ(font.IndexAtX("abcd", -10), 0u);
    // The first byte covers pixels 0 to 5, so 2 is nearer its left edge and 4 nearer its right.
    // For 13 the nearest edge is 12, which is index 2. Positions beyond either end are held to 0
    // and to the length.
    EXPECT_EQ(font.IndexAtX("abcd", 2), 0u);
    EXPECT_EQ(font.IndexAtX("abcd", 4), 1u);
    EXPECT_EQ(font.IndexAtX("abcd", 13), 2u);
    EXPECT_EQ(font.IndexAtX("abcd", 500), 4u);
    EXPECT_EQ(font.IndexAtX("", 5), 0u);
}

TEST(FontTest, DrawingChangesPixelsOnlyInsideTheClip) {
    for (const Font* font : {&Font::Get("Helv", 8), &Font::System(), &Font::Outline(11, false), &Font::Builtin()}) {
        Surface surface(80, 30, kPaper);
        const Rect clip{6, 3, 40, 14};
        // The text begins left of the surface and above the clip and runs on past the clip's right
        // edge, so glyphs are cut part way through.
        font->DrawText(surface, -3, 0, "WWWWWWWWWWWWgjpq\xC9", RGB(0, 0, 0), clip);
        int inside = 0;
        for (int y = 0; y < surface.Height(); ++y) {
            for (int x = 0; x < surface.Width(); ++x) {
                bool changed = surface.Get(x, y) != kPaper;
                if (clip.Contains(x, y)) {
                    inside += changed;
                } else {
                    ASSERT_FALSE(changed) << x << "," << y;
                }
            }
        }
        EXPECT_GT(inside, 10);
    }
}

TEST(FontTest, DrawingOffTheSurfaceOrWithAnEmptyClipIsHarmless) {
    const Font& font = Font::Get("Helv", 8);
    Surface surface(10, 10, kPaper);
    // The first three calls pass by returning: one lies wholly off the surface, one runs over its
    // right and bottom edges, and one has a clip of no width. Only the empty text below has its
    // pixels compared.
    font.DrawText(surface, -500, -500, "text", 0, {-1000, -1000, 1000, 1000});
    font.DrawText(surface, 8, 8, "text", 0, {-1000, -1000, 1000, 1000});
    font.DrawText(surface, 0, 0, "text", 0, {5, 5, 5, 9});
    Surface untouched(10, 10, kPaper);
    font.DrawText(untouched, 0, 0, "", 0, untouched.Bounds());
    EXPECT_EQ(untouched.Pixels(), Surface(10, 10, kPaper).Pixels());
}

// The faces every dialog, message box and caption draws with, and the fallback used without bitmap fonts.
std::vector<const Font*> EveryFace() {
    return {&Font::Get("Helv", 8),        &Font::Get("MS Sans Serif", 10), &Font::Get("MS Sans Serif", 12, true),
            &Font::System(),              &Font::Outline(11, false),       &Font::Outline(13, true),
            &Font::Builtin()};
}

TEST(FontTest, TextIsInkedInItsColourAloneWithNothingBlended) {
    // Ground and ink share no channel, so smoothing at the glyph edges would produce a third
    // colour and fail the check on each pixel.
    const ColorRef ground = RGB(255, 0, 0);
    const ColorRef ink = RGB(0, 128, 0);
    for (const Font* font : EveryFace()) {
        SCOPED_TRACE(font->FaceFile());
        Surface surface(200, 24, ground);
        font->DrawText(surface, 2, 2, "Rosy quorls, &gjpq W\xC9\xE5", ink, surface.Bounds());
        int inked = 0;
        for (ColorRef pixel : surface.Pixels()) {
            ASSERT_TRUE(pixel == ground || pixel == ink) << std::hex << pixel;
            inked += pixel == ink ? 1 : 0;
        }
        EXPECT_GT(inked, 40);
    }
}

TEST(FontTest, NoLatin1GlyphReachesOutsideItsLine) {
    for (const Font* font : EveryFace()) {
        SCOPED_TRACE(font->FaceFile());
        // The counter is an int because an unsigned byte would wrap from 0xFF to 0 and the loop
        // would never end.
        for (int byte = 0x20; byte < 0x100; ++byte) {
            const char text[] = {static_cast<char>(byte), 0};
            // Starting at row 20 of 60 leaves free rows above and below the line, so a glyph that
            // strays is seen instead of being cut off by the surface.
            Surface surface(40, 60, kPaper);
            font->DrawText(surface, 10, 20, text, 0, surface.Bounds());
            for (int y = 0; y < surface.Height(); ++y) {
                for (int x = 0; x < surface.Width(); ++x) {
                    if (surface.Get(x, y) == kPaper) continue;
                    ASSERT_GE(y, 20) << "byte " << byte;
                    // The line covers rows 20 up to but not including 20 + Height(), which is 20
                    // to 32 for the built-in font.
                    ASSERT_LT(y, 20 + font->Height()) << "byte " << byte;
                }
            }
        }
    }
}

// Measured against the period's 96-dpi faces: MS Sans Serif 8 had 6 x 13 dialog base units
// (ascent 11, descent 2); the bold System font about 8 x 16 (ascent 13, descent 3).
TEST(FontTest, BitmapStrikesAreTheNearestToTheSizeAskedFor) {
    if (!Font::Get("Helv", 8).IsBitmap()) GTEST_SKIP() << "xfonts-75dpi and xfonts-100dpi are not installed";
    struct Case {
        const char* face;
        int points;
        bool bold;
        const char* file;  // ends the face's path
        int averageWidth;
        int height;
    };
    // The last two cases ask for sizes outside the range of strikes: 5 points want 7 pixels and 72
    // points want 96, so the nearest strike is the one at that end.
    const Case cases[] = {
        {"Helv", 8, false, "100dpi/helvR08-ISO8859-1.pcf.gz", 6, 13},
        {"MS Sans Serif", 8, false, "100dpi/helvR08-ISO8859-1.pcf.gz", 6, 13},
        {nullptr, 10, false, "100dpi/helvB10-ISO8859-1.pcf.gz", 9, 17},            // 13 px: 12 and 14 as near
        {"MS Sans Serif", 10, false, "100dpi/helvR10-ISO8859-1.pcf.gz", 8, 17},    // 14 px in both folders
        {"MS Sans Serif", 12, true, "100dpi/helvB12-ISO8859-1.pcf.gz", 10, 20},
        {"Helv", 5, false, "75dpi/helvR08-ISO8859-1.pcf.gz", 5, 11},
        {"Helv", 72, false, "100dpi/helvR24-ISO8859-1.pcf.gz", 0, 0},
    };
    for (const Case& c : cases) {
        const Font& font = Font::Get(c.face, c.points, c.bold);
        SCOPED_TRACE(std::string(c.face ? c.face : "System") + " " + std::to_string(c.points));
        EXPECT_TRUE(font.IsBitmap());
        const std::string& file = font.FaceFile();
        // Only the end of the path is compared, since the folder above it depends on the machine.
        // The min keeps the subtraction from wrapping below zero, where substr would throw, when a
        // path is shorter than the expected ending.
        EXPECT_EQ(file.substr(file.size() - std::min(file.size(), std::strlen(c.file))), c.file);
        // A height of 0 marks a case that checks the choice of file and no metrics.
        if (c.height == 0) continue;
        EXPECT_EQ(font.AverageCharWidth(), c.averageWidth);
        EXPECT_EQ(font.Height(), c.height);
    }
    EXPECT_EQ(Font::Get("Helv", 8).Ascent(), 11);
}

TEST(MnemonicTest, AmpersandsMarkTheUnderlinedLetter) {
    struct Case {
        const char* label;
        const char* text;
        int underline;
        char letter;
    };
    // The underline is an index into the text after the ampersands are taken out, so "Re&type"
    // gives 2. In "&&&a" the first two make a literal ampersand and the third marks the a, now at
    // index 1. The first mark wins in "&a&b", and an ampersand at the very end is dropped. Without
    // a mnemonic the index is -1 and the letter 0.
    const Case cases[] = {
        {"&Old Password:", "Old Password:", 0, 'O'},
        {"&Retype New Password:", "Retype New Password:", 0, 'R'},
        {"Re&type", "Retype", 2, 't'},
        {"A&&B", "A&B", -1, 0},
        {"Set Password...", "Set Password...", -1, 0},
        {"&&&a", "&a", 1, 'a'},
        {"&a&b", "ab", 0, 'a'},
        {"end&", "end", -1, 0},
        {"&", "", -1, 0},
        {"", "", -1, 0},
    };
    for (const Case& c : cases) {
        MnemonicLabel parsed = ParseMnemonic(c.label);
        EXPECT_EQ(parsed.text, c.text) << c.label;
        EXPECT_EQ(parsed.underline, c.underline) << c.label;
        EXPECT_EQ(parsed.letter, c.letter) << c.label;
    }
}

TEST(WrapTest, BreaksAtLineFeedsAndSpacesAndCutsLongWords) {
    struct Case {
        const char* text;
        int width;  // the built-in font is 6 pixels a byte
        std::vector<std::string> lines;
    };
    // "aaa bbb" needs 7 * 6 = 42 pixels, so it stays whole at 42 and breaks at 41. Spaces at a
    // break vanish, while leading spaces stay. A final line feed adds an empty line, yet an empty
    // text has no lines at all. A width of 3 is less than one byte, and each line still takes one
    // so that wrapping moves forward. Width 0 turns wrapping off.
    const Case cases[] = {
        {"", 100, {}},
        {"abc", 100, {"abc"}},
        {"a\nb", 100, {"a", "b"}},
        {"a\n", 100, {"a", ""}},
        {"a\r\nb", 100, {"a", "b"}},
        {"Incorrect password;\n\nCheck again.", 1000, {"Incorrect password;", "", "Check again."}},
        {"aaa bbb ccc", 42, {"aaa bbb", "ccc"}},
        {"aaa bbb ccc", 41, {"aaa", "bbb", "ccc"}},
        {"aa   bb", 18, {"aa", "bb"}},
        {"aaaaaaaaaa", 24, {"aaaa", "aaaa", "aa"}},
        {"x aaaaaaaaaa", 24, {"x", "aaaa", "aaaa", "aa"}},
        {"ab", 3, {"a", "b"}},
        {"aaa bbb", 0, {"aaa bbb"}},
        {"  lead", 100, {"  lead"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Strings(WrapText(Font::Builtin(), c.text, c.width)), c.lines) << '"' << c.text << "\" at " << c.width;
    }
}

TEST(WrapTest, EveryWrappedLineFitsWithTheRealFont) {
    const Font& font = Font::System();
    const char* text = "Quorls is a screen saver that simulates a swarm of quorls eating the pixels on the screen.";
    for (int width : {60, 100, 160, 333}) {
        std::vector<std::string_view> lines = WrapText(font, text, width);
        // Even the widest case must wrap, or the loop below would say little about fitting.
        ASSERT_GT(lines.size(), 1u);
        for (std::string_view line : lines) EXPECT_LE(font.TextWidth(line), width) << line;
    }
}

TEST(WrapTest, MeasureTextGivesTheWidestLineAndTheLinesHeight) {
    TextExtent extent = MeasureText(Font::Builtin(), "ab\ncde\n", 1000);
    // "cde" is the widest line at 3 * 6 = 18, and the final line feed counts as a third, empty
    // line in the height.
    EXPECT_EQ(extent.width, 18);
    EXPECT_EQ(extent.height, 3 * 13);
    EXPECT_EQ(MeasureText(Font::Builtin(), "", 1000).height, 0);
}

}  // namespace
}  // namespace platform
