// Window classes and windows: creation and destruction, window words,
// visibility, enabling, text, geometry, stacking, focus and activation.
#include <algorithm>
#include <cstring>

#include "platform/core/desktop.h"
#include "platform/core/dc_table.h"
#include "platform/core/desktop_state.h"
#include "platform/core/failure_injection.h"
#include "platform/core/message_queue.h"
#include "platform/core/monitors.h"
#include "platform/core/text_util.h"
#include "platform/core/window_manager.h"

namespace platform {

// Keeps the window table and takes windows from creation to destruction, telling window procedures
// by message and the backend by direct calls. A top-level window holds the surface its children
// draw into, and its place in zOrder, bottom to top, decides hit testing, painting order and what
// covers it. Messages run module code that may destroy windows, so creation, showing and
// activation go by handle and look the window up again after sending. Destruction first passes
// activation on, then sends the farewell messages down the tree, and erases the table entries
// last.
Window* WindowTable::Find(HWND handle) {
    auto found = windows_.find(handle);
    return found == windows_.end() ? nullptr : found->second.get();
}

// The counter passes over 0, which stands for no window, and over handles still in the table once
// it has wrapped, so a new window cannot take a live one's handle.
Window& WindowTable::Add(std::unique_ptr<Window> window) {
    while (next_ == 0 || windows_.count(next_) != 0) ++next_;
    window->handle = next_++;
    // Taken before the move empties the pointer. The map holds windows through unique_ptr, so this
    // reference stays good while other windows come and go.
    Window& added = *window;
    windows_[added.handle] = std::move(window);
    return added;
}

void WindowTable::Remove(HWND handle) { windows_.erase(handle); }

WindowTable& Windows() { return State().windows; }

Window* FindWindow(HWND handle) { return handle == 0 ? nullptr : Windows().Find(handle); }

// Climbs parents, not owners: an owned dialog is its own top level. Null comes back when the
// handle or a parent on the way is unknown.
Window* TopLevelOf(HWND handle) {
    Window* window = FindWindow(handle);
    while (window != nullptr && window->IsChild()) window = FindWindow(window->parent);
    return window;
}

Surface* SurfaceOf(HWND handle) {
    Window* top = TopLevelOf(handle);
    return top == nullptr ? nullptr : top->surface.get();
}

Point ClientOriginInSurface(HWND handle) {
    Point origin;
    Window* window = FindWindow(handle);
    while (window != nullptr) {
        // Each level adds its frame, and a child also its position in the parent's client area;
        // the top level's own rect is left out because its surface starts at its corner. A
        // frameless child at (10, 30) in a window with frame 4 left and 20 top gives (14, 50).
        origin.x += window->frame.left;
        origin.y += window->frame.top;
        if (!window->IsChild()) break;
        origin.x += window->rect.left;
        origin.y += window->rect.top;
        window = FindWindow(window->parent);
    }
    return origin;
}

Point ClientOriginOnScreen(HWND handle) {
    Point origin = ClientOriginInSurface(handle);
    Window* top = TopLevelOf(handle);
    if (top != nullptr) {
        origin.x += top->rect.left;
        origin.y += top->rect.top;
    }
    return origin;
}

Rect VisibleClientInSurface(HWND handle) {
    Window* window = FindWindow(handle);
    if (window == nullptr) return {};
    Point origin = ClientOriginInSurface(handle);
    Rect visible = window->ClientRect().Offset(origin.x, origin.y);
    for (Window* up = window; up != nullptr && up->IsChild(); up = FindWindow(up->parent)) {
        // A hidden child or hidden ancestor child leaves nothing visible. The loop stops at the
        // top-level window, whose own visibility is not looked at here.
        if (!up->Visible()) return {};
        Window* parent = FindWindow(up->parent);
        if (parent == nullptr) return {};
        Point parentOrigin = ClientOriginInSurface(parent->handle);
        // Clipping against each parent in turn matters because a child's rect may reach outside
        // its parent, and drawing there would hit the pixels of its neighbours.
        visible = visible.Intersect(parent->ClientRect().Offset(parentOrigin.x, parentOrigin.y));
    }
    Window* top = TopLevelOf(handle);
    if (top == nullptr || !top->surface) return {};
    return visible.Intersect(top->surface->Bounds());
}

std::vector<Rect> OccludersOf(HWND handle) {
    std::vector<Rect> covered;
    Window* top = TopLevelOf(handle);
    if (top == nullptr) return covered;
    auto& order = Windows().zOrder;
    auto position = std::find(order.begin(), order.end(), top->handle);
    // The desktop window is not in zOrder, yet lies beneath everything in it, so its scan starts
    // at the bottom. Another window missing from the list reports no occluders.
    if (position == order.end()) {
        if (top->handle != Windows().desktop) return covered;
        position = order.begin();
    } else {
        ++position;
    }
    for (; position != order.end(); ++position) {
        Window* above = FindWindow(*position);
        if (above != nullptr && above->Visible()) covered.push_back(above->rect);
    }
    return covered;
}

// A window does not count as its own descendant, so callers that mean the whole subtree also
// compare the handles. Owned windows are not descendants either, as the walk ends at the first
// top-level window.
bool IsDescendant(HWND ancestor, HWND handle) {
    for (Window* window = FindWindow(handle); window != nullptr && window->IsChild();
         window = FindWindow(window->parent)) {
        if (window->parent == ancestor) return true;
    }
    return false;
}

namespace {

HWND ChildFromPoint(Window* parent, Point screen) {
    Point origin = ClientOriginOnScreen(parent->handle);
    // Later children lie above earlier ones, so the walk from the back meets the uppermost first.
    for (auto child = parent->children.rbegin(); child != parent->children.rend(); ++child) {
        Window* window = FindWindow(*child);
        if (window == nullptr || !window->Visible()) continue;
        if (!window->rect.Offset(origin.x, origin.y).Contains(screen.x, screen.y)) continue;
        // A disabled child still covers what is under it: the hit goes to the parent and not to a
        // sibling below.
        if (!window->Enabled()) return parent->handle;
        return ChildFromPoint(window, screen);
    }
    return parent->handle;
}

std::shared_ptr<const WindowClass> FindClass(LPCSTR name) {
    if (name == nullptr) return nullptr;
    for (auto& windowClass : Windows().classes) {
        if (EqualNoCase(windowClass->name.c_str(), name)) return windowClass;
    }
    return nullptr;
}

bool IsTopmostBand(const Window* window) {
    // A window owned by a topmost one belongs to the topmost band without having the style itself;
    // otherwise it could end up stacked beneath its owner.
    for (const Window* w = window; w != nullptr; w = FindWindow(w->owner)) {
        if ((w->exStyle & WS_EX_TOPMOST) != 0) return true;
    }
    return false;
}

TopLevelInfo InfoOf(const Window& window) {
    TopLevelInfo info;
    info.rect = window.rect;
    info.title = window.text;
    info.topmost = IsTopmostBand(&window);
    // WS_CAPTION is made of several bits, one of them the border bit, so only a comparison with
    // the whole mask tells a caption from a plain border.
    info.popup = (window.style & WS_POPUP) != 0 && (window.style & WS_CAPTION) != WS_CAPTION;
    info.managed = !info.popup && !info.topmost;
    info.owner = window.owner;
    info.frame = window.frame;
    info.systemMenu = (window.style & WS_CAPTION) == WS_CAPTION && (window.style & WS_SYSMENU) != 0;
    // Without a window manager the platform's own frame and caption are all the window has.
    info.framedByDisplay = info.managed && TheBackend().WindowManagerRuns();
    return info;
}

void NotifyShown(Window& window) {
    if (window.IsChild() || !DesktopStarted()) return;
    // shownToBackend records what the backend was last told, so repeated calls send nothing and
    // each hide notice follows a show notice.
    if (window.Visible() && !window.shownToBackend) {
        // The monitors may have changed since it was placed; the same size keeps its surface.
        window.rect = PlaceOnMonitor(window.rect);
        window.shownToBackend = true;
        TheBackend().WindowShown(window.handle, InfoOf(window), *window.surface);
    } else if (!window.Visible() && window.shownToBackend) {
        window.shownToBackend = false;
        TheBackend().WindowHidden(window.handle);
    }
}

void RemoveFromZOrder(HWND handle) {
    auto& order = Windows().zOrder;
    order.erase(std::remove(order.begin(), order.end(), handle), order.end());
}

// The window a top-level window hands activation to when it goes: its owner, else the topmost visible one.
HWND SuccessorOf(HWND leaving) {
    Window* window = FindWindow(leaving);
    if (window != nullptr && window->owner != 0) {
        Window* owner = FindWindow(window->owner);
        // The owner is taken even while it is disabled; the candidates from the stacking order
        // below must be enabled.
        if (owner != nullptr && owner->Visible() && !owner->destroying) return owner->handle;
    }
    auto& order = Windows().zOrder;
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        Window* candidate = FindWindow(*it);
        if (*it != leaving && candidate != nullptr && candidate->Visible() && !candidate->destroying &&
            candidate->Enabled())
            return *it;
    }
    return 0;
}

void DestroyTree(HWND handle);

// What the screen shows under a new top-level window. One over exactly the whole screen with none of
// ours visible under it takes the desktop's picture itself: the saver draws on the captured screen.
std::shared_ptr<Surface> SurfaceUnder(const Rect& rect) {
    Window* desktop = FindWindow(Windows().desktop);
    bool ours = std::any_of(Windows().zOrder.begin(), Windows().zOrder.end(), [&rect](HWND handle) {
        Window* w = FindWindow(handle);
        return w != nullptr && w->Visible() && !w->rect.Intersect(rect).Empty();
    });
    // From here on the window and the desktop share one surface, so drawing in the window changes
    // the desktop's picture too. MoveWindow ends the sharing when the window moves or changes
    // size.
    if (desktop != nullptr && desktop->surface && desktop->rect == rect && !ours) return desktop->surface;
    auto surface = std::make_shared<Surface>(Surface::Unset(rect.Width(), rect.Height()));
    // The desktop's picture covers what lies on the screen; anything beyond it starts black.
    if (desktop == nullptr || desktop->rect.Intersect(rect) != rect) surface->Fill(surface->Bounds(), 0);
    // Has to follow the black fill, which would otherwise wipe out the composed picture.
    ComposeArea(rect, *surface);
    return surface;
}

}  // namespace

HWND WindowFromScreenPoint(Point point) {
    auto& order = Windows().zOrder;
    // Top to bottom, so the first visible window containing the point wins. The test uses the
    // whole rect with its frame; a point over the bare desktop gives 0.
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        Window* window = FindWindow(*it);
        if (window == nullptr || !window->Visible() || !window->rect.Contains(point.x, point.y)) continue;
        return ChildFromPoint(window, point);
    }
    return 0;
}

void Invalidate(HWND handle, bool erase) {
    Window* window = FindWindow(handle);
    if (window == nullptr) return;
    window->needsPaint = true;
    // An erase once asked for stays pending: a later call with erase false does not cancel it.
    window->needsErase = window->needsErase || erase;
    for (HWND child : window->children) Invalidate(child, erase);
}

void Validate(HWND handle) {
    Window* window = FindWindow(handle);
    if (window == nullptr) return;
    // Clears this window alone; the children keep their flags and get their own WM_PAINT.
    window->needsPaint = false;
    window->needsErase = false;
}

namespace {

HWND FirstToPaint(Window* window) {
    // A hidden window shuts out its whole subtree but keeps its flag, so the paint is still owed
    // once it is shown.
    if (window == nullptr || !window->Visible()) return 0;
    if (window->needsPaint) return window->handle;
    for (HWND child : window->children) {
        if (HWND found = FirstToPaint(FindWindow(child))) return found;
    }
    return 0;
}

}  // namespace

HWND NextWindowToPaint() {
    // Starts from the bottom at each call, so a window invalidated again is found anew. The flag
    // must be cleared by handling WM_PAINT, or the same handle keeps coming back.
    for (HWND handle : Windows().zOrder) {
        if (HWND found = FirstToPaint(FindWindow(handle))) return found;
    }
    return 0;
}

void BringToTop(HWND handle) {
    Window* window = FindWindow(handle);
    if (window == nullptr || window->IsChild()) return;
    auto& order = Windows().zOrder;
    // Taken out first, so that the insertion point is found in the list as it will be and the
    // handle does not appear twice.
    RemoveFromZOrder(handle);
    auto insertAt = order.end();
    if (!IsTopmostBand(window)) {
        // An ordinary window goes just below the first topmost one. With A, B and topmost T in the
        // list, raising A gives B, A, T.
        insertAt = std::find_if(order.begin(), order.end(), [](HWND h) { return IsTopmostBand(FindWindow(h)); });
    }
    order.insert(insertAt, handle);
    // Gathered before raising, because each raise reorders the list being walked. Raising them
    // bottom to top keeps their order among themselves, and all end up above their owner.
    std::vector<HWND> owned;
    for (HWND other : order) {
        Window* w = FindWindow(other);
        if (w != nullptr && w->owner == handle) owned.push_back(other);
    }
    for (HWND other : owned) BringToTop(other);
}

bool ActivateWindow(HWND handle) {
    WindowTable& windows = Windows();
    Window* target = TopLevelOf(handle);
    HWND next = target == nullptr ? 0 : target->handle;
    HWND old = windows.active;
    // Activating what is already active sends nothing. A handle of 0 or an unknown one means that
    // no window is to be active.
    if (old == next) return true;
    if (FindWindow(old) != nullptr) {
        // An answer of 0 refuses the change, unless the window was destroyed while handling the
        // message; then there is nobody left to refuse.
        if (SendMessage(old, WM_NCACTIVATE, FALSE, 0) == 0 && FindWindow(old) != nullptr) return false;
        SendMessage(old, WM_ACTIVATE, 0, MAKELONG(next, 0));
        // The application counts as inactive only when activation goes to no window at all, so a
        // switch between two of its windows sends no WM_ACTIVATEAPP.
        if (next == 0 && windows.appActive) {
            windows.appActive = false;
            SendMessage(old, WM_ACTIVATEAPP, FALSE, 0);
        }
    }
    // Set before the new window hears of it, so a handler that asks for the active window or calls
    // SetFocus on this one does not start a second activation.
    windows.active = next;
    if (next == 0) return true;
    if (!windows.appActive) {
        windows.appActive = true;
        SendMessage(next, WM_ACTIVATEAPP, TRUE, 0);
    }
    SendMessage(next, WM_NCACTIVATE, TRUE, 0);
    SendMessage(next, WM_ACTIVATE, 1, MAKELONG(old, 0));
    // The handlers above may have destroyed the window, so the backend is told only if the handle
    // still stands.
    if (DesktopStarted() && FindWindow(next) != nullptr) TheBackend().WindowActivated(next);
    return true;
}

HWND SetCapture(HWND handle) {
    HWND old = Windows().capture;
    Windows().capture = handle;
    return old;
}

void ReleaseCapture() { Windows().capture = 0; }

HWND GetCapture() { return Windows().capture; }

void RegisterSystemClass(const WindowClass& windowClass) {
    auto& classes = Windows().classes;
    // Windows made from the old class keep it through their shared pointer; the replacement
    // affects windows created later.
    classes.erase(std::remove_if(classes.begin(), classes.end(),
                                 [&](auto& c) { return EqualNoCase(c->name.c_str(), windowClass.name.c_str()); }),
                  classes.end());
    classes.push_back(std::make_shared<const WindowClass>(windowClass));
}

namespace {

void DestroyTree(HWND handle) {
    Window* window = FindWindow(handle);
    if (window == nullptr || window->destroying) return;
    // Set before the first message, so a handler that calls DestroyWindow on this window again
    // returns at once instead of starting over.
    window->destroying = true;
    if ((window->style & WS_VISIBLE) != 0) {
        window->style &= ~WS_VISIBLE;
        if (window->IsChild()) {
            Invalidate(window->parent);
        } else {
            // The style bit is already off here, which is what makes NotifyShown report the window
            // as hidden.
            NotifyShown(*window);
        }
    }
    SendMessage(handle, WM_DESTROY, 0, 0);
    // Looked up again after the message. The entry is still there, since DestroyTree erases
    // nothing and the destroying flag stops a nested DestroyWindow.
    window = FindWindow(handle);
    // A copy, because handlers may change the list during the walk. The children go between their
    // parent's WM_DESTROY and WM_NCDESTROY, so the parent hears the last message after them.
    std::vector<HWND> children = window->children;
    for (HWND child : children) DestroyTree(child);
    SendMessage(handle, WM_NCDESTROY, 0, 0);
}

}  // namespace

}  // namespace platform

using namespace platform;

ATOM RegisterClass(const WNDCLASS* wndClass) {
    if (wndClass == nullptr || wndClass->lpszClassName == nullptr || wndClass->lpfnWndProc == nullptr) return 0;
    if (ShouldFail(Operation::RegisterClass)) return 0;
    auto& classes = Windows().classes;
    for (auto& existing : classes) {
        // Names share one list with the platform's own classes and differ by more than case, so
        // "button" is refused once "BUTTON" exists.
        if (EqualNoCase(existing->name.c_str(), wndClass->lpszClassName)) return 0;
    }
    auto created = std::make_shared<WindowClass>();
    created->name = wndClass->lpszClassName;
    created->style = wndClass->style;
    created->procedure = wndClass->lpfnWndProc;
    created->instance = wndClass->hInstance;
    created->icon = wndClass->hIcon;
    created->cursor = wndClass->hCursor;
    created->background = wndClass->hbrBackground;
    classes.push_back(created);
    return static_cast<ATOM>(0xC000 + classes.size());
}

BOOL UnregisterClass(LPCSTR className, HINSTANCE) {
    auto& classes = Windows().classes;
    auto before = classes.size();
    // A null name matches nothing and gives FALSE. Existing windows hold their class by shared
    // pointer and outlive its removal here.
    classes.erase(std::remove_if(classes.begin(), classes.end(),
                                 [&](auto& c) { return className && EqualNoCase(c->name.c_str(), className); }),
                  classes.end());
    return classes.size() != before;
}

HWND CreateWindowEx(DWORD exStyle, LPCSTR className, LPCSTR title, DWORD style, int16_t x, int16_t y,
                    int16_t width, int16_t height, HWND parent, HMENU menu, HINSTANCE instance, void*) {
    if (!DesktopStarted()) return 0;
    auto windowClass = FindClass(className);
    if (!windowClass) return 0;
    if (ShouldFail(Operation::CreateWindow)) return 0;
    bool child = (style & WS_CHILD) != 0;
    // A child needs a living parent. For a top-level window the same argument names an optional
    // owner, but one that is given must exist.
    if (child && FindWindow(parent) == nullptr) return 0;
    if (!child && parent != 0 && FindWindow(parent) == nullptr) return 0;

    auto created = std::make_unique<Window>();
    created->windowClass = windowClass;
    created->procedure = windowClass->procedure;
    // Visibility is held back until WM_CREATE has been answered. With the bit set already,
    // ShowWindow would take the window for shown and skip the paint request, the backend notice
    // and the activation.
    created->style = style & ~WS_VISIBLE;
    created->exStyle = exStyle;
    created->rect = {x, y, x + std::max<int>(width, 0), y + std::max<int>(height, 0)};
    created->text = title == nullptr ? "" : title;
    created->instance = instance;
    if (child) {
        created->parent = parent;
        // For a child the menu argument carries its id.
        created->id = static_cast<int16_t>(menu);
    } else {
        // Owners are top-level windows, so a child passed as parent stands for the window it lies
        // in.
        created->owner = parent == 0 ? 0 : TopLevelOf(parent)->handle;
        // Placed before the surface is made, because both the size and the picture of the surface
        // come from the final rectangle.
        created->rect = PlaceOnMonitor(created->rect);
        // A window that never paints its background shows what lay under it.
        created->surface = SurfaceUnder(created->rect);
        created->surface->TrackChanges(TheBackend().WantsChanges());
    }
    Window& window = Windows().Add(std::move(created));
    // From here on the handle is what counts: WM_CREATE may destroy the window and leave the
    // reference dangling.
    HWND handle = window.handle;
    if (child) {
        FindWindow(parent)->children.push_back(handle);
    } else {
        BringToTop(handle);
    }
    // An answer of -1 calls the creation off. The window is already in the tables by then, so it
    // goes through the ordinary destruction.
    if (SendMessage(handle, WM_CREATE, 0, 0) == -1) {
        DestroyWindow(handle);
        return 0;
    }
    if (FindWindow(handle) == nullptr) return 0;
    if ((style & WS_VISIBLE) != 0) ShowWindow(handle, SW_SHOW);
    return handle;
}

BOOL DestroyWindow(HWND handle) {
    Window* window = FindWindow(handle);
    if (window == nullptr || handle == Windows().desktop) return FALSE;
    // Already on its way out, for instance when its own WM_DESTROY handler asks again; the outer
    // call finishes the work.
    if (window->destroying) return TRUE;
    bool topLevel = !window->IsChild();
    if (topLevel) {
        // Windows already being destroyed do not count, and neither do hidden ones get left out.
        // The callback runs while the last window is still whole, before its messages.
        bool last = std::none_of(Windows().zOrder.begin(), Windows().zOrder.end(), [&](HWND other) {
            Window* w = FindWindow(other);
            return other != handle && w != nullptr && !w->destroying;
        });
        if (last && State().lastWindowClosed) State().lastWindowClosed();
        // Owned windows go first, as the owner's end takes them with it.
        std::vector<HWND> owned;
        // The handles are collected first because destroying a window removes it from zOrder.
        for (HWND other : Windows().zOrder) {
            Window* w = FindWindow(other);
            if (w != nullptr && w->owner == handle) owned.push_back(other);
        }
        for (HWND other : owned) DestroyWindow(other);
    }
    WindowTable& windows = Windows();
    if (topLevel && windows.active == handle) {
        HWND successor = SuccessorOf(handle);
        // Cleared first, so ActivateWindow finds no old window and does not send the farewell a
        // second time. The messages are sent here instead, and the answer to WM_NCACTIVATE is
        // ignored: a window being destroyed cannot refuse.
        windows.active = 0;
        SendMessage(handle, WM_NCACTIVATE, FALSE, 0);
        SendMessage(handle, WM_ACTIVATE, 0, MAKELONG(successor, 0));
        if (successor != 0) {
            ActivateWindow(successor);
        } else if (windows.appActive) {
            windows.appActive = false;
            SendMessage(handle, WM_ACTIVATEAPP, FALSE, 0);
        }
    }
    // Focus and capture are dropped without a message before the tree goes down, for the window
    // and its children alike.
    if (windows.focus == handle || IsDescendant(handle, windows.focus)) windows.focus = 0;
    if (windows.capture == handle || IsDescendant(handle, windows.capture)) windows.capture = 0;
    DestroyTree(handle);

    // Remove the window and its descendants from every table.
    std::vector<HWND> doomed{handle};
    // The list grows while it is walked, which collects the tree level by level: the window, its
    // children, then theirs. An index is used because insertion may move the storage.
    for (std::size_t i = 0; i < doomed.size(); ++i) {
        if (Window* w = FindWindow(doomed[i])) doomed.insert(doomed.end(), w->children.begin(), w->children.end());
    }
    for (HWND gone : doomed) {
        // Left in place, a timer or queued input would name a dead handle, or after the counter
        // wraps a new window with the same one.
        KillTimersOf(gone);
        DropMessagesFor(gone);
        // Checked again because a handler may have given the focus back during destruction.
        if (windows.focus == gone) windows.focus = 0;
    }
    window = FindWindow(handle);
    if (window != nullptr && window->IsChild()) {
        if (Window* parent = FindWindow(window->parent)) {
            auto& siblings = parent->children;
            siblings.erase(std::remove(siblings.begin(), siblings.end(), handle), siblings.end());
        }
    }
    if (topLevel) {
        RemoveFromZOrder(handle);
        if (DesktopStarted()) TheBackend().WindowDestroyed(handle);
    }
    for (HWND gone : doomed) {
        DetachDcsOf(gone);
        // The entries go last, since the steps before still find the windows and their parents by
        // handle.
        windows.Remove(gone);
    }
    return TRUE;
}

LRESULT DefWindowProc(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* window = FindWindow(handle);
    if (window == nullptr) return 0;
    switch (message) {
    case WM_CLOSE:
        DestroyWindow(handle);
        return 0;
    case WM_PAINT:
        if (window->needsErase) {
            // Cleared before sending, so a window invalidated with erase during the message starts
            // from a clear flag.
            window->needsErase = false;
            SendMessage(handle, WM_ERASEBKGND, 0, 0);
        }
        // Without this the window would stay flagged and NextWindowToPaint would offer it again
        // and again.
        Validate(handle);
        return 0;
    case WM_ERASEBKGND: {
        HBRUSH brush = window->windowClass ? window->windowClass->background : 0;
        Surface* surface = SurfaceOf(handle);
        // Without a brush the pixels stay as they are, so the window goes on showing what its
        // surface was created with, and 0 tells the sender that nothing was erased.
        if (brush == 0 || brush == StockObjectHandle(NULL_BRUSH) || surface == nullptr) return 0;
        surface->Fill(VisibleClientInSurface(handle), StockBrushColor(brush));
        return 1;
    }
    case WM_SETCURSOR: {
        HCURSOR cursor = window->windowClass ? window->windowClass->cursor : 0;
        SetCursor(cursor);
        return 1;
    }
    case WM_NCACTIVATE:
        // Agrees to the change; ActivateWindow reads 0 as a refusal.
        return 1;
    case WM_ACTIVATE:
        if (wParam != 0 && !window->IsChild()) {
            Window* focus = FindWindow(Windows().focus);
            // Focus already inside this window, perhaps put on a child by a handler, is left
            // alone; otherwise the window takes it itself.
            if (focus == nullptr || TopLevelOf(focus->handle) != window) SetFocus(handle);
        }
        return 0;
    case WM_SYSCOMMAND:
        // Posted and not sent, so the window is closed from the message loop after the current
        // handler has returned.
        if (wParam == SC_CLOSE) PostMessage(handle, WM_CLOSE, 0, 0);
        return 0;
    case WM_SETTEXT:
        return 1;
    default:
        (void)lParam;
        return 0;
    }
}

BOOL IsWindow(HWND handle) { return FindWindow(handle) != nullptr ? TRUE : FALSE; }

BOOL IsWindowVisible(HWND handle) {
    // A child is visible only if its ancestors up to the top-level window are too. An unknown
    // handle or a missing parent gives FALSE.
    for (Window* window = FindWindow(handle); window != nullptr; window = FindWindow(window->parent)) {
        if (!window->Visible()) return FALSE;
        if (!window->IsChild()) return TRUE;
    }
    return FALSE;
}

BOOL IsWindowEnabled(HWND handle) {
    Window* window = FindWindow(handle);
    // Looks at the window's own style alone; a disabled parent does not make its children report
    // as disabled.
    return window != nullptr && window->Enabled() ? TRUE : FALSE;
}

HWND GetDesktopWindow() { return Windows().desktop; }

HWND GetActiveWindow() { return Windows().active; }

HWND SetActiveWindow(HWND handle) {
    HWND old = Windows().active;
    ActivateWindow(handle);
    // The window active before the call, even when it refused to give way and is still active.
    return old;
}

HWND GetParent(HWND handle) {
    Window* window = FindWindow(handle);
    if (window == nullptr) return 0;
    return window->IsChild() ? window->parent : window->owner;
}

WORD GetWindowWord(HWND handle, int16_t index) {
    Window* window = FindWindow(handle);
    if (window == nullptr) return 0;
    switch (index) {
    case GWW_HINSTANCE: return window->instance;
    case GWW_HWNDPARENT: return window->IsChild() ? window->parent : window->owner;
    case GWW_ID: return static_cast<WORD>(window->id);
    default: return 0;
    }
}

LONG GetWindowLong(HWND handle, int16_t index) {
    Window* window = FindWindow(handle);
    if (window == nullptr) return 0;
    switch (index) {
    // The live style: WS_VISIBLE and WS_DISABLED follow ShowWindow and EnableWindow and may differ
    // from what creation was given.
    case GWL_STYLE: return static_cast<LONG>(window->style);
    case GWL_EXSTYLE: return static_cast<LONG>(window->exStyle);
    default: return 0;
    }
}

HWND SetFocus(HWND handle) {
    WindowTable& windows = Windows();
    HWND old = windows.focus;
    if (handle != 0) {
        Window* window = FindWindow(handle);
        if (window == nullptr) return 0;
        Window* top = TopLevelOf(handle);
        if (top != nullptr && top->handle != windows.active) {
            // Focus may only lie in the active top-level window, so that one is activated first.
            // If the active window refuses, the focus stays where it was.
            if (!ActivateWindow(top->handle)) return old;
            // Activation may have moved the focus already, as DefWindowProc does on WM_ACTIVATE.
            // If it is here now, the messages have been sent; if it went elsewhere, that window is
            // the one to send WM_KILLFOCUS.
            if (windows.focus == handle) return old;
            old = windows.focus;
        }
    }
    if (old == handle) return old;
    windows.focus = handle;
    if (FindWindow(old) != nullptr) SendMessage(old, WM_KILLFOCUS, handle, 0);
    // The WM_KILLFOCUS handler may have moved the focus on; this window then no longer has it and
    // must not be told that it does.
    if (handle != 0 && windows.focus == handle) SendMessage(handle, WM_SETFOCUS, old, 0);
    return old;
}

HWND GetFocus() { return Windows().focus; }

BOOL ShowWindow(HWND handle, int16_t command) {
    Window* window = FindWindow(handle);
    if (window == nullptr) return FALSE;
    BOOL wasVisible = window->Visible() ? TRUE : FALSE;
    bool show = command != SW_HIDE;
    if (show == (wasVisible != 0)) {
        // An already visible window is only activated, and only for SW_SHOWNORMAL; WM_SHOWWINDOW
        // is not sent without a change.
        if (show && !window->IsChild() && command == SW_SHOWNORMAL) ActivateWindow(handle);
        return wasVisible;
    }
    SendMessage(handle, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
    window = FindWindow(handle);
    if (window == nullptr) return wasVisible;
    if (show) {
        window->style |= WS_VISIBLE;
        Invalidate(handle);
    } else {
        window->style &= ~WS_VISIBLE;
        // The parent has to repaint the area the child covered.
        if (window->IsChild()) Invalidate(window->parent);
    }
    if (!window->IsChild()) {
        // Comes before activation, so the backend knows the window by the time WindowActivated
        // names it.
        NotifyShown(*window);
        if (show) {
            BringToTop(handle);
            ActivateWindow(handle);
        } else if (Windows().active == handle) {
            // With no successor this passes 0, and the application becomes inactive.
            ActivateWindow(SuccessorOf(handle));
        }
    }
    // The visibility before the call, not a sign of success.
    return wasVisible;
}

BOOL EnableWindow(HWND handle, BOOL enable) {
    Window* window = FindWindow(handle);
    if (window == nullptr) return FALSE;
    BOOL wasDisabled = window->Enabled() ? FALSE : TRUE;
    if ((enable != 0) == window->Enabled()) return wasDisabled;
    if (enable != 0) {
        window->style &= ~WS_DISABLED;
    } else {
        window->style |= WS_DISABLED;
        WindowTable& windows = Windows();
        // A disabled window must not keep the keyboard, nor may a child inside it. SetFocus(0)
        // sends WM_KILLFOCUS to the holder and leaves no window with the focus.
        if (windows.focus == handle || IsDescendant(handle, windows.focus)) SetFocus(0);
        if (windows.capture == handle) windows.capture = 0;
    }
    SendMessage(handle, WM_ENABLE, enable != 0 ? TRUE : FALSE, 0);
    Invalidate(handle);
    return wasDisabled;
}

void SetWindowText(HWND handle, LPCSTR text) {
    Window* window = FindWindow(handle);
    if (window == nullptr) return;
    // Controls keep their text themselves; WM_SETTEXT lets them see the change.
    window->text = text == nullptr ? "" : text;
    SendMessage(handle, WM_SETTEXT, 0, 0);
    Invalidate(handle);
    if (!window->IsChild() && window->shownToBackend) TheBackend().WindowRetitled(handle, window->text);
}

int16_t GetWindowText(HWND handle, LPSTR buffer, int16_t size) {
    if (buffer == nullptr || size <= 0) return 0;
    Window* window = FindWindow(handle);
    if (window != nullptr && window->extra) {
        int copied = window->extra->CopyText(buffer, size);
        // Any length from 0 up is the control's own answer, so an empty control returns 0 and does
        // not fall back to the window's text.
        if (copied >= 0) return static_cast<int16_t>(copied);
    }
    std::string text = window == nullptr ? "" : window->text;
    // Size 4 and the text "Hello" give "Hel" and the result 3.
    std::size_t count = std::min<std::size_t>(text.size(), static_cast<std::size_t>(size - 1));
    std::memcpy(buffer, text.data(), count);
    buffer[count] = '\0';
    return static_cast<int16_t>(count);
}

void GetWindowRect(HWND handle, RECT* rect) {
    if (rect == nullptr) return;
    Window* window = FindWindow(handle);
    Rect r;
    if (window != nullptr) {
        r = window->rect;
        if (window->IsChild()) {
            // A child's rect is relative to its parent's client area, so the parent's client
            // origin moves it to the screen.
            Point origin = ClientOriginOnScreen(window->parent);
            r = r.Offset(origin.x, origin.y);
        }
    }
    *rect = {static_cast<int16_t>(r.left), static_cast<int16_t>(r.top), static_cast<int16_t>(r.right),
             static_cast<int16_t>(r.bottom)};
}

void GetClientRect(HWND handle, RECT* rect) {
    if (rect == nullptr) return;
    Window* window = FindWindow(handle);
    Rect r = window == nullptr ? Rect{} : window->ClientRect();
    *rect = {0, 0, static_cast<int16_t>(r.right), static_cast<int16_t>(r.bottom)};
}

void MoveWindow(HWND handle, int16_t x, int16_t y, int16_t width, int16_t height, BOOL repaint) {
    Window* window = FindWindow(handle);
    if (window == nullptr) return;
    Rect old = window->rect;
    window->rect = {x, y, x + std::max<int>(width, 0), y + std::max<int>(height, 0)};
    if (!window->IsChild()) window->rect = PlaceOnMonitor(window->rect);
    if (window->IsChild()) {
        // Invalidating the parent also flags its children, which covers both the place the child
        // left and the one it now takes.
        if (repaint) Invalidate(window->parent);
        return;
    }
    if (window->rect.Width() != old.Width() || window->rect.Height() != old.Height()) {
        auto resized = std::make_shared<Surface>(window->rect.Width(), window->rect.Height());
        resized->TrackChanges(TheBackend().WantsChanges());
        // The old picture is kept at the top left until the repaint; a smaller surface cuts it
        // off.
        resized->Blit(*window->surface, window->surface->Bounds(), 0, 0);
        // Drawing contexts refer to the old surface, so they are detached before the window lets
        // go of it.
        DetachDcsFrom(window->surface.get());
        window->surface = std::move(resized);
        Invalidate(handle);
    } else {
        // The desktop's picture stays where it is: a window that held it moves with a copy.
        Window* desktop = FindWindow(Windows().desktop);
        if (window->rect != old && desktop != nullptr && desktop->surface == window->surface) {
            DetachDcsFrom(window->surface.get());
            window->surface = std::make_shared<Surface>(*window->surface);
        }
        if (repaint) Invalidate(handle);
    }
    if (window->shownToBackend) TheBackend().WindowMoved(handle, window->rect);
}

void InvalidateRect(HWND handle, const RECT*, BOOL erase) {
    if (handle == 0) return;
    // The rectangle is ignored: the whole window and its children are marked.
    Invalidate(handle, erase != 0);
}

void UpdateWindow(HWND handle) {
    Window* window = FindWindow(handle);
    // Sent at once without passing through the queue, and only when a paint is owed. Children that
    // need painting wait for their own WM_PAINT.
    if (window != nullptr && window->needsPaint) SendMessage(handle, WM_PAINT, 0, 0);
}
