// The scroll bar control: a range and a position kept inside it, arrows and
// page areas that step while held (a first repeat after 400 ms, then every
// 50 ms), a thumb that tracks the mouse, the keyboard's scroll keys, and
// SB_ENDSCROLL whenever a button or key that scrolled is let go. The bar only
// reports; its parent moves it.
#include <algorithm>

#include "platform/dialogs/controls.h"

namespace platform {

namespace {

// Turns mouse presses, drags, timer ticks and keys on a scroll bar into scroll messages to its
// parent. The held piece in ScrollBarState decides what moves and ticks mean: MouseDown sets it,
// Repeat and MouseMove act on it, and MouseUp clears it and ends the scroll. None of these
// handlers changes the position; that happens through SetScrollPos and SetScrollRange. Geometry is
// worked out afresh from range and position each time it is needed, so a change the parent makes
// during a report counts at the next tick.
constexpr UINT kRepeatTimer = 1;
constexpr UINT kFirstRepeat = 400;
constexpr UINT kNextRepeat = 50;

struct ScrollBarState : WindowExtra {
    // The minimum never exceeds the maximum and the position lies between them; SetScrollRange and
    // SetScrollPos both keep this true.
    int minimum = 0;
    int maximum = 100;
    int position = 0;
    ScrollPart held = ScrollPart::Nowhere;  // the piece the mouse pressed
    bool pointerOnHeld = false;          // the pointer is still on that piece
    Point pointer;                       // last pointer position, bar coordinates
    int grabOffset = 0;                  // from the thumb's left edge to where it was grabbed
    int dragLeft = -1;                   // the dragged thumb's left edge
    int trackPosition = 0;               // the position the dragged thumb stands for
    WORD scrollKey = 0;                  // the key whose release ends a keyboard scroll
};

ScrollBarState* StateOf(HWND bar) {
    Window* window = FindWindow(bar);
    return window == nullptr ? nullptr : dynamic_cast<ScrollBarState*>(window->extra.get());
}

ScrollBarState* ControlBar(HWND window, int16_t bar) {
    // Only SB_CTL is served, where the window is itself the scroll bar. Anything else gives null,
    // which the public functions answer with zeros or by doing nothing.
    if (bar != SB_CTL || !IsClass(window, kScrollBarClass)) return nullptr;
    return StateOf(window);
}

ScrollBarGeometry GeometryOf(HWND bar) {
    Window* window = FindWindow(bar);
    ScrollBarState* state = StateOf(bar);
    return HorzScrollBarLayout(window->ClientRect(), state->minimum, state->maximum, state->position);
}

void Report(HWND bar, WORD code, int thumb) {
    Window* window = FindWindow(bar);
    // The window is looked up again for each report, because the parent's answer to an earlier one
    // may have destroyed the bar.
    if (window == nullptr || !window->IsChild()) return;
    UINT message = (window->style & 0x1) != 0 ? WM_VSCROLL : WM_HSCROLL;  // SBS_VERT
    // The low word carries the thumb position and the high word the bar's handle, so one parent
    // can tell several bars apart. SendMessage returns only after the parent has handled it.
    SendMessage(window->parent, message, code, MAKELONG(static_cast<WORD>(static_cast<int16_t>(thumb)), bar));
}

WORD StepCode(ScrollPart part) {
    switch (part) {
    case ScrollPart::LeftArrow: return SB_LINEUP;
    case ScrollPart::RightArrow: return SB_LINEDOWN;
    case ScrollPart::PageLeft: return SB_PAGEUP;
    case ScrollPart::PageRight: return SB_PAGEDOWN;
    // The callers deal with the thumb before they get here, so a held arrow or page area always
    // finds its own case.
    default: return SB_ENDSCROLL;
    }
}

Point PointOf(LPARAM lParam) {
    // Signed, because a captured pointer can be left of or above the bar and then has negative
    // coordinates.
    return {static_cast<int16_t>(LOWORD(static_cast<DWORD>(lParam))), static_cast<int16_t>(HIWORD(static_cast<DWORD>(lParam)))};
}

// A held arrow steps while the pointer is on it; a held page area while the pointer is still beyond the thumb.
bool PointerOnHeld(HWND bar) {
    ScrollBarState* state = StateOf(bar);
    // Hit tested against the present geometry: as the parent moves the thumb towards a pointer
    // held in a page area, the thumb arrives under it, the piece no longer matches and the
    // stepping stops.
    return ScrollBarHitTest(GeometryOf(bar), state->pointer.x, state->pointer.y) == state->held;
}

void MouseDown(HWND bar, LPARAM lParam) {
    Window* window = FindWindow(bar);
    if ((window->style & WS_TABSTOP) != 0 && GetFocus() != bar) SetFocus(bar);
    ScrollBarState* state = StateOf(bar);
    // A press while a piece is already held is ignored, so there is one scroll to end at a time.
    if (state == nullptr || state->held != ScrollPart::Nowhere) return;
    state->pointer = PointOf(lParam);
    ScrollBarGeometry geometry = GeometryOf(bar);
    ScrollPart part = ScrollBarHitTest(geometry, state->pointer.x, state->pointer.y);
    if (part == ScrollPart::Nowhere) return;
    SetCapture(bar);
    state->held = part;
    state->pointerOnHeld = true;
    Invalidate(bar);
    if (part == ScrollPart::Thumb) {
        // Remembering where inside the thumb it was grabbed stops its edge from jumping to the
        // pointer on the first move.
        state->grabOffset = state->pointer.x - geometry.thumb.left;
        state->dragLeft = geometry.thumb.left;
        state->trackPosition = state->position;
        return;
    }
    // Started before the report: if the parent disables the bar while handling it, the MouseUp
    // that follows finds the timer and stops it.
    SetTimer(bar, kRepeatTimer, kFirstRepeat, nullptr);
    Report(bar, StepCode(part), 0);
}

void MouseMove(HWND bar, LPARAM lParam) {
    ScrollBarState* state = StateOf(bar);
    if (state == nullptr || state->held == ScrollPart::Nowhere) return;
    state->pointer = PointOf(lParam);
    if (state->held != ScrollPart::Thumb) {
        bool on = PointerOnHeld(bar);
        if (on != state->pointerOnHeld) {
            state->pointerOnHeld = on;
            Invalidate(bar);
        }
        return;
    }
    ScrollBarGeometry geometry = GeometryOf(bar);
    int start = geometry.leftArrow.right - 1;
    // With start at 15, a travel of 100, the pointer at 60 and a grab offset of 4, the edge goes
    // to 56; it cannot leave 15 to 115. A negative travel counts as 0, since clamp needs its lower
    // bound not above the upper.
    state->dragLeft = std::clamp(state->pointer.x - state->grabOffset, start, start + std::max(geometry.thumbTravel, 0));
    Invalidate(bar);
    int position = ScrollBarThumbPosition(geometry, state->dragLeft, state->minimum, state->maximum);
    // Several pixels can stand for one position, so the parent hears only of moves that change it.
    // The stored position is left as it was.
    if (position == state->trackPosition) return;
    state->trackPosition = position;
    Report(bar, SB_THUMBTRACK, position);
}

// Lets go of the mouse: the thumb reports where it was dropped, and every press ends the scroll.
void MouseUp(HWND bar) {
    ScrollBarState* state = StateOf(bar);
    if (state == nullptr || state->held == ScrollPart::Nowhere) return;
    ScrollPart held = state->held;
    int dropped = state->trackPosition;
    // Cleared before anything is released or reported, so a MouseUp set off by the parent's
    // handler returns at once and the scroll ends only once. The values still needed were copied
    // above.
    state->held = ScrollPart::Nowhere;
    state->dragLeft = -1;
    KillTimer(bar, kRepeatTimer);
    if (GetCapture() == bar) ReleaseCapture();
    Invalidate(bar);
    if (held == ScrollPart::Thumb) Report(bar, SB_THUMBPOSITION, dropped);
    Report(bar, SB_ENDSCROLL, 0);
}

void Repeat(HWND bar) {
    ScrollBarState* state = StateOf(bar);
    if (state == nullptr || state->held == ScrollPart::Nowhere || state->held == ScrollPart::Thumb) {
        KillTimer(bar, kRepeatTimer);
        return;
    }
    // Setting the same timer again replaces its 400 ms with 50 ms. It keeps running while the
    // pointer is off the piece, so stepping resumes when the pointer comes back.
    SetTimer(bar, kRepeatTimer, kNextRepeat, nullptr);
    bool on = PointerOnHeld(bar);
    if (on != state->pointerOnHeld) {
        state->pointerOnHeld = on;
        Invalidate(bar);
    }
    if (on) Report(bar, StepCode(state->held), 0);
}

WORD KeyCode(WPARAM key) {
    switch (key) {
    case VK_LEFT:
    case VK_UP: return SB_LINEUP;
    case VK_RIGHT:
    case VK_DOWN: return SB_LINEDOWN;
    case VK_PRIOR: return SB_PAGEUP;
    case VK_NEXT: return SB_PAGEDOWN;
    case VK_HOME: return SB_TOP;
    case VK_END: return SB_BOTTOM;
    default: return SB_ENDSCROLL;
    }
}

void KeyDown(HWND bar, WPARAM key) {
    ScrollBarState* state = StateOf(bar);
    WORD code = KeyCode(key);
    if (state == nullptr || code == SB_ENDSCROLL) return;
    // The latest scroll key takes over: with Left and then Right pressed, letting go of Left
    // reports nothing and letting go of Right ends the scroll. A key that repeats while held
    // reports again each time.
    state->scrollKey = key;
    Report(bar, code, 0);
}

void KeyUp(HWND bar, WPARAM key) {
    ScrollBarState* state = StateOf(bar);
    if (state == nullptr || state->scrollKey == 0 || state->scrollKey != key) return;
    state->scrollKey = 0;
    Report(bar, SB_ENDSCROLL, 0);
}

void Paint(HWND bar) {
    ScrollBarState* state = StateOf(bar);
    PaintControl(bar, [&](Painter& painter, const Rect& bounds, const Window& window) {
        if (state == nullptr) return;
        ScrollBarLook look;
        look.minimum = state->minimum;
        look.maximum = state->maximum;
        look.position = state->position;
        look.enabled = window.Enabled();
        look.focused = GetFocus() == bar;
        // An arrow or page area looks pressed only while the pointer is on it, though it remains
        // held.
        look.pressed = state->pointerOnHeld ? state->held : ScrollPart::Nowhere;
        // During a drag the thumb is drawn at the mouse's place, whatever the position says; -1
        // has it drawn from the position.
        look.dragThumbLeft = state->held == ScrollPart::Thumb ? state->dragLeft : -1;
        painter.ScrollBar(bounds, look);
    });
}

LRESULT ScrollBarProc(HWND bar, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CREATE) {
        FindWindow(bar)->extra = std::make_unique<ScrollBarState>();
        return 0;
    }
    if (StateOf(bar) == nullptr) return DefWindowProc(bar, message, wParam, lParam);
    switch (message) {
    case WM_PAINT:
        Paint(bar);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_LBUTTONDOWN:
    // The second press of a quick pair arrives as a double click, and without this case fast
    // clicking would lose every other step.
    case WM_LBUTTONDBLCLK:
        MouseDown(bar, lParam);
        return 0;
    case WM_MOUSEMOVE:
        MouseMove(bar, lParam);
        return 0;
    case WM_LBUTTONUP:
        MouseUp(bar);
        return 0;
    case WM_TIMER:
        if (wParam == kRepeatTimer) Repeat(bar);
        return 0;
    case WM_KEYDOWN:
        KeyDown(bar, wParam);
        return 0;
    case WM_KEYUP:
        KeyUp(bar, wParam);
        return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        Invalidate(bar);
        return 0;
    case WM_ENABLE:
        // A bar disabled while held lets go at once, which stops the timer and sends the parent
        // its SB_ENDSCROLL.
        if (wParam == 0) MouseUp(bar);
        return 0;
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS;
    default:
        return DefWindowProc(bar, message, wParam, lParam);
    }
}

}  // namespace

void RegisterScrollBarClass() {
    WindowClass windowClass;
    windowClass.name = kScrollBarClass;
    windowClass.procedure = ScrollBarProc;
    windowClass.cursor = kArrowCursor;
    RegisterSystemClass(windowClass);
}

}  // namespace platform

using namespace platform;

int16_t GetScrollPos(HWND window, int16_t bar) {
    ScrollBarState* state = ControlBar(window, bar);
    return state == nullptr ? 0 : static_cast<int16_t>(state->position);
}

int16_t SetScrollPos(HWND window, int16_t bar, int16_t position, BOOL redraw) {
    ScrollBarState* state = ControlBar(window, bar);
    if (state == nullptr) return 0;
    int old = state->position;
    // Out of range values go to the nearest end: 150 in a range of 0 to 100 becomes 100. The
    // previous position is returned, and the parent gets no message.
    state->position = std::clamp<int>(position, state->minimum, std::max(state->minimum, state->maximum));
    if (redraw != 0 && state->position != old) Invalidate(window);
    return static_cast<int16_t>(old);
}

void SetScrollRange(HWND window, int16_t bar, int16_t minimum, int16_t maximum, BOOL redraw) {
    ScrollBarState* state = ControlBar(window, bar);
    if (state == nullptr) return;
    // The ends may come in either order: 100 and 0 are stored as 0 to 100. The position is then
    // pulled into the new range without telling the parent.
    state->minimum = std::min(minimum, maximum);
    state->maximum = std::max(minimum, maximum);
    state->position = std::clamp(state->position, state->minimum, state->maximum);
    if (redraw != 0) Invalidate(window);
}

void GetScrollRange(HWND window, int16_t bar, int16_t* minimum, int16_t* maximum) {
    ScrollBarState* state = ControlBar(window, bar);
    // Either pointer may be null when the caller wants just one end. Without a scroll bar control
    // both ends read as 0.
    if (minimum != nullptr) *minimum = state == nullptr ? 0 : static_cast<int16_t>(state->minimum);
    if (maximum != nullptr) *maximum = state == nullptr ? 0 : static_cast<int16_t>(state->maximum);
}
