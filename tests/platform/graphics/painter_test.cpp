// The painter's contracts, checked by structure rather than by picture: what
// is drawn stays in its rectangle and clip, control states look different,
// scroll-bar geometry agrees with hit-testing, icons keep their holes.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/graphics/painter.h"
#include "platform/graphics/system_icons.h"

namespace platform {
namespace {

// Draws controls on a small canvas filled with a marker colour and asks which pixels lost that
// colour. Canvas answers where and how many, while Draw returns a whole picture so that two states
// can be compared. The geometry tests call the layout and hit-test functions directly and check
// that they agree with each other and with the painted result. Rectangles given to a Painter are
// relative to its origin, whereas its clip and the pixels read back are in surface coordinates.
// The right and bottom edges of a rectangle lie just outside it.
constexpr ColorRef kMarker = RGB(255, 0, 255);  // a colour no control uses

// The painter is built from surface, and members are initialised in the order they are declared,
// so surface has to stay first.
struct Canvas {
    Surface surface{160, 100, kMarker};
    Painter painter{surface};

    // A pixel painted in the marker colour itself would count as untouched, so drawings under test
    // must not use it.
    int ChangedInside(const Rect& area) const {
        int count = 0;
        for (int y = area.top; y < area.bottom; ++y) {
            for (int x = area.left; x < area.right; ++x) count += surface.Get(x, y) != kMarker;
        }
        return count;
    }
    // The smallest rectangle holding every changed pixel.
    Rect ChangedBounds() const {
        Rect bounds;
        for (int y = 0; y < surface.Height(); ++y) {
            for (int x = 0; x < surface.Width(); ++x) {
                // Every changed pixel joins as a rectangle of 1 by 1. The empty starting rectangle
                // must add nothing to the union: if it counted as a point at 0, 0, all bounds
                // would stretch to the corner.
                if (surface.Get(x, y) != kMarker) bounds = bounds.Union({x, y, x + 1, y + 1});
            }
        }
        return bounds;
    }
};

using Drawing = std::function<void(Painter&)>;

// Each call gets a new canvas, so nothing from an earlier drawing can hide or cause a difference.
// The pixels are copied out because the canvas ends with the call.
std::vector<ColorRef> Draw(const Drawing& drawing) {
    Canvas canvas;
    drawing(canvas.painter);
    return {canvas.surface.Pixels().begin(), canvas.surface.Pixels().end()};
}

TEST(PainterTest, DrawingIsTranslatedByTheOriginAndCutByTheClip) {
    Surface surface(60, 60, kMarker);
    Painter painter(surface, 10, 20, {15, 25, 40, 45});
    // Moved by the origin, this covers -90 to 110 across and -80 to 120 down. It would fill the
    // surface if the clip did not cut it.
    painter.FillRect({-100, -100, 100, 100}, colors::kFace);
    // The local corner 5, 5 lands on 15, 25, the first pixel of the clip. The pixel one further in
    // on both axes keeps the fill colour, which shows that the outline is one pixel thick.
    painter.FrameRect({5, 5, 10, 10}, colors::kBlack);
    for (int y = 0; y < 60; ++y) {
        for (int x = 0; x < 60; ++x) {
            bool inClip = x >= 15 && x < 40 && y >= 25 && y < 45;
            EXPECT_EQ(surface.Get(x, y) != kMarker, inClip) << x << "," << y;
        }
    }
    EXPECT_EQ(surface.Get(15, 25), colors::kBlack);  // local (5, 5)
    EXPECT_EQ(surface.Get(16, 26), colors::kFace);
}

TEST(PainterTest, WithinNestsOriginAndClip) {
    Canvas canvas;
    Painter outer(canvas.surface, 20, 20, {20, 20, 60, 60});
    // The new origin is 20 + 30 = 50. The rectangle's far edge would be 20 + 80 = 100, but the
    // outer clip ends at 60, so a huge fill through the inner painter leaves only 50 to 60 on both
    // axes.
    Painter inner = outer.Within({30, 30, 80, 80});
    EXPECT_EQ(inner.originX, 50);
    inner.FillRect({0, 0, 1000, 1000}, colors::kBlack);
    EXPECT_EQ(canvas.ChangedBounds(), (Rect{50, 50, 60, 60}));
}

TEST(PainterTest, BevelsLightTheTopLeftAndShadeTheBottomRight) {
    Surface surface(10, 10, kMarker);
    Painter painter(surface);
    painter.RaisedBevel({0, 0, 10, 10});
    EXPECT_EQ(surface.Get(0, 0), colors::kHighlight);
    EXPECT_EQ(surface.Get(5, 0), colors::kHighlight);
    EXPECT_EQ(surface.Get(9, 9), colors::kShadow);
    EXPECT_EQ(surface.Get(9, 5), colors::kShadow);
    EXPECT_EQ(surface.Get(5, 5), kMarker);
    // This is drawn over the raised bevel without clearing, so the edges must be overwritten with
    // the two colours exchanged.
    painter.SunkenBevel({0, 0, 10, 10});
    EXPECT_EQ(surface.Get(0, 5), colors::kShadow);
    EXPECT_EQ(surface.Get(5, 9), colors::kHighlight);
}

TEST(PainterTest, ControlsPaintTheirWholeRectangleAndNothingOutside) {
    const Font& font = Font::Get("MS Sans Serif", 8);
    // The rectangle is 116 by 25, so 2900 pixels must change. It stands clear of the canvas edges,
    // where spilled pixels would otherwise be cut off unseen.
    const Rect r{17, 11, 133, 36};
    struct Case {
        const char* name;
        Drawing draw;
    };
    const Case cases[] = {
        {"static",
         [&](Painter& p) {
             p.StaticText(r, "Please enter the password to disable the screen saver.", font, Align::Left);
         }},
        {"centred static",
         [&](Painter& p) { p.StaticText(r, "A Windows Screen Saver and a long tail", font, Align::Center); }},
        {"push button", [&](Painter& p) { p.PushButton(r, "Set Password...", font, {}); }},
        {"default button", [&](Painter& p) { p.PushButton(r, "OK", font, {.isDefault = true, .focused = true}); }},
        {"check box",
         [&](Painter& p) { p.CheckBox(r, "Show new quorls as green pixels, and more", font, {.checked = true}); }},
        {"scroll bar", [&](Painter& p) { p.ScrollBar(r, {.minimum = 0, .maximum = 10, .position = 4}); }},
        {"disabled scroll bar", [&](Painter& p) { p.ScrollBar(r, {.enabled = false}); }},
        {"edit",
         [&](Painter& p) {
             // The text has 49 bytes, so the caret stands behind the last one, far beyond the
             // width of the field. Neither the text nor the caret may leave the rectangle.
             p.EditField(r, "a text far longer than the field it is typed into", font,
                         {.caretVisible = true, .caret = 49});
         }},
        {"black rectangle", [&](Painter& p) { p.BlackRect(r); }},
    };
    for (const Case& c : cases) {
        Canvas canvas;
        c.draw(canvas.painter);
        // The bounds alone would miss a hole in the middle, and the count alone would miss paint
        // outside the rectangle, so both are needed.
        EXPECT_EQ(canvas.ChangedBounds(), r) << c.name;
        EXPECT_EQ(canvas.ChangedInside(r), r.Width() * r.Height()) << c.name;
    }
}

TEST(PainterTest, GroupBoxAndFrameStayInsideTheirRectangle) {
    const Font& font = Font::Get("Helv", 8);
    Canvas canvas;
    canvas.painter.GroupBox({10, 10, 110, 90}, "Nutrition Levels and a title too long for it", font);
    Rect bounds = canvas.ChangedBounds();
    // The left and top may begin further in, but the right and bottom must reach the rectangle's
    // edge exactly, even with a title too long to fit.
    EXPECT_GE(bounds.left, 10);
    EXPECT_GE(bounds.top, 10);
    EXPECT_EQ(bounds.right, 110);
    EXPECT_EQ(bounds.bottom, 90);
    EXPECT_EQ(canvas.surface.Get(60, 60), kMarker);  // the inside is left to the dialog
}

TEST(PainterTest, StatesOfAControlLookDifferent) {
    const Font& font = Font::Get("MS Sans Serif", 8);
    const Rect r{5, 5, 125, 30};
    struct Case {
        const char* name;
        Drawing one;
        Drawing other;
    };
    // The two drawings of a pair differ only in the state named, so a difference in pixels must
    // come from it. In CaptionBar the third argument is the active state and the fourth the
    // system-menu box; the last argument of GroupBox is whether it is enabled. The selection runs
    // from 0 up to but not including 3, all of "abc".
    const Case cases[] = {
        {"greyed text", [&](Painter& p) { p.DrawText(5, 5, "Password:", font); },
         [&](Painter& p) { p.DrawText(5, 5, "Password:", font, {.greyed = true}); }},
        {"mnemonic underline", [&](Painter& p) { p.DrawText(5, 5, "&Old", font); },
         [&](Painter& p) { p.DrawText(5, 5, "Old", font); }},
        {"no prefix", [&](Painter& p) { p.DrawText(5, 5, "&Old", font, {.prefix = false}); },
         [&](Painter& p) { p.DrawText(5, 5, "Old", font); }},
        {"checked box", [&](Painter& p) { p.CheckBox(r, "Enable Password", font, {.checked = true}); },
         [&](Painter& p) { p.CheckBox(r, "Enable Password", font, {.checked = false}); }},
        {"disabled box", [&](Painter& p) { p.CheckBox(r, "Enable Password", font, {.enabled = true}); },
         [&](Painter& p) { p.CheckBox(r, "Enable Password", font, {.enabled = false}); }},
        {"focused box", [&](Painter& p) { p.CheckBox(r, "Enable Password", font, {.focused = true}); },
         [&](Painter& p) { p.CheckBox(r, "Enable Password", font, {}); }},
        {"default button", [&](Painter& p) { p.PushButton(r, "OK", font, {.isDefault = true}); },
         [&](Painter& p) { p.PushButton(r, "OK", font, {}); }},
        {"pressed button", [&](Painter& p) { p.PushButton(r, "OK", font, {.pressed = true}); },
         [&](Painter& p) { p.PushButton(r, "OK", font, {}); }},
        {"disabled button", [&](Painter& p) { p.PushButton(r, "OK", font, {.enabled = false}); },
         [&](Painter& p) { p.PushButton(r, "OK", font, {}); }},
        {"focused button", [&](Painter& p) { p.PushButton(r, "OK", font, {.focused = true}); },
         [&](Painter& p) { p.PushButton(r, "OK", font, {}); }},
        {"disabled edit", [&](Painter& p) { p.EditField(r, "", font, {.enabled = false}); },
         [&](Painter& p) { p.EditField(r, "", font, {}); }},
        {"caret", [&](Painter& p) { p.EditField(r, "**", font, {.caretVisible = true, .caret = 2}); },
         [&](Painter& p) { p.EditField(r, "**", font, {}); }},
        {"selection", [&](Painter& p) { p.EditField(r, "abc", font, {.selectionStart = 0, .selectionEnd = 3}); },
         [&](Painter& p) { p.EditField(r, "abc", font, {}); }},
        {"thumb position", [&](Painter& p) { p.ScrollBar(r, {.minimum = 0, .maximum = 10, .position = 0}); },
         [&](Painter& p) { p.ScrollBar(r, {.minimum = 0, .maximum = 10, .position = 10}); }},
        {"disabled bar", [&](Painter& p) { p.ScrollBar(r, {.enabled = true}); },
         [&](Painter& p) { p.ScrollBar(r, {.enabled = false}); }},
        {"pressed arrow", [&](Painter& p) { p.ScrollBar(r, {.pressed = ScrollPart::LeftArrow}); },
         [&](Painter& p) { p.ScrollBar(r, {}); }},
        {"focused bar", [&](Painter& p) { p.ScrollBar(r, {.focused = true}); },
         [&](Painter& p) { p.ScrollBar(r, {}); }},
        {"disabled group", [&](Painter& p) { p.GroupBox(r, "Levels", font, false); },
         [&](Painter& p) { p.GroupBox(r, "Levels", font, true); }},
        {"inactive caption", [&](Painter& p) { p.CaptionBar(r, "Quorls", false, true); },
         [&](Painter& p) { p.CaptionBar(r, "Quorls", true, true); }},
        {"system-menu box", [&](Painter& p) { p.CaptionBar(r, "Quorls", true, false); },
         [&](Painter& p) { p.CaptionBar(r, "Quorls", true, true); }},
    };
    // This proves only that a state can be seen, not that it looks right. A new state that is
    // drawn like the old one fails here.
    for (const Case& c : cases) EXPECT_NE(Draw(c.one), Draw(c.other)) << c.name;
}

TEST(PainterTest, GreyedTextIsEtchedInWhiteAndGrey) {
    const Font& font = Font::Builtin();
    Canvas canvas;
    canvas.painter.DrawText(10, 10, "Password:", font, {.greyed = true});
    std::set<ColorRef> colours(canvas.surface.Pixels().begin(), canvas.surface.Pixels().end());
    // The sets must be equal, so the test fails if either layer of the etching is missing and also
    // if the normal text colour shows through.
    EXPECT_EQ(colours, (std::set<ColorRef>{kMarker, colors::kHighlight, colors::kGrayText}));
}

TEST(PainterTest, TheMnemonicIsUnderlinedUnderItsOwnLetter) {
    const Font& font = Font::Builtin();  // 6 pixels a letter, baseline 10 below the top
    Canvas canvas;
    // The returned width leaves the ampersand out: six letters of 6 pixels each.
    int width = canvas.painter.DrawText(0, 0, "Re&type", font);
    EXPECT_EQ(width, 6 * 6);
    const int underlineRow = font.Ascent() + 1;
    for (int x = 0; x < 40; ++x) {
        // The t is letter 2 of "Retype", so its cell is columns 12 to 17. The tails of y and p
        // must not reach this row, or they would be taken for an underline.
        bool underTheT = x >= 12 && x < 18;
        EXPECT_EQ(canvas.surface.Get(x, underlineRow) == colors::kText, underTheT) << x;
    }
}

TEST(PainterTest, AWrappedLabelUnderlinesOnlyTheLineHoldingTheMnemonic) {
    const Font& font = Font::Builtin();
    const int firstRow = font.Ascent() + 1;
    const int secondRow = font.Height() + font.Ascent() + 1;
    struct Case {
        const char* label;
        int row;   // where the underline is
        int left;  // its first column
    };
    // At 18 pixels "ab cd" breaks into "ab" and "cd". The mnemonic's index counts in the whole
    // label, so it has to be turned into a place on its own line: the d is byte 4 of the label but
    // byte 1 of "cd", which puts its underline at column 6 of the second row.
    const Case cases[] = {{"&ab cd", firstRow, 0}, {"ab &cd", secondRow, 0}, {"ab c&d", secondRow, 6}};
    for (const Case& c : cases) {
        Canvas canvas;
        canvas.painter.DrawTextAligned({0, 0, 18, 40}, c.label, font, Align::Left);  // three bytes a line
        for (int row : {firstRow, secondRow}) {
            for (int x = 0; x < 18; ++x) {
                bool underlined = row == c.row && x >= c.left && x < c.left + 6;
                EXPECT_EQ(canvas.surface.Get(x, row) == colors::kText, underlined) << c.label << " " << x << "," << row;
            }
        }
    }
}

TEST(PainterTest, AlignedTextSitsLeftCentredOrRight) {
    const Font& font = Font::Builtin();  // "ab" inks columns 1..4 and 7..10 of its 12
    struct Case {
        Align align;
        int inkLeft;
        int inkRight;
    };
    // The box is 60 wide and the text 12, so the text starts at 20, at 20 + 48 / 2 = 44, or at 80
    // - 12 = 68. The ink begins one column later and ends after column 10 of the text, which gives
    // 21 to 31 for the left case.
    const Case cases[] = {{Align::Left, 21, 31}, {Align::Center, 45, 55}, {Align::Right, 69, 79}};
    for (const Case& c : cases) {
        Canvas canvas;
        int height = canvas.painter.DrawTextAligned({20, 10, 80, 60}, "ab", font, c.align);
        EXPECT_EQ(height, font.Height());
        Rect ink = canvas.ChangedBounds();
        EXPECT_EQ(ink.left, c.inkLeft);
        EXPECT_EQ(ink.right, c.inkRight);
    }
}

TEST(PainterTest, WrappedTextGoesDownLineByLineAndStopsAtTheBox) {
    const Font& font = Font::Builtin();
    Canvas canvas;
    // The width of 60 holds exactly "Check your", while "Incorrect password;" has to break at its
    // space. The returned height covers all wrapped lines, 7 * 13 = 91, although the box shows
    // only 20 rows of them.
    int height = canvas.painter.DrawTextAligned(
        {0, 0, 60, 20}, "Incorrect password;\n\nCheck your screen saver password", font, Align::Left);
    // "Incorrect", "password;", "", "Check your", "screen", "saver", "password": ten bytes a line.
    EXPECT_EQ(height, 7 * font.Height());
    // The second line occupies rows 13 to 25, so the box cuts through its letters, and ink right
    // down to row 19 shows that a partly visible line is still drawn.
    EXPECT_EQ(canvas.ChangedBounds().bottom, 20);
    EXPECT_LE(canvas.ChangedBounds().right, 60);
}

TEST(PainterTest, IconsUseThePaletteAndKeepTheirTransparentPixels) {
    // The rows hold the awkward cases on purpose: one shorter than the icon's width, one missing
    // altogether, and one with a character that names no colour. Letters appear in both cases
    // because either is accepted.
    static const char* const rows[] = {"0.f9", ".c", nullptr, "zA.e"};
    const IconEntry icon{7, rows, 4, 4};
    Canvas canvas;
    canvas.painter.FillRect({0, 0, 10, 10}, colors::kFace);
    // Column c of row r lands on 2 + c, 3 + r. The f in column 2 of row 0 is therefore read at 4,
    // 3, and the e in column 3 of row 3 at 5, 6.
    canvas.painter.DrawIcon(icon, 2, 3);
    const Surface& s = canvas.surface;
    EXPECT_EQ(s.Get(2, 3), RGB(0, 0, 0));
    EXPECT_EQ(s.Get(3, 3), colors::kFace);
    EXPECT_EQ(s.Get(4, 3), RGB(255, 255, 255));
    EXPECT_EQ(s.Get(5, 3), RGB(255, 0, 0));
    EXPECT_EQ(s.Get(3, 4), RGB(0, 0, 255));
    EXPECT_EQ(s.Get(4, 4), colors::kFace);  // a short row leaves the rest
    EXPECT_EQ(s.Get(2, 5), colors::kFace);  // so does a missing one
    EXPECT_EQ(s.Get(2, 6), colors::kFace);  // and a character that is no colour
    EXPECT_EQ(s.Get(3, 6), RGB(0, 255, 0));
    EXPECT_EQ(s.Get(5, 6), RGB(0, 255, 255));
    EXPECT_EQ(canvas.ChangedBounds(), (Rect{0, 0, 10, 10}));
}

TEST(PainterTest, PaletteIndexesFollowTheIconCharacters) {
    EXPECT_EQ(IconColorIndex('0'), 0);
    EXPECT_EQ(IconColorIndex('9'), 9);
    EXPECT_EQ(IconColorIndex('a'), 10);
    EXPECT_EQ(IconColorIndex('F'), 15);
    // Characters outside 0 to 9 and a to f give -1, which marks a transparent pixel, so callers
    // must test for it before they index the palette.
    EXPECT_EQ(IconColorIndex('.'), -1);
    EXPECT_EQ(IconColorIndex('g'), -1);
    EXPECT_EQ(kStandardPalette[4], RGB(0, 0, 128));
    // A 7 in an icon is the same grey as the dialog face, and an 8 the same as the shadow.
    EXPECT_EQ(kStandardPalette[7], colors::kFace);
    EXPECT_EQ(kStandardPalette[8], colors::kShadow);
}

TEST(ScrollBarGeometryTest, TheThumbRunsBetweenTheArrowsAndTracksThePosition) {
    const Rect bar{0, 0, 192, 19};
    ScrollBarGeometry atMin = HorzScrollBarLayout(bar, 0, 390, 0);
    ScrollBarGeometry atMax = HorzScrollBarLayout(bar, 0, 390, 390);
    EXPECT_EQ(atMin.leftArrow, (Rect{0, 0, 19, 19}));
    // The arrows are squares as tall as the bar, so the right one starts at 192 - 19 = 173.
    EXPECT_EQ(atMin.rightArrow, (Rect{173, 0, 192, 19}));
    EXPECT_EQ(atMin.thumb.left, atMin.leftArrow.right - 1);  // shares the arrow's outline
    EXPECT_EQ(atMax.thumb.right, atMax.rightArrow.left + 1);
    // A position outside the range is held to the nearer end, so the thumb never runs over an
    // arrow.
    EXPECT_EQ(HorzScrollBarLayout(bar, 0, 390, -50).thumb, atMin.thumb);
    EXPECT_EQ(HorzScrollBarLayout(bar, 0, 390, 9999).thumb, atMax.thumb);
    int previous = atMin.thumb.left;
    for (int position = 1; position <= 390; ++position) {
        int left = HorzScrollBarLayout(bar, 0, 390, position).thumb.left;
        // The thumb may stay put from one position to the next, because 390 steps share fewer
        // pixels than that, but it must never go back.
        EXPECT_GE(left, previous);
        previous = left;
    }
    // With no range, or one that runs backwards, there is nothing to scroll and the thumb is
    // empty. Code using the geometry has to expect that.
    EXPECT_TRUE(HorzScrollBarLayout(bar, 5, 5, 5).thumb.Empty());
    EXPECT_TRUE(HorzScrollBarLayout(bar, 10, 0, 5).thumb.Empty());
    // Two arrows of 19 need 38 pixels and the bar has only 30.
    EXPECT_TRUE(HorzScrollBarLayout({0, 0, 30, 19}, 0, 10, 5).thumb.Empty());  // no room between the arrows
}

TEST(ScrollBarGeometryTest, ADraggedThumbGivesBackThePositionItShows) {
    struct Case {
        Rect bar;
        int minimum;
        int maximum;
    };
    // The second range has more steps than the bar has pixels. The third bar starts away from 0
    // and its range has a negative minimum, which catches conversions that forget either offset.
    const Case cases[] = {{{0, 0, 87, 19}, 0, 10}, {{0, 0, 192, 19}, 0, 500}, {{4, 2, 200, 21}, -20, 20}};
    for (const Case& c : cases) {
        for (int position = c.minimum; position <= c.maximum; ++position) {
            ScrollBarGeometry g = HorzScrollBarLayout(c.bar, c.minimum, c.maximum, position);
            // Layout and its inverse are run in turn: position to thumb, then thumb edge back to
            // position. If they rounded differently, a thumb would jump when it is picked up and
            // let go.
            int back = ScrollBarThumbPosition(g, g.thumb.left, c.minimum, c.maximum);
            // Several positions may share a pixel when the range is longer than the travel.
            EXPECT_EQ(HorzScrollBarLayout(c.bar, c.minimum, c.maximum, back).thumb, g.thumb) << position;
            // Only when every position has a pixel of its own can the exact one come back. For 0
            // to 500 the test above settles for a position that shows the same thumb.
            if (c.maximum - c.minimum <= g.thumbTravel) {
                EXPECT_EQ(back, position);
            }
        }
        ScrollBarGeometry g = HorzScrollBarLayout(c.bar, c.minimum, c.maximum, c.minimum);
        // Dragging far past either end gives the minimum or the maximum, never a value outside the
        // range.
        EXPECT_EQ(ScrollBarThumbPosition(g, -1000, c.minimum, c.maximum), c.minimum);
        EXPECT_EQ(ScrollBarThumbPosition(g, 1000, c.minimum, c.maximum), c.maximum);
    }
}

TEST(ScrollBarGeometryTest, HitTestingNamesThePieceUnderThePointer) {
    ScrollBarGeometry g = HorzScrollBarLayout({0, 0, 192, 19}, 0, 10, 5);
    struct Case {
        int x;
        ScrollPart part;
    };
    // The points are the first and last pixels of the pieces, where an error of one would show.
    // The left arrow ends at 18 and paging starts at 19; the right arrow covers 173 to 191, and
    // 192 is already off the bar.
    const Case cases[] = {
        {0, ScrollPart::LeftArrow},
        {18, ScrollPart::LeftArrow},
        {19, ScrollPart::PageLeft},
        {g.thumb.left - 1, ScrollPart::PageLeft},
        {g.thumb.left, ScrollPart::Thumb},
        {g.thumb.right - 1, ScrollPart::Thumb},
        {g.thumb.right, ScrollPart::PageRight},
        {172, ScrollPart::PageRight},
        {173, ScrollPart::RightArrow},
        {191, ScrollPart::RightArrow},
        {192, ScrollPart::Nowhere},
    };
    for (const Case& c : cases) EXPECT_EQ(ScrollBarHitTest(g, c.x, 9), c.part) << c.x;
    // The bar covers rows 0 to 18, so 19 is the first row below it.
    EXPECT_EQ(ScrollBarHitTest(g, 50, 19), ScrollPart::Nowhere);
    ScrollBarGeometry empty = HorzScrollBarLayout({0, 0, 192, 19}, 0, 0, 0);
    // Without a thumb the space between the arrows answers to nothing, since there is no side to
    // page towards. The arrows are still found.
    EXPECT_EQ(ScrollBarHitTest(empty, 90, 9), ScrollPart::Nowhere);
    EXPECT_EQ(ScrollBarHitTest(empty, 5, 9), ScrollPart::LeftArrow);
}

TEST(PainterTest, ADraggedThumbIsDrawnWhereThePointerHoldsIt) {
    const Rect r{0, 0, 150, 19};
    auto bar = [&](int drag) {
        return Draw(
            [&](Painter& p) { p.ScrollBar(r, {.minimum = 0, .maximum = 10, .position = 0, .dragThumbLeft = drag}); });
    };
    ScrollBarGeometry g = HorzScrollBarLayout(r, 0, 10, 0);
    // A drag of -1 means that no drag is under way, so the thumb stands where the position puts
    // it. Any other value replaces that left edge while the position remains 0, so the picture
    // follows the pointer before the value changes.
    EXPECT_EQ(bar(-1), bar(g.thumb.left));
    EXPECT_NE(bar(-1), bar(g.thumb.left + 7));
}

TEST(EditGeometryTest, ClicksPlaceTheCaretBetweenBytes) {
    const Font& font = Font::Builtin();
    const Rect field{0, 0, 100, 19};
    Rect area = EditTextArea(field);
    EXPECT_TRUE(field.Contains(area.left, area.top));
    // The text area must have room for a line of the built-in font, which is 13 pixels high.
    EXPECT_GE(area.Height(), 13);
    EXPECT_EQ(EditIndexAt(field, font, "abcd", 0, -5), 0);
    EXPECT_EQ(EditIndexAt(field, font, "abcd", 0, area.left + 6), 1);
    // The fourth argument is the first byte shown in a scrolled field. One 6-pixel byte to the
    // right of the area's edge is therefore index 2 + 1 = 3 of the whole text.
    EXPECT_EQ(EditIndexAt(field, font, "abcd", 2, area.left + 6), 3);
    EXPECT_EQ(EditIndexAt(field, font, "abcd", 0, 500), 4);
    // A first byte beyond the end of the text is held to its length, 4, so the result is always a
    // valid caret position.
    EXPECT_EQ(EditIndexAt(field, font, "abcd", 9, 0), 4);
}

TEST(FrameTest, TheFrameLeavesTheClientAreaItsLayoutPromises) {
    struct Case {
        FrameLook look;
        bool thick;
    };
    const Case cases[] = {
        {{.caption = true, .sysMenu = true, .modalFrame = true}, true},
        {{.caption = true, .sysMenu = false, .modalFrame = false}, false},
        {{.caption = false, .sysMenu = false, .modalFrame = true}, true},
        {{.caption = false, .sysMenu = false, .modalFrame = false}, false},
    };
    const Rect window{0, 0, 150, 90};
    for (const Case& c : cases) {
        Canvas canvas;
        // The rectangle returned by the drawing must match both the layout and the insets, because
        // callers may size a window from one and paint its contents by another.
        Rect client = canvas.painter.WindowFrame(window, "Quorls", c.look);
        FrameGeometry g = WindowFrameLayout(window, c.look);
        FrameInsets insets = WindowFrameInsets(c.look);
        EXPECT_EQ(client, g.client);
        EXPECT_EQ(client, (Rect{insets.left, insets.top, 150 - insets.right, 90 - insets.bottom}));
        EXPECT_EQ(canvas.ChangedInside(client), 0) << "the frame leaves the client area alone";
        // All of the window outside the client area must be painted: 150 * 90 = 13500 pixels less
        // those of the client area. A gap in the frame would let whatever lies behind show
        // through.
        EXPECT_EQ(canvas.ChangedInside(window), window.Width() * window.Height() - client.Width() * client.Height());
        // A frame without the modal look has a border of one pixel or less at the left, and the
        // modal frame a wider one.
        EXPECT_EQ(insets.left > 1, c.thick);
        EXPECT_EQ(g.caption.Empty(), !c.look.caption);
        EXPECT_EQ(g.sysMenuBox.Empty(), !c.look.sysMenu);
        if (c.look.caption) {
            EXPECT_GE(g.caption.Height(), Font::System().Height());
            EXPECT_LE(g.caption.bottom, client.top);
        }
    }
    FrameLook none{.caption = false, .modalFrame = false, .border = false};
    // With caption, modal frame and border all off, the insets vanish and the client area is the
    // whole window.
    EXPECT_EQ(WindowFrameLayout(window, none).client, window);
}

TEST(SystemIconTest, EveryStockIconIsAFull32By32PictureWithRoundedCorners) {
    const WORD ids[] = {IDI_HAND, IDI_EXCLAMATION, IDI_QUESTION, IDI_ASTERISK, IDI_APPLICATION};
    // Each picture goes in as its list of rows, and a set drops duplicates. Fewer than five
    // entries at the end would mean that two ids share a picture.
    std::set<std::vector<std::string>> pictures;
    for (WORD id : ids) {
        const IconEntry* icon = FindSystemIcon(id);
        ASSERT_NE(icon, nullptr) << id;
        EXPECT_EQ(&SystemIcon(id), icon);
        EXPECT_EQ(icon->id, id);
        ASSERT_EQ(icon->width, 32);
        ASSERT_EQ(icon->height, 32);
        std::vector<std::string> rows;
        for (int y = 0; y < 32; ++y) {
            // A string cannot be made from a null pointer, so stock icons must have all 32 rows,
            // unlike the icon above with its missing row.
            std::string row = icon->rows[y];
            ASSERT_EQ(row.size(), 32u) << id << " row " << y;
            for (char c : row) EXPECT_TRUE(c == '.' || IconColorIndex(c) >= 0) << id;
            rows.push_back(row);
        }
        EXPECT_EQ(rows[0][0], '.') << id;  // the face shows through the corners
        EXPECT_EQ(rows[31][31], '.') << id;
        pictures.insert(rows);
    }
    EXPECT_EQ(pictures.size(), 5u);
    EXPECT_EQ(FindSystemIcon(100), nullptr);
    // FindSystemIcon reports an unknown id with null, while SystemIcon returns a reference and so
    // falls back to the application icon.
    EXPECT_EQ(&SystemIcon(100), FindSystemIcon(IDI_APPLICATION));
}

}  // namespace
}  // namespace platform
