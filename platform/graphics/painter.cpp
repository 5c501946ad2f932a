// The 16-bit desktop's look, drawn pixel by pixel: rectangles and bevels,
// etched text, the control faces and window frames.
#include "platform/graphics/painter.h"

#include <algorithm>

namespace platform {

// Draws classic desktop controls and window frames onto a pixel surface, and works out where their
// parts lie. The layout functions take rectangles and return rectangles without drawing, and the
// painting methods call the same functions, so hit tests and pictures agree. A Painter carries a
// surface, an origin and a clip; Within derives a nested one with local coordinates and a narrower
// clip. Composite controls paint from back to front: fills first, then bevels, then text and focus
// marks, because later pixels simply replace earlier ones.
const ColorRef kStandardPalette[16] = {
    RGB(0, 0, 0),       RGB(128, 0, 0), RGB(0, 128, 0), RGB(128, 128, 0),
    RGB(0, 0, 128),     RGB(128, 0, 128), RGB(0, 128, 128), RGB(192, 192, 192),
    RGB(128, 128, 128), RGB(255, 0, 0), RGB(0, 255, 0), RGB(255, 255, 0),
    RGB(0, 0, 255),     RGB(255, 0, 255), RGB(0, 255, 255), RGB(255, 255, 255),
};

// Turns one hex digit into a palette index, in either letter case: 'c' and 'C' both give 12, which
// is blue. Any other character gives -1, which DrawIcon treats as transparent.
int IconColorIndex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

namespace {

constexpr int kGroupTextIndent = 8;  // a group box's title from its left edge
constexpr int kGroupTitleGap = 2;    // the top line stops this far from the title on either side
constexpr int kFrameBand = 3;        // coloured band of a modal frame, between two black lines

// Nothing stops a small rectangle from turning inside out here. The drawing code relies on
// Rect::Empty to discard such a result.
Rect Inset(const Rect& r, int dx, int dy) { return {r.left + dx, r.top + dy, r.right - dx, r.bottom - dy}; }

// Both the frame insets and the caption rectangle are built from this value, so they have to
// change together. A 13-pixel system font gives 17.
int CaptionHeight() { return Font::System().Height() + 4; }

}  // namespace

// ---- geometry ----------------------------------------------------------------------------

ScrollBarGeometry HorzScrollBarLayout(const Rect& bar, int minimum, int maximum, int position) {
    // For a bar 100 wide and 16 high with range 0..10 and position 5, the arrows are 16 wide, the
    // track is 16..84, the thumb can travel 54 pixels and it lies at 42..58.
    ScrollBarGeometry g{};
    // Capping at half the width keeps the two arrows from overlapping on a short bar; the outer
    // max turns an inverted bar into arrows of zero width.
    int arrow = std::max(0, std::min(bar.Height(), bar.Width() / 2));
    g.leftArrow = {bar.left, bar.top, bar.left + arrow, bar.bottom};
    g.rightArrow = {bar.right - arrow, bar.top, bar.right, bar.bottom};
    g.track = {g.leftArrow.right, bar.top, g.rightArrow.left, bar.bottom};
    // The thumb is as wide as an arrow and shares its outline with the arrows at either end.
    int start = g.leftArrow.right - 1;
    // One column into each arrow, so that a thumb at either end lies on the arrow's separator line
    // instead of drawing a second line beside it.
    int end = g.rightArrow.left + 1;
    int width = arrow;
    // This is negative when the thumb doesn't fit between the arrows; the thumb then stays empty
    // and the travel is reported as 0.
    g.thumbTravel = end - start - width;
    if (maximum > minimum && g.thumbTravel >= 0 && g.track.Width() > 0) {
        int clamped = std::clamp(position, minimum, maximum);
        // Adding half the divisor rounds to the nearest pixel, and multiplying before dividing
        // keeps the fraction: (5 * 54 * 2 + 10) / 20 is 27. At the maximum the offset is exactly
        // the full travel.
        long offset = (static_cast<long>(clamped - minimum) * g.thumbTravel * 2 + (maximum - minimum)) /
                      (2L * (maximum - minimum));
        int left = start + static_cast<int>(offset);
        g.thumb = {left, bar.top, left + width, bar.bottom};
    } else {
        g.thumbTravel = std::max(0, g.thumbTravel);
    }
    return g;
}

// The inverse of the layout's rounding: with travel 54 and range 0..10, a thumb at 42 has moved 27
// pixels, and (27 * 10 * 2 + 54) / 108 gives position 5 again. When the range has more positions
// than the travel has pixels, some positions can't be reached by dragging.
int ScrollBarThumbPosition(const ScrollBarGeometry& geometry, int thumbLeft, int minimum, int maximum) {
    if (maximum <= minimum || geometry.thumbTravel <= 0) return minimum;
    int start = geometry.leftArrow.right - 1;
    // A thumb dragged past either end counts as being at that end, so the result stays within
    // minimum..maximum.
    long moved = std::clamp(thumbLeft - start, 0, geometry.thumbTravel);
    long span = maximum - minimum;
    return minimum + static_cast<int>((moved * span * 2 + geometry.thumbTravel) / (2L * geometry.thumbTravel));
}

// The arrows are tested first because a thumb at the end of its travel shares a column with the
// arrow there, and that column belongs to the arrow. Without a thumb the arrows still answer, but
// the track gives Nowhere.
ScrollPart ScrollBarHitTest(const ScrollBarGeometry& geometry, int x, int y) {
    if (geometry.leftArrow.Contains(x, y)) return ScrollPart::LeftArrow;
    if (geometry.rightArrow.Contains(x, y)) return ScrollPart::RightArrow;
    if (geometry.thumb.Empty() || !geometry.track.Contains(x, y)) return ScrollPart::Nowhere;
    if (geometry.thumb.Contains(x, y)) return ScrollPart::Thumb;
    // The point is known to be in the track and outside the thumb, which spans the bar's full
    // height, so x alone decides the side.
    return x < geometry.thumb.left ? ScrollPart::PageLeft : ScrollPart::PageRight;
}

// Two pixels on each side are the border from FieldBorder; the other two on the left and right are
// padding. EditField draws from this area and EditIndexAt measures from it, so the caret lands
// where the text is.
Rect EditTextArea(const Rect& field) { return Inset(field, 4, 2); }

// Measures from the first visible byte and adds the scrolled-off part back: with firstVisible 3, a
// hit two bytes into the shown part gives 5. The clamp keeps substr within the text.
int EditIndexAt(const Rect& field, const Font& font, std::string_view shownText, int firstVisible, int x) {
    std::size_t first = std::min<std::size_t>(static_cast<std::size_t>(std::max(firstVisible, 0)), shownText.size());
    Rect area = EditTextArea(field);
    return static_cast<int>(first + font.IndexAtX(shownText.substr(first), x - area.left));
}

Rect CheckBoxLabelBox(const Rect& r, std::string_view label, const Font& font, bool prefix) {
    // The parsed label is a temporary that lives until the end of this statement, long enough for
    // the view into it to be measured.
    int width = font.TextWidth(prefix ? std::string_view(ParseMnemonic(label).text) : label);
    int room = r.Width() - kCheckBoxSize - width;
    // A tight rectangle takes space from the gap first, down to one pixel; beyond that the label
    // runs past the right edge and CheckBox clips it.
    int left = r.left + kCheckBoxSize + std::clamp(room, 1, kCheckBoxGap);
    int top = r.top + (r.Height() - font.Height()) / 2;
    return {left, top, left + width, top + font.Height()};
}

// The frame is one line, or two for a default button, and the further two pixels are the bevel
// drawn by ButtonFace. A change to either thickness has to be repeated here.
Rect PushButtonFace(const Rect& r, bool isDefault) {
    int frame = isDefault ? 2 : 1;
    return Inset(r, frame + 2, frame + 2);
}

// A plain 75 x 23 button has a 69 x 17 face starting at 3,3. A label 24 wide in a 13-pixel font
// goes to 25,5, or to 26,6 while pressed. A label wider than the face starts left of it and is
// clipped when painted.
Rect PushButtonLabelBox(const Rect& r, std::string_view label, const Font& font, const ButtonLook& look) {
    Rect face = PushButtonFace(r, look.isDefault);
    int width = font.TextWidth(ParseMnemonic(label).text);
    int shift = look.pressed ? 1 : 0;
    int left = face.left + (face.Width() - width) / 2 + shift;
    int top = face.top + (face.Height() - font.Height()) / 2 + shift;
    return {left, top, left + width, top + font.Height()};
}

GroupBoxGeometry GroupBoxLayout(const Rect& r, std::string_view text, const Font& font) {
    GroupBoxGeometry g;
    std::string title = ParseMnemonic(text).text;
    // The top line starts half a text line down, so it runs through the middle of the title.
    g.frame = {r.left, r.top + font.Height() / 2, r.right, r.bottom};
    int textX = r.left + kGroupTextIndent;
    if (title.empty()) {
        // Equal gap edges make the two halves of the top line meet, which leaves it unbroken.
        g.gapLeft = g.gapRight = textX;
        return g;
    }
    g.title = {textX, r.top, textX + font.TextWidth(title), r.top + font.Height()};
    g.gapLeft = textX - kGroupTitleGap;
    // The cap keeps the right-hand end of the top line visible however long the title is; GroupBox
    // clips the title at the same column.
    g.gapRight = std::min(g.title.right + kGroupTitleGap, g.frame.right - 2);
    return g;
}

FrameInsets WindowFrameInsets(const FrameLook& look) {
    // A modal frame is a black line, the band and another black line, 5 pixels in all. A caption
    // without a border still gets a one-pixel edge.
    int edge = look.modalFrame ? 2 + kFrameBand : (look.border || look.caption ? 1 : 0);
    FrameInsets insets{edge, edge, edge, edge};
    // The extra pixel is the line WindowFrame draws under the caption.
    if (look.caption) insets.top += CaptionHeight() + 1;
    return insets;
}

FrameGeometry WindowFrameLayout(const Rect& window, const FrameLook& look) {
    FrameGeometry g;
    FrameInsets insets = WindowFrameInsets(look);
    g.client = {window.left + insets.left, window.top + insets.top, window.right - insets.right,
                window.bottom - insets.bottom};
    if (look.caption) {
        // insets.left is the bare edge thickness, while insets.top already includes the caption,
        // so the left inset is what locates the caption's top.
        int top = window.top + insets.left;
        g.caption = {window.left + insets.left, top, window.right - insets.right, top + CaptionHeight()};
        if (look.sysMenu) {
            g.sysMenuBox = {g.caption.left, g.caption.top,
                            std::min(g.caption.right, g.caption.left + g.caption.Height()), g.caption.bottom};
        }
    }
    return g;
}

// ---- primitives --------------------------------------------------------------------------

Painter Painter::Within(const Rect& area) const {
    // Intersecting with the current clip means a nested painter can't draw outside its parent. If
    // the two don't meet, the clip is empty and drawing through it has no effect.
    return Painter(surface, originX + area.left, originY + area.top, ToSurface(area).Intersect(clip));
}

void Painter::SetPixel(int x, int y, ColorRef color) {
    int sx = x + originX;
    int sy = y + originY;
    if (clip.Contains(sx, sy)) surface.Set(sx, sy, color);
}

void Painter::FillRect(const Rect& r, ColorRef color) {
    // Clipping an empty or inverted rectangle leaves it empty, so callers may pass one, as HLine
    // and VLine do when their end lies before their start.
    Rect area = ToSurface(r).Intersect(clip);
    if (!area.Empty()) surface.Fill(area, color);
}

void Painter::HLine(int x0, int x1, int y, ColorRef color) { FillRect({x0, y, x1, y + 1}, color); }

void Painter::VLine(int x, int y0, int y1, ColorRef color) { FillRect({x, y0, x + 1, y1}, color); }

void Painter::FrameRect(const Rect& r, ColorRef color) { Bevel(r, color, color); }

// The top-right and bottom-left corners take the bottomRight colour. On a 4 x 4 rectangle topLeft
// covers 5 pixels and bottomRight the other 7 of the outline.
void Painter::Bevel(const Rect& r, ColorRef topLeft, ColorRef bottomRight) {
    if (r.Empty()) return;
    HLine(r.left, r.right - 1, r.top, topLeft);
    VLine(r.left, r.top + 1, r.bottom - 1, topLeft);
    HLine(r.left, r.right, r.bottom - 1, bottomRight);
    VLine(r.right - 1, r.top, r.bottom - 1, bottomRight);
}

void Painter::RaisedBevel(const Rect& r, int depth) {
    // Each step moves one pixel inwards; once the inset rectangle is empty, Bevel ignores it, so a
    // large depth does no harm.
    for (int i = 0; i < depth; ++i) Bevel(Inset(r, i, i), colors::kHighlight, colors::kShadow);
}

void Painter::SunkenBevel(const Rect& r, int depth) {
    for (int i = 0; i < depth; ++i) Bevel(Inset(r, i, i), colors::kShadow, colors::kHighlight);
}

// Two pixels thick: callers fill from an inset of 2, and EditTextArea counts on the same
// thickness.
void Painter::FieldBorder(const Rect& r) {
    Bevel(r, colors::kShadow, colors::kHighlight);
    Bevel(Inset(r, 1, 1), colors::kBlack, colors::kFace);
}

void Painter::Dither(const Rect& r, ColorRef even, ColorRef odd) {
    Rect area = ToSurface(r).Intersect(clip);
    for (int y = area.top; y < area.bottom; ++y) {
        // The parity comes from surface coordinates, so the pattern joins up between neighbouring
        // areas and when part of it is repainted.
        for (int x = area.left; x < area.right; ++x) surface.Set(x, y, ((x + y) & 1) ? odd : even);
    }
}

void Painter::FocusRect(const Rect& r) {
    if (r.Empty()) return;
    auto dot = [&](int x, int y) {
        // Parity on the surface keeps the dots in step wherever the painter's origin is. The dots
        // are painted, not inverted, so removing them takes a repaint of what lies beneath.
        if (((x + originX + y + originY) & 1) == 0) SetPixel(x, y, colors::kBlack);
    };
    for (int x = r.left; x < r.right; ++x) {
        dot(x, r.top);
        dot(x, r.bottom - 1);
    }
    // The rows above already drew the corners, so the columns leave out the first and last row.
    for (int y = r.top + 1; y < r.bottom - 1; ++y) {
        dot(r.left, y);
        dot(r.right - 1, y);
    }
}

// ---- text --------------------------------------------------------------------------------

namespace {

// One already resolved line, with an optional underlined byte, plain or etched.
void DrawLine(Painter& p, int x, int y, std::string_view line, int underline, const Font& font, const TextLook& look) {
    auto pass = [&](int dx, int dy, ColorRef color) {
        // The font takes surface coordinates, so the origin is added here; HLine below adds it by
        // itself and must get local ones.
        font.DrawText(p.surface, x + dx + p.originX, y + dy + p.originY, line, color, p.clip);
        // An underline index beyond this line belongs to a later wrapped line and is skipped.
        if (underline >= 0 && underline < static_cast<int>(line.size())) {
            int ux = x + dx + font.TextWidth(line.substr(0, static_cast<std::size_t>(underline)));
            int width = font.CharWidth(static_cast<unsigned char>(line[static_cast<std::size_t>(underline)]));
            p.HLine(ux, ux + width, y + dy + font.Ascent() + 1, color);
        }
    };
    if (look.greyed) {
        // The light copy goes first, one pixel down and right, so the grey text covers it where
        // they overlap and leaves an etched edge.
        pass(1, 1, colors::kHighlight);
        pass(0, 0, colors::kGrayText);
    } else {
        pass(0, 0, look.color);
    }
}

}  // namespace

// Returns the width of the text as drawn, without markers, so a caller can place the next piece or
// a focus rectangle after it.
int Painter::DrawText(int x, int y, std::string_view text, const Font& font, const TextLook& look) {
    if (!look.prefix) {
        DrawLine(*this, x, y, text, -1, font, look);
        return font.TextWidth(text);
    }
    MnemonicLabel label = ParseMnemonic(text);
    DrawLine(*this, x, y, label.text, label.underline, font, look);
    return font.TextWidth(label.text);
}

int Painter::DrawTextAligned(const Rect& box, std::string_view text, const Font& font, Align align,
                             const TextLook& look) {
    // Holds the text for the whole method, because the wrapped lines are views into it and their
    // offsets are measured from its start.
    MnemonicLabel label;
    if (look.prefix) {
        label = ParseMnemonic(text);
    } else {
        label.text.assign(text);
    }
    Painter inner = Within(box);
    const char* base = label.text.data();
    int y = 0;
    for (std::string_view line : WrapText(font, label.text, box.Width())) {
        int offset = static_cast<int>(line.data() - base);
        // Moves the underline index into this line's terms. "one &two" has its mark at 4; if it
        // wraps after "one", the second line starts at 4 and underlines its byte 0, while the
        // first line gets 4, past its end, and draws none.
        int underline = label.underline >= offset ? label.underline - offset : -1;
        int width = font.TextWidth(line);
        int x = 0;
        if (align == Align::Center) x = (box.Width() - width) / 2;
        if (align == Align::Right) x = box.Width() - width;
        DrawLine(inner, x, y, line, underline, font, look);
        y += font.Height();
    }
    // The height of all lines, including those that fell below the box and were clipped.
    return y;
}

// ---- controls -----------------------------------------------------------------------------

void Painter::StaticText(const Rect& r, std::string_view text, const Font& font, Align align, const TextLook& look,
                         ColorRef background) {
    // Drawing text sets inked pixels alone, so the old content has to be cleared first.
    FillRect(r, background);
    DrawTextAligned(r, text, font, align, look);
}

namespace {

// Face of a push button, arrow or thumb inside its black outline: raised, or flat with a
// one-pixel shadow when held down.
void ButtonFace(Painter& p, const Rect& r, bool pressed) {
    p.FillRect(r, colors::kFace);
    if (pressed) {
        p.HLine(r.left, r.right, r.top, colors::kShadow);
        p.VLine(r.left, r.top + 1, r.bottom, colors::kShadow);
        return;
    }
    p.Bevel(r, colors::kHighlight, colors::kShadow);
    // Its face-coloured top and left keep the highlight one pixel wide, while the shadow becomes
    // two pixels wide.
    p.Bevel(Inset(r, 1, 1), colors::kFace, colors::kShadow);
}

}  // namespace

void Painter::PushButton(const Rect& r, std::string_view label, const Font& font, const ButtonLook& look) {
    if (r.Width() < 3 || r.Height() < 3) return;
    // This also colours the four corner pixels that the outline leaves out.
    FillRect(r, colors::kFace);
    // The outline misses its corner pixels, as the era's buttons did.
    HLine(r.left + 1, r.right - 1, r.top, colors::kFrame);
    HLine(r.left + 1, r.right - 1, r.bottom - 1, colors::kFrame);
    VLine(r.left, r.top + 1, r.bottom - 1, colors::kFrame);
    VLine(r.right - 1, r.top + 1, r.bottom - 1, colors::kFrame);
    Rect inner = Inset(r, 1, 1);
    if (look.isDefault) {
        FrameRect(inner, colors::kFrame);
        inner = Inset(inner, 1, 1);
    }
    ButtonFace(*this, inner, look.pressed);

    Rect labelArea = PushButtonFace(r, look.isDefault);
    Painter face = Within(labelArea);
    MnemonicLabel text = ParseMnemonic(label);
    // The label box is in the same coordinates as r, while the face painter starts at the label
    // area's corner, hence the subtractions below.
    Rect box = PushButtonLabelBox(r, label, font, look);
    int width = box.Width();
    int x = box.left - labelArea.left;
    int y = box.top - labelArea.top;
    TextLook textLook;
    textLook.greyed = !look.enabled;
    DrawLine(face, x, y, text.text, text.underline, font, textLook);
    if (look.focused && look.enabled) {
        Rect focus{x - 3, y - 1, x + width + 3, y + font.Height() + 1};
        // Cutting the rectangle to the face, rather than leaving it to the clip, keeps all four
        // sides visible around a label that is too wide. It follows the label's shift when
        // pressed.
        face.FocusRect(focus.Intersect({0, 0, labelArea.Width(), labelArea.Height()}));
    }
}

void Painter::CheckBoxGlyph(int x, int y, bool checked, bool enabled, bool pressed) {
    Rect box{x, y, x + kCheckBoxSize, y + kCheckBoxSize};
    FieldBorder(box);
    Rect face = Inset(box, 2, 2);
    // A box held down shows the face colour, as a disabled one does; the tick's ink tells them
    // apart when checked.
    FillRect(face, enabled && !pressed ? colors::kWindow : colors::kFace);
    if (!checked) return;
    // A 7 x 7 tick in the middle of the 9 x 9 face.
    static const char* const kTick[7] = {
        "......#", ".....##", "#...###", "##.###.", "#####..", ".###...", "..#....",
    };
    ColorRef ink = enabled ? colors::kBlack : colors::kShadow;
    for (int row = 0; row < 7; ++row) {
        for (int col = 0; col < 7; ++col) {
            if (kTick[row][col] == '#') SetPixel(face.left + 1 + col, face.top + 1 + row, ink);
        }
    }
}

void Painter::CheckBox(const Rect& r, std::string_view label, const Font& font, const CheckBoxLook& look) {
    FillRect(r, colors::kFace);
    Painter inside = Within(r);
    int boxTop = (r.Height() - kCheckBoxSize) / 2;
    inside.CheckBoxGlyph(0, boxTop, look.checked, look.enabled, look.pressed);
    // Uses a rectangle starting at 0,0 because the nested painter's origin is already at the
    // corner of r.
    Rect box = CheckBoxLabelBox({0, 0, r.Width(), r.Height()}, label, font, look.prefix);
    int textX = box.left;
    int textY = box.top;
    TextLook textLook;
    textLook.greyed = !look.enabled;
    textLook.prefix = look.prefix;
    int width = inside.DrawText(textX, textY, label, font, textLook);
    if (look.focused && look.enabled) {
        Rect focus{textX - 1, textY - 1, textX + width + 1, textY + font.Height() + 1};
        inside.FocusRect(focus.Intersect({0, 0, r.Width(), r.Height()}));
    }
}

void Painter::ScrollArrow(const Rect& r, bool pointsLeft, bool pressed, bool enabled) {
    ButtonFace(*this, r, pressed);
    // A 14 x 14 face gives half 3: four columns, 1, 3, 5 and 7 pixels tall, starting at column 5
    // and centred on row 6.
    int half = std::max(1, (std::min(r.Width(), r.Height()) - 1) / 4);  // the triangle is 2*half+1 tall
    int depth = half + 1;
    int shift = pressed ? 1 : 0;
    int x0 = r.left + (r.Width() - depth) / 2 + shift;
    int cy = r.top + (r.Height() - 1) / 2 + shift;
    auto triangle = [&](int dx, int dy, ColorRef color) {
        for (int i = 0; i < depth; ++i) {
            // Column i has height 2 * i + 1, so i = 0 is the tip: at the left for a left arrow, at
            // the right for the other.
            int column = pointsLeft ? x0 + i : x0 + depth - 1 - i;
            VLine(column + dx, cy - i + dy, cy + i + 1 + dy, color);
        }
    };
    if (enabled) {
        triangle(0, 0, colors::kBlack);
    } else {
        triangle(1, 1, colors::kHighlight);
        triangle(0, 0, colors::kShadow);
    }
}

void Painter::ScrollBar(const Rect& r, const ScrollBarLook& look) {
    if (r.Width() < 4 || r.Height() < 4) return;
    Rect bar{0, 0, r.Width(), r.Height()};
    Painter p = Within(r);
    ScrollBarGeometry g = HorzScrollBarLayout(bar, look.minimum, look.maximum, look.position);
    bool showThumb = look.enabled && !g.thumb.Empty();
    // While dragging, the thumb follows the given left edge, in pixels from the bar's left,
    // instead of the position. A negative value means no drag, and the clamp keeps the thumb
    // within its travel.
    if (showThumb && look.dragThumbLeft >= 0) {
        int start = g.leftArrow.right - 1;
        int left = std::clamp(look.dragThumbLeft, start, start + g.thumbTravel);
        g.thumb = {left, bar.top, left + g.thumb.Width(), bar.bottom};
    }

    p.FrameRect(bar, colors::kFrame);
    Rect track = Inset(g.track, 0, 1);
    // The track goes down before the page shading and the thumb, which paint over it.
    p.Dither(track);
    if (showThumb && look.pressed == ScrollPart::PageLeft) {
        p.FillRect({track.left, track.top, g.thumb.left, track.bottom}, colors::kShadow);
    }
    if (showThumb && look.pressed == ScrollPart::PageRight) {
        p.FillRect({g.thumb.right, track.top, track.right, track.bottom}, colors::kShadow);
    }
    // These separators lie on the columns the thumb overlaps at the ends of its travel, so its
    // outline falls exactly on them.
    p.VLine(g.leftArrow.right - 1, 1, bar.bottom - 1, colors::kFrame);
    p.VLine(g.rightArrow.left, 1, bar.bottom - 1, colors::kFrame);
    p.ScrollArrow({1, 1, g.leftArrow.right - 1, bar.bottom - 1}, true, look.pressed == ScrollPart::LeftArrow,
                  look.enabled);
    p.ScrollArrow({g.rightArrow.left + 1, 1, g.rightArrow.right - 1, bar.bottom - 1}, false,
                  look.pressed == ScrollPart::RightArrow, look.enabled);
    // A disabled bar, or one without a range, ends here with arrows and an empty track.
    if (!showThumb) return;
    p.VLine(g.thumb.left, 1, bar.bottom - 1, colors::kFrame);
    p.VLine(g.thumb.right - 1, 1, bar.bottom - 1, colors::kFrame);
    Rect thumbFace{g.thumb.left + 1, 1, g.thumb.right - 1, bar.bottom - 1};
    ButtonFace(p, thumbFace, false);
    if (look.focused) p.FocusRect(Inset(thumbFace, 3, 3));
}

void Painter::EditField(const Rect& r, std::string_view shownText, const Font& font, const EditLook& look) {
    FieldBorder(r);
    FillRect(Inset(r, 2, 2), look.enabled ? colors::kWindow : colors::kFace);
    Rect area = EditTextArea(r);
    Painter p = Within(area);
    // Limits the scroll offset to the text's length, since substr throws when it starts beyond the
    // end.
    std::size_t first =
        std::min<std::size_t>(static_cast<std::size_t>(std::max(look.firstVisible, 0)), shownText.size());
    std::string_view text = shownText.substr(first);
    int y = (area.Height() - font.Height()) / 2;
    TextLook plain;
    plain.prefix = false;
    plain.color = look.enabled ? colors::kText : colors::kGrayText;
    // Converts an index in the whole text to one in the visible part. With two bytes scrolled off
    // and at least three shown, a selection of 1..5 becomes 0..3.
    auto clampIndex = [&](int index) {
        return std::clamp(static_cast<int>(index - static_cast<int>(first)), 0, static_cast<int>(text.size()));
    };
    // The selection may have been made backwards, so its ends are put in order first.
    int selStart = clampIndex(std::min(look.selectionStart, look.selectionEnd));
    int selEnd = clampIndex(std::max(look.selectionStart, look.selectionEnd));
    if (!look.enabled || selStart == selEnd) {
        p.DrawText(0, y, text, font, plain);
    } else {
        auto part = [&](int from, int to) {
            return text.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
        };
        // The text is drawn in three pieces, each starting where the previous one ends; the
        // selection's background goes in before its text, or it would cover it.
        int x = p.DrawText(0, y, part(0, selStart), font, plain);
        int width = font.TextWidth(part(selStart, selEnd));
        p.FillRect({x, y, x + width, y + font.Height()}, colors::kSelection);
        TextLook selected = plain;
        selected.color = colors::kSelectionText;
        p.DrawText(x, y, part(selStart, selEnd), font, selected);
        p.DrawText(x + width, y, part(selEnd, static_cast<int>(text.size())), font, plain);
    }
    if (look.caretVisible && look.enabled) {
        // A caret scrolled off to the left is clamped to 0 and shows at the area's left edge.
        int caretX = font.TextWidth(text.substr(0, static_cast<std::size_t>(clampIndex(look.caret))));
        // A caret right at the field's end would be clipped away; keep it inside.
        caretX = std::min(caretX, area.Width() - 1);
        p.VLine(caretX, y, y + font.Height(), colors::kBlack);
    }
}

// The inside isn't filled, so whatever was painted there before stays.
void Painter::GroupBox(const Rect& r, std::string_view text, const Font& font, bool enabled) {
    MnemonicLabel label = ParseMnemonic(text);
    GroupBoxGeometry g = GroupBoxLayout(r, text, font);
    const Rect& frame = g.frame;
    if (frame.Width() < 4 || frame.Height() < 4) return;
    int textX = g.title.left;
    int gapLeft = g.gapLeft;
    int gapRight = g.gapRight;
    // Etched: a dark grey frame with a white one a pixel down and right.
    auto ring = [&](int offset, ColorRef color) {
        int left = frame.left + offset;
        int top = frame.top + offset;
        int right = frame.right - 1 + offset;
        int bottom = frame.bottom - 1 + offset;
        // The max calls keep a narrow frame's line from starting left of its corner; a piece whose
        // end comes before its start draws nothing.
        HLine(left, std::max(left, gapLeft), top, color);
        HLine(std::max(left, gapRight), right, top, color);
        HLine(left, right, bottom - 1, color);
        VLine(left, top, bottom, color);
        VLine(right - 1, top, bottom, color);
    };
    // White goes first so that the dark ring wins where the two cross. Even shifted by one, the
    // ring stays inside the frame, because the dark one stops a pixel short at the right and
    // bottom.
    ring(1, colors::kHighlight);
    ring(0, colors::kShadow);
    if (label.text.empty()) return;
    Painter p = Within({r.left, r.top, frame.right - 2, r.bottom});
    TextLook look;
    look.greyed = !enabled;
    DrawLine(p, textX - r.left, 0, label.text, label.underline, font, look);
}

void Painter::DrawIcon(const IconEntry& icon, int x, int y) {
    if (!icon.rows) return;
    for (int row = 0; row < icon.height; ++row) {
        const char* line = icon.rows[row];
        if (!line) continue;
        // A row shorter than the icon's width ends at its terminator, and the rest of it stays
        // transparent.
        for (int col = 0; col < icon.width && line[col] != '\0'; ++col) {
            int index = IconColorIndex(line[col]);
            if (index >= 0) SetPixel(x + col, y + row, kStandardPalette[index]);
        }
    }
}

// ---- window frames ---------------------------------------------------------------------------

void Painter::CaptionBar(const Rect& r, std::string_view title, bool active, bool sysMenu) {
    if (r.Empty()) return;
    FillRect(r, active ? colors::kActiveCaption : colors::kInactiveCaption);
    int textLeft = r.left;
    if (sysMenu) {
        // A square as high as the caption, cut to the caption's width, matching the sysMenuBox
        // that WindowFrameLayout reports.
        Rect box{r.left, r.top, std::min(r.right, r.left + r.Height()), r.bottom};
        FillRect(box, colors::kFace);
        VLine(box.right - 1, box.top, box.bottom, colors::kFrame);
        // The system-menu box shows a bar like a space bar: white with a black outline and a shadow.
        int barWidth = std::max(3, (box.Width() - 1) * 2 / 3);
        int barLeft = box.left + (box.Width() - 1 - barWidth) / 2;
        int barTop = box.top + (box.Height() - 5) / 2;
        Rect bar{barLeft, barTop, barLeft + barWidth, barTop + 5};
        FillRect(bar.Offset(1, 1), colors::kShadow);
        FillRect(bar, colors::kWhite);
        FrameRect(bar, colors::kBlack);
        textLeft = box.right;
    }
    const Font& font = Font::System();
    Rect textArea{textLeft + 2, r.top, r.right - 2, r.bottom};
    int width = font.TextWidth(title);
    // The title is centred on the whole caption, not on the room beside the menu box. It moves
    // right when it would reach into the box or margin, so a long title keeps its beginning and
    // loses its end.
    int x = r.left + (r.Width() - width) / 2;
    if (x < textArea.left) x = textArea.left;
    int y = r.top + (r.Height() - font.Height()) / 2;
    Painter p = Within(textArea);
    TextLook look;
    look.prefix = false;
    look.color = active ? colors::kActiveCaptionText : colors::kInactiveCaptionText;
    p.DrawText(x - textArea.left, y - textArea.top, title, font, look);
}

Rect Painter::WindowFrame(const Rect& r, std::string_view title, const FrameLook& look) {
    FrameGeometry g = WindowFrameLayout(r, look);
    // Without any frame the insets are zero, so the client area returned is the whole window and
    // nothing is painted.
    if (!look.border && !look.modalFrame && !look.caption) return g.client;
    FrameRect(r, colors::kFrame);
    if (look.modalFrame) {
        Rect band = Inset(r, 1, 1);
        // Rings at insets 1 to 3 form the band and the black line at inset 4 closes it, which
        // fills the 5 pixels WindowFrameInsets reserves.
        for (int i = 0; i < kFrameBand; ++i) {
            FrameRect(Inset(band, i, i), look.active ? colors::kActiveCaption : colors::kInactiveCaption);
        }
        FrameRect(Inset(band, kFrameBand, kFrameBand), colors::kFrame);
    }
    if (look.caption) {
        CaptionBar(g.caption, title, look.active, look.sysMenu);
        // This row lies between the caption and the client area; the insets keep it free. The
        // client area itself is left for the caller to paint.
        HLine(g.caption.left, g.caption.right, g.caption.bottom, colors::kFrame);
    }
    return g.client;
}

}  // namespace platform
