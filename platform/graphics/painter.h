// Drawing in the look of the 16-bit desktop: grey faces, bevels, bordered
// push buttons, check boxes, scroll bars, edit fields, group boxes, caption
// bars, window frames and 16-colour icons. A Painter draws on a surface
// through an origin and a clip rectangle; it knows nothing of windows or of
// what a control does, and the geometry helpers here are what hit-testing
// uses, so what is drawn and what is clicked agree.
#pragma once

#include <string_view>

#include "platform/api.h"
#include "platform/graphics/font.h"
#include "platform/graphics/geometry.h"
#include "platform/module.h"
#include "platform/graphics/surface.h"

namespace platform {

namespace colors {
constexpr ColorRef kBlack = RGB(0, 0, 0);
constexpr ColorRef kWhite = RGB(255, 255, 255);
constexpr ColorRef kFace = RGB(192, 192, 192);       // dialog and button face
constexpr ColorRef kShadow = RGB(128, 128, 128);     // dark side of a bevel
constexpr ColorRef kHighlight = RGB(255, 255, 255);  // light side of a bevel
constexpr ColorRef kText = RGB(0, 0, 0);
constexpr ColorRef kGrayText = RGB(128, 128, 128);
constexpr ColorRef kWindow = RGB(255, 255, 255);  // edit field face
constexpr ColorRef kFrame = RGB(0, 0, 0);         // window and control outlines
constexpr ColorRef kActiveCaption = RGB(0, 0, 128);
constexpr ColorRef kActiveCaptionText = RGB(255, 255, 255);
constexpr ColorRef kInactiveCaption = RGB(255, 255, 255);
constexpr ColorRef kInactiveCaptionText = RGB(0, 0, 0);
constexpr ColorRef kSelection = RGB(0, 0, 128);
constexpr ColorRef kSelectionText = RGB(255, 255, 255);
}  // namespace colors

// The standard 16-colour palette icons index: 0 black … 7 light grey, 8 dark grey … f white.
extern const ColorRef kStandardPalette[16];
// Palette index of an icon character ('0'-'9', 'a'-'f', 'A'-'F'); -1 for '.' and anything else.
int IconColorIndex(char c);

enum class Align { Left, Center, Right };

struct TextLook {
    ColorRef color = colors::kText;
    bool greyed = false;  // etched: a white copy one pixel down and right under dark grey
    bool prefix = true;   // '&' marks the mnemonic (SS_NOPREFIX turns it off)
};

struct ButtonLook {
    bool isDefault = false;  // heavier black frame
    bool pressed = false;    // sunken, label shifted down and right
    bool focused = false;    // dotted rectangle around the label
    bool enabled = true;
};

struct CheckBoxLook {
    bool checked = false;
    bool prefix = true;    // '&' in the label marks the mnemonic
    bool pressed = false;  // mouse held on it: grey face in the box
    bool focused = false;  // dotted rectangle around the label
    bool enabled = true;
};

enum class ScrollPart { Nowhere, LeftArrow, RightArrow, PageLeft, PageRight, Thumb };

// Where a horizontal bar's pieces are, in the bar's own coordinates.
struct ScrollBarGeometry {
    Rect leftArrow;
    Rect rightArrow;
    Rect track;       // between the arrows
    Rect thumb;       // empty when the bar shows no thumb
    int thumbTravel;  // pixels the thumb's left edge can move
};

struct ScrollBarLook {
    int minimum = 0;
    int maximum = 100;
    int position = 0;
    bool enabled = true;
    bool focused = false;
    ScrollPart pressed = ScrollPart::Nowhere;  // the piece held down with the mouse
    int dragThumbLeft = -1;                 // while dragging: the thumb's left edge (bar coordinates)
};

struct EditLook {
    bool enabled = true;
    bool caretVisible = false;  // the control blinks it; the painter only draws it
    int caret = 0;              // byte index of the caret in the shown text
    int selectionStart = 0;     // selected bytes [start, end) shown highlighted
    int selectionEnd = 0;
    int firstVisible = 0;  // first byte shown (for fields that scroll)
};

struct FrameLook {
    bool caption = true;     // WS_CAPTION: title bar
    bool sysMenu = false;    // WS_SYSMENU: system-menu box at the caption's left
    bool modalFrame = true;  // DS_MODALFRAME: thick frame
    bool border = true;      // WS_BORDER: a 1-pixel black border when there is no thick frame
    bool active = true;
};

// Non-client thickness of a window drawn by WindowFrame.
struct FrameInsets {
    int left = 0;
    int top = 0;  // includes the caption
    int right = 0;
    int bottom = 0;
};

struct FrameGeometry {
    Rect caption;     // title bar, empty without a caption
    Rect sysMenuBox;  // empty without a system menu
    Rect client;
};

// ---- geometry shared by drawing and hit-testing ----------------------------------------------

ScrollBarGeometry HorzScrollBarLayout(const Rect& bar, int minimum, int maximum, int position);
// The position a dragged thumb whose left edge is at thumbLeft stands for (nearest step, clamped).
int ScrollBarThumbPosition(const ScrollBarGeometry& geometry, int thumbLeft, int minimum, int maximum);
ScrollPart ScrollBarHitTest(const ScrollBarGeometry& geometry, int x, int y);

// The area inside an edit field's border where its text goes; its width is the room for text.
Rect EditTextArea(const Rect& field);
// Byte index the caret goes to when the field is clicked at x (field coordinates).
int EditIndexAt(const Rect& field, const Font& font, std::string_view shownText, int firstVisible, int x);

FrameInsets WindowFrameInsets(const FrameLook& look);
FrameGeometry WindowFrameLayout(const Rect& window, const FrameLook& look);

constexpr int kCheckBoxSize = 13;
constexpr int kCheckBoxGap = 4;  // from a check box's square to its label

// Where a control's label is drawn, in the coordinates of r: its lines' advance widths by the
// font's line height, so a label inside its control's rectangle is never clipped.
// A check box's label that would not fit moves closer to the box before it loses letters.
Rect CheckBoxLabelBox(const Rect& r, std::string_view label, const Font& font, bool prefix);
// A push button's label is centred on the face inside the outline, the default frame and the bevel.
Rect PushButtonFace(const Rect& r, bool isDefault);
Rect PushButtonLabelBox(const Rect& r, std::string_view label, const Font& font, const ButtonLook& look);

// A group box: the etched frame below half the title's height and the gap the title leaves in its top line.
struct GroupBoxGeometry {
    Rect frame;
    Rect title;         // empty without a title
    int gapLeft = 0;    // the top line stops here and starts again at gapRight
    int gapRight = 0;
};
GroupBoxGeometry GroupBoxLayout(const Rect& r, std::string_view text, const Font& font);

// ---- the painter ---------------------------------------------------------------------------

struct Painter {
    Surface& surface;
    int originX = 0;  // surface position of local (0, 0)
    int originY = 0;
    Rect clip;  // in surface coordinates; nothing outside it changes

    explicit Painter(Surface& target) : surface(target), clip(target.Bounds()) {}
    Painter(Surface& target, int x, int y, const Rect& clipArea)
        : surface(target), originX(x), originY(y), clip(clipArea.Intersect(target.Bounds())) {}

    // A painter for a child area: local (0, 0) moves to area's corner, the clip shrinks to area.
    Painter Within(const Rect& area) const;
    Rect ToSurface(const Rect& local) const { return local.Offset(originX, originY); }

    // ---- primitives ----
    void SetPixel(int x, int y, ColorRef color);
    void FillRect(const Rect& r, ColorRef color);
    void FrameRect(const Rect& r, ColorRef color);      // 1 pixel inside r
    void HLine(int x0, int x1, int y, ColorRef color);  // [x0, x1)
    void VLine(int x, int y0, int y1, ColorRef color);  // [y0, y1)
    // One ring along r's inside: topLeft on the top and left edges, bottomRight on the others.
    void Bevel(const Rect& r, ColorRef topLeft, ColorRef bottomRight);
    void RaisedBevel(const Rect& r, int depth = 1);  // white top-left, dark grey bottom-right
    void SunkenBevel(const Rect& r, int depth = 1);  // dark grey top-left, white bottom-right
    // Two-ring sunken border of a field or check box: dark grey and black outside-in on the
    // top-left, white and face grey on the bottom-right.
    void FieldBorder(const Rect& r);
    // White and face grey in a checkerboard fixed to surface pixels, so neighbouring repaints agree.
    void Dither(const Rect& r, ColorRef even = colors::kWhite, ColorRef odd = colors::kFace);
    void FocusRect(const Rect& r);  // dotted, every other pixel

    // ---- text ----
    // One line with its top at y; '&' marks are resolved when look.prefix; returns the drawn width.
    int DrawText(int x, int y, std::string_view text, const Font& font, const TextLook& look = {});
    // Text wrapped to box's width, each line aligned in it, lines from box's top, clipped to box.
    // Returns the height the lines take.
    int DrawTextAligned(const Rect& box, std::string_view text, const Font& font, Align align,
                        const TextLook& look = {});

    // ---- controls, each filling its whole rectangle ----
    void StaticText(const Rect& r, std::string_view text, const Font& font, Align align, const TextLook& look = {},
                    ColorRef background = colors::kFace);
    void PushButton(const Rect& r, std::string_view label, const Font& font, const ButtonLook& look);
    void CheckBoxGlyph(int x, int y, bool checked, bool enabled, bool pressed = false);  // 13 x 13 at (x, y)
    void CheckBox(const Rect& r, std::string_view label, const Font& font, const CheckBoxLook& look);
    void ScrollArrow(const Rect& r, bool pointsLeft, bool pressed, bool enabled);
    void ScrollBar(const Rect& r, const ScrollBarLook& look);
    void EditField(const Rect& r, std::string_view shownText, const Font& font, const EditLook& look);
    // Does not fill: the frame's inside stays as the dialog drew it.
    void GroupBox(const Rect& r, std::string_view text, const Font& font, bool enabled = true);
    void BlackRect(const Rect& r) { FillRect(r, colors::kBlack); }
    void DrawIcon(const IconEntry& icon, int x, int y);  // '.' leaves the pixels under it

    // ---- window frames ----
    void CaptionBar(const Rect& r, std::string_view title, bool active, bool sysMenu);
    // Draws the frame and caption of a window occupying r; returns the client area (local coordinates).
    Rect WindowFrame(const Rect& r, std::string_view title, const FrameLook& look);
};

}  // namespace platform
