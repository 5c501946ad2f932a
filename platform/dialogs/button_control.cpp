// The button control: push buttons, default push buttons, check boxes
// (automatic or left to the dialog) and group boxes. A press with the mouse
// or the space bar clicks on release, and only when it ends on the button.
#include <algorithm>

#include "platform/dialogs/controls.h"
#include "platform/dialogs/dialog_manager.h"
#include "platform/core/text_util.h"

namespace platform {

namespace {

// The check mark fills the low bit of the same result, so these bits are chosen clear of it: a
// checked box that is pressed and has the focus reports 1 + 4 + 8 = 13.
constexpr LRESULT kStatePushed = 0x0004;
constexpr LRESULT kStateFocused = 0x0008;

// Hung on the window's extra slot by WM_CREATE. Until then StateOf finds nothing, which is why the
// handlers test for null.
struct ButtonState : WindowExtra {
    WORD check = 0;
    bool pushed = false;     // drawn pressed in
    bool mouseHeld = false;  // a press that began on the button holds the capture
    // The space bar takes no capture. This flag alone ties a key release to the press that began
    // here.
    bool spaceHeld = false;
};

// The dynamic_cast also yields null when the window's extra data belongs to another kind of
// control, so a handle to the wrong window is ignored rather than misread.
ButtonState* StateOf(HWND button) {
    Window* window = FindWindow(button);
    return window == nullptr ? nullptr : dynamic_cast<ButtonState*>(window->extra.get());
}

DWORD KindOf(const Window& window) { return window.style & kButtonKindMask; }

bool IsCheckKind(DWORD kind) { return kind == BS_CHECKBOX || kind == BS_AUTOCHECKBOX; }

// The coordinates are signed 16-bit values. While the mouse is captured the pointer can be left of
// or above the button, and a low word of 0xFFFB must then read as -5, not 65531.
bool PointInside(HWND button, LPARAM lParam) {
    Window* window = FindWindow(button);
    int x = static_cast<int16_t>(LOWORD(lParam));
    int y = static_cast<int16_t>(HIWORD(lParam));
    return window != nullptr && window->ClientRect().Contains(x, y);
}

// Repaints only on a real change, so a drag that stays inside the button does not redraw it with
// every mouse move.
void SetPushed(HWND button, bool pushed) {
    ButtonState* state = StateOf(button);
    if (state == nullptr || state->pushed == pushed) return;
    state->pushed = pushed;
    Invalidate(button);
}

// Ends a press without clicking, as losing the focus or the enabling does.
void CancelPress(HWND button) {
    ButtonState* state = StateOf(button);
    if (state == nullptr) return;
    // The capture may already have passed to another window, and that one must not lose it here.
    if (state->mouseHeld && GetCapture() == button) ReleaseCapture();
    state->mouseHeld = false;
    state->spaceHeld = false;
    SetPushed(button, false);
}

void MouseDown(HWND button) {
    Window* window = FindWindow(button);
    ButtonState* state = StateOf(button);
    if (window == nullptr || state == nullptr || KindOf(*window) == BS_GROUPBOX) return;
    if (GetFocus() != button) SetFocus(button);
    // SetFocus runs other windows' handlers, which may destroy this button. The state is therefore
    // looked up again instead of using the earlier pointer.
    state = StateOf(button);
    if (state == nullptr) return;
    SetCapture(button);
    state->mouseHeld = true;
    SetPushed(button, true);
}

void MouseMove(HWND button, LPARAM lParam) {
    ButtonState* state = StateOf(button);
    // The button pops up when the pointer is dragged off it and goes down again when it returns.
    // The press itself lasts until the release.
    if (state != nullptr && state->mouseHeld) SetPushed(button, PointInside(button, lParam));
}

void MouseUp(HWND button, LPARAM lParam) {
    ButtonState* state = StateOf(button);
    if (state == nullptr || !state->mouseHeld) return;
    // The press is marked as over before the capture is released and the click sent, so code
    // reached from either finds no press in progress. The click comes last because the parent's
    // handler may destroy the button.
    state->mouseHeld = false;
    if (GetCapture() == button) ReleaseCapture();
    SetPushed(button, false);
    if (PointInside(button, lParam)) ClickButton(button);
}

void SpaceDown(HWND button) {
    Window* window = FindWindow(button);
    ButtonState* state = StateOf(button);
    if (window == nullptr || state == nullptr || KindOf(*window) == BS_GROUPBOX) return;
    // A held key repeats WM_KEYDOWN. The repeats stop here, as does a space pressed during a mouse
    // press.
    if (state->spaceHeld || state->mouseHeld) return;
    state->spaceHeld = true;
    SetPushed(button, true);
}

void SpaceUp(HWND button) {
    ButtonState* state = StateOf(button);
    // A release whose press went to another control, or was cancelled when the focus left, does
    // not click.
    if (state == nullptr || !state->spaceHeld) return;
    state->spaceHeld = false;
    SetPushed(button, false);
    ClickButton(button);
}

// Setting the mark from code sends no BN_CLICKED; only ClickButton notifies the parent.
LRESULT SetCheck(HWND button, WPARAM check) {
    Window* window = FindWindow(button);
    ButtonState* state = StateOf(button);
    if (window == nullptr || state == nullptr || !IsCheckKind(KindOf(*window))) return 0;
    WORD mark = check != 0 ? 1 : 0;  // a two-state box holds 0 or 1, whatever it is given
    if (state->check != mark) {
        state->check = mark;
        Invalidate(button);
    }
    return 0;
}

LRESULT GetState(HWND button) {
    ButtonState* state = StateOf(button);
    if (state == nullptr) return 0;
    return state->check | (state->pushed ? kStatePushed : 0) | (GetFocus() == button ? kStateFocused : 0);
}

void SetStyle(HWND button, WPARAM style, LPARAM redraw) {
    Window* window = FindWindow(button);
    if (window == nullptr) return;
    // Only the kind bits are replaced. The window's other style bits stay, and any stray bits in
    // the argument are dropped.
    window->style = (window->style & ~kButtonKindMask) | (style & kButtonKindMask);
    if (LOWORD(static_cast<DWORD>(redraw)) != 0) Invalidate(button);
}

// Tells the dialog how to treat the button. Only push buttons report whether they are the default;
// a group box answers as static text.
LRESULT DialogCode(HWND button) {
    Window* window = FindWindow(button);
    if (window == nullptr) return 0;
    DWORD kind = KindOf(*window);
    if (kind == BS_GROUPBOX) return DLGC_STATIC;
    if (kind == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
    if (kind == BS_PUSHBUTTON) return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
    return DLGC_BUTTON;
}

// Moving the focus can change which sibling shows as default, so the parent's push buttons are
// redrawn too. The button is invalidated separately because that pass skips check boxes.
void FocusChanged(HWND button, bool gained) {
    if (!gained) CancelPress(button);
    Window* window = FindWindow(button);
    if (window == nullptr) return;
    Invalidate(button);
    if (window->IsChild()) InvalidatePushButtons(window->parent);
}

void Paint(HWND button) {
    ButtonState* state = StateOf(button);
    PaintControl(button, [&](Painter& painter, const Rect& bounds, const Window& window) {
        const Font& font = ControlFont(button);
        DWORD kind = KindOf(window);
        bool pushed = state != nullptr && state->pushed;
        bool focused = GetFocus() == button;
        if (kind == BS_GROUPBOX) {
            // The title is drawn without a background of its own; clear its strip first.
            painter.FillRect({bounds.left, bounds.top, bounds.right, bounds.top + font.Height()}, colors::kFace);
            painter.GroupBox(bounds, window.text, font, window.Enabled());
        } else if (IsCheckKind(kind)) {
            CheckBoxLook look;
            look.checked = state != nullptr && state->check != 0;
            look.pressed = pushed;
            look.focused = focused;
            look.enabled = window.Enabled();
            painter.CheckBox(bounds, window.text, font, look);
        } else {
            ButtonLook look;
            // Asks ShowsAsDefault rather than reading the style, since the focus can override it.
            look.isDefault = ShowsAsDefault(button);
            look.pressed = pushed;
            look.focused = focused;
            look.enabled = window.Enabled();
            painter.PushButton(bounds, window.text, font, look);
        }
    });
}

LRESULT ButtonProc(HWND button, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        FindWindow(button)->extra = std::make_unique<ButtonState>();
        return 0;
    case WM_PAINT:
        Paint(button);
        return 0;
    case WM_ERASEBKGND:
        // Nonzero reports the background as handled, leaving the drawing to WM_PAINT.
        return 1;
    case WM_LBUTTONDOWN:
    // The second press of a quick pair arrives as a double click. Treating it as a press lets both
    // clicks count.
    case WM_LBUTTONDBLCLK:
        MouseDown(button);
        return 0;
    case WM_MOUSEMOVE:
        MouseMove(button, lParam);
        return 0;
    case WM_LBUTTONUP:
        MouseUp(button, lParam);
        return 0;
    case WM_KEYDOWN:
        if (wParam == VK_SPACE) SpaceDown(button);
        return 0;
    case WM_KEYUP:
        if (wParam == VK_SPACE) SpaceUp(button);
        return 0;
    case WM_SETFOCUS:
        FocusChanged(button, true);
        return 0;
    case WM_KILLFOCUS:
        FocusChanged(button, false);
        return 0;
    case WM_ENABLE:
        if (wParam == 0) CancelPress(button);
        return 0;
    case BM_GETCHECK: {
        ButtonState* state = StateOf(button);
        return state == nullptr ? 0 : state->check;
    }
    case BM_SETCHECK:
        return SetCheck(button, wParam);
    case BM_GETSTATE:
        return GetState(button);
    case BM_SETSTATE:
        // Changes the look only: no press is recorded, so no click follows.
        SetPushed(button, wParam != 0);
        return 0;
    case BM_SETSTYLE:
        SetStyle(button, wParam, lParam);
        return 0;
    case WM_GETDLGCODE:
        return DialogCode(button);
    default:
        return DefWindowProc(button, message, wParam, lParam);
    }
}

}  // namespace

bool IsClass(HWND window, const char* className) {
    Window* found = FindWindow(window);
    return found != nullptr && found->windowClass && EqualNoCase(found->windowClass->name, className);
}

bool IsPushButton(HWND window) {
    if (!IsClass(window, kButtonClass)) return false;
    // IsClass has already found the window, so the lookup can be dereferenced.
    DWORD kind = KindOf(*FindWindow(window));
    return kind == BS_PUSHBUTTON || kind == BS_DEFPUSHBUTTON;
}

// A focused push button takes the default look from its siblings. With OK styled as default and
// the focus on Cancel, Cancel shows it and OK does not; once the focus moves to a check box, the
// style decides and OK shows it again.
bool ShowsAsDefault(HWND button) {
    Window* window = FindWindow(button);
    if (window == nullptr || !IsPushButton(button)) return false;
    Window* focus = FindWindow(GetFocus());
    if (focus != nullptr && focus->IsChild() && focus->parent == window->parent && IsPushButton(focus->handle))
        return focus->handle == button;
    return KindOf(*window) == BS_DEFPUSHBUTTON;
}

void InvalidatePushButtons(HWND parent) {
    Window* window = FindWindow(parent);
    if (window == nullptr) return;
    for (HWND child : window->children) {
        if (IsPushButton(child)) Invalidate(child);
    }
}

// An automatic check box flips before the parent is told, so a handler that asks for the check
// gets the new value. A plain BS_CHECKBOX keeps its mark, and the parent has to set it.
void ClickButton(HWND button) {
    Window* window = FindWindow(button);
    ButtonState* state = StateOf(button);
    if (window == nullptr || state == nullptr) return;
    if (KindOf(*window) == BS_AUTOCHECKBOX) {
        state->check = state->check != 0 ? 0 : 1;
        Invalidate(button);
    }
    // Must stay last, as the handler may destroy the button and leave both pointers dangling.
    NotifyParent(button, BN_CLICKED);
}

const Font& ControlFont(HWND control) {
    Window* window = FindWindow(control);
    return window != nullptr && window->IsChild() ? DialogFont(window->parent) : Font::System();
}

// The id travels in wParam, with the control's handle in the low word of lParam and the code in
// the high word. SendMessage returns only after the parent has handled it.
void NotifyParent(HWND control, WORD code) {
    Window* window = FindWindow(control);
    if (window == nullptr || !window->IsChild()) return;
    SendMessage(window->parent, WM_COMMAND, static_cast<WPARAM>(window->id), MAKELONG(control, code));
}

// Has to run before any button is created by class name. IsClass compares against this same name,
// so the push button tests depend on it.
void RegisterButtonClass() {
    WindowClass windowClass;
    windowClass.name = kButtonClass;
    windowClass.procedure = ButtonProc;
    windowClass.cursor = kArrowCursor;
    RegisterSystemClass(windowClass);
}

}  // namespace platform
