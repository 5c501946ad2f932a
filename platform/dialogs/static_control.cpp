// The static control: a text (left, centred or right, wrapped in its box),
// an icon (a module's or the platform's) or a black rectangle.
#include "platform/dialogs/controls.h"
#include "platform/core/resources.h"
#include "platform/graphics/system_icons.h"

namespace platform {

namespace {

// Serves a window class whose style bits pick what it shows, with StaticProc handing each message
// to a small helper. Creation hangs a StaticState on the window's extra data, and later messages
// reach the icon handle through StateOf, which tolerates a window without that state. Both
// creation and STM_SETICON end in SizeToIcon, so the window's size follows its picture. Painting
// works out the kind from the current style each time and reads the text from the window itself.
struct StaticState : WindowExtra {
    HICON icon = 0;
};

// The cast yields null when the window has no extra data yet or carries another type's, so callers
// have one null check for all these cases.
StaticState* StateOf(HWND control) {
    Window* window = FindWindow(control);
    return window == nullptr ? nullptr : dynamic_cast<StaticState*>(window->extra.get());
}

DWORD KindOf(const Window& window) { return window.style & kStaticKindMask; }

// A module's icon is preferred over a platform one; a handle that resolves to neither gives null,
// which callers treat as nothing to draw or measure.
const IconEntry* IconFor(HICON icon) {
    IconRef ref = ResolveIcon(icon);
    if (ref.moduleIcon != nullptr) return ref.moduleIcon;
    if (ref.systemId != 0) return &SystemIcon(ref.systemId);
    return nullptr;
}

// An icon control takes the size of its icon.
void SizeToIcon(HWND control) {
    Window* window = FindWindow(control);
    StaticState* state = StateOf(control);
    if (window == nullptr || state == nullptr) return;
    const IconEntry* icon = IconFor(state->icon);
    if (icon == nullptr) return;
    MoveWindow(control, static_cast<int16_t>(window->rect.left), static_cast<int16_t>(window->rect.top), icon->width,
               icon->height, TRUE);
}

void Create(HWND control) {
    Window* window = FindWindow(control);
    window->extra = std::make_unique<StaticState>();
    // The state is attached before this return, so a control created without an icon name can
    // still be given an icon by STM_SETICON.
    if (KindOf(*window) != SS_ICON || window->text.empty()) return;
    StaticState* state = StateOf(control);
    // The window text serves as the icon's resource name: the window's own instance is searched
    // first, then instance 0 for the platform's icons.
    state->icon = LoadIcon(window->instance, window->text.c_str());
    if (state->icon == 0) state->icon = LoadIcon(0, window->text.c_str());
    SizeToIcon(control);
}

LRESULT SetIcon(HWND control, HICON icon) {
    StaticState* state = StateOf(control);
    if (state == nullptr) return 0;
    HICON old = state->icon;
    state->icon = icon;
    SizeToIcon(control);
    // SizeToIcon returns early when the new handle resolves to no icon, so the repaint is asked
    // for here to replace the old picture in that case too.
    Invalidate(control);
    return old;
}

Align AlignOf(DWORD kind) {
    if (kind == SS_CENTER) return Align::Center;
    if (kind == SS_RIGHT) return Align::Right;
    return Align::Left;
}

void Paint(HWND control) {
    StaticState* state = StateOf(control);
    PaintControl(control, [&](Painter& painter, const Rect& bounds, const Window& window) {
        DWORD kind = KindOf(window);
        if (kind == SS_BLACKRECT) {
            painter.BlackRect(bounds);
            return;
        }
        if (kind == SS_ICON) {
            painter.FillRect(bounds, colors::kFace);
            const IconEntry* icon = state == nullptr ? nullptr : IconFor(state->icon);
            if (icon != nullptr) painter.DrawIcon(*icon, 0, 0);
            return;
        }
        TextLook look;
        look.greyed = !window.Enabled();
        look.prefix = (window.style & SS_NOPREFIX) == 0;
        painter.StaticText(bounds, window.text, ControlFont(control), AlignOf(kind), look);
    });
}

LRESULT StaticProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        Create(control);
        return 0;
    case WM_PAINT:
        Paint(control);
        return 0;
    // Reports the background as already erased, which keeps the message from DefWindowProc and
    // leaves all the drawing to WM_PAINT.
    case WM_ERASEBKGND:
        return 1;
    case STM_SETICON:
        return SetIcon(control, wParam);
    case STM_GETICON: {
        StaticState* state = StateOf(control);
        return state == nullptr ? 0 : state->icon;
    }
    case WM_GETDLGCODE:
        return DLGC_STATIC;
    default:
        return DefWindowProc(control, message, wParam, lParam);
    }
}

}  // namespace

void RegisterStaticClass() {
    WindowClass windowClass;
    windowClass.name = kStaticClass;
    windowClass.procedure = StaticProc;
    windowClass.cursor = kArrowCursor;
    RegisterSystemClass(windowClass);
}

}  // namespace platform
