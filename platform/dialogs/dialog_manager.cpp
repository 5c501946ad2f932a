// Dialogs: creation from templates, the dialog window procedure (the dialog
// procedure first, then the default handling it did not refuse), the focus a
// dialog keeps across activation, the modal loop and the dialog keyboard.
#include "platform/core/dc_table.h"
#include "platform/dialogs/dialog_manager.h"

#include <algorithm>

#include "platform/dialogs/controls.h"
#include "platform/core/desktop.h"
#include "platform/core/desktop_state.h"
#include "platform/core/hooks.h"
#include "platform/core/message_queue.h"
#include "platform/core/monitors.h"
#include "platform/core/resources.h"
#include "platform/core/text_util.h"

namespace platform {

namespace {

// The child of the dialog that holds (or contains) the window, 0 when none does.
HWND DirectChild(HWND dialog, HWND handle) {
    // Climbs parent by parent, so focus on a window nested inside a control counts as that
    // control. The walk stops at a window that is not a child, and the dialog itself gives 0.
    for (Window* window = FindWindow(handle); window != nullptr && window->IsChild(); window = FindWindow(window->parent)) {
        if (window->parent == dialog) return window->handle;
    }
    return 0;
}

// Accepts null so that FindWindow results can be passed straight in.
bool Usable(const Window* window) { return window != nullptr && window->Visible() && window->Enabled(); }

bool IsTabStop(const Window* window) { return Usable(window) && (window->style & WS_TABSTOP) != 0; }

// No control answers 0, meaning it claims no keys, so the dialog keyboard works as usual when
// nothing in the dialog has the focus.
LRESULT DialogCode(HWND control) { return control == 0 ? 0 : SendMessage(control, WM_GETDLGCODE, 0, 0); }

// The children in dialog order, starting after the given one and wrapping round (all of them once).
std::vector<HWND> ChildrenAfter(HWND dialog, HWND from, bool backwards) {
    // Works on a copy, so callers can send messages while walking the result. With children A B C
    // D and from B, forwards gives C D A B and backwards gives A D C B: from comes last. When from
    // is 0 or not a child, the order starts at its natural end.
    Window* window = FindWindow(dialog);
    if (window == nullptr) return {};
    std::vector<HWND> order = window->children;
    if (backwards) std::reverse(order.begin(), order.end());
    auto position = std::find(order.begin(), order.end(), from);
    if (position != order.end()) std::rotate(order.begin(), position + 1, order.end());
    return order;
}

// ---- focus ------------------------------------------------------------------------------------

void SaveFocus(HWND dialog) {
    // Focus outside the dialog leaves the earlier lastFocus in place. For a window that is not a
    // dialog this does nothing.
    DialogState* state = DialogOf(dialog);
    HWND focus = GetFocus();
    if (state != nullptr && focus != 0 && IsDescendant(dialog, focus)) state->lastFocus = focus;
}

// Focus already on a control is left alone, so a choice made by the dialog procedure survives
// activation. The remembered control may since have been destroyed, hidden or disabled; then the
// first tab stop takes its place, and without one the focus stays where it is.
void RestoreFocus(HWND dialog) {
    DialogState* state = DialogOf(dialog);
    if (state == nullptr) return;
    HWND focus = GetFocus();
    if (focus != 0 && focus != dialog && IsDescendant(dialog, focus)) return;
    HWND target = state->lastFocus;
    if (!IsDescendant(dialog, target) || !Usable(FindWindow(target))) target = NextTabStop(dialog, 0, false);
    if (target != 0) SetFocus(target);
}

// ---- default handling -----------------------------------------------------------------------

void PaintDialog(HWND dialog) {
    DialogState* state = DialogOf(dialog);
    // The frame is redrawn from the stored frameActive, since WM_PAINT itself does not say whether
    // the dialog is active.
    PaintWindowFrame(dialog, state != nullptr && state->frameActive);
    DefWindowProc(dialog, WM_PAINT, 0, 0);
}

void EraseDialog(HWND dialog) {
    if (Surface* surface = SurfaceOf(dialog)) surface->Fill(VisibleClientInSurface(dialog), colors::kFace);
}

// Uses the state without a null check, so the caller must have made sure that the window is a
// dialog. The flag is stored even while the dialog is hidden, so that the first WM_PAINT draws the
// right caption.
void SetFrameActive(HWND dialog, bool active) {
    DialogState* state = DialogOf(dialog);
    state->frameActive = active;
    Window* window = FindWindow(dialog);
    if (window != nullptr && window->Visible()) PaintWindowFrame(dialog, active);
}

// Close asks for Cancel, unless a Cancel button is there and disabled.
void CloseDialog(HWND dialog) {
    HWND cancel = GetDlgItem(dialog, IDCANCEL);
    if (cancel != 0 && !IsWindowEnabled(cancel)) return;
    // Posted, not sent, so the WM_CLOSE handler returns before the dialog procedure sees the
    // command. Without a Cancel control the command still goes out, with a zero handle.
    PostMessage(dialog, WM_COMMAND, IDCANCEL, MAKELONG(cancel, BN_CLICKED));
}

void SystemCommand(HWND dialog, WPARAM command) {
    // Switching windows and the task list have nothing to switch to here.
    if ((command & 0xFFF0) == SC_CLOSE && !SystemCloseGreyed(dialog)) SendMessage(dialog, WM_CLOSE, 0, 0);
}

LRESULT DefaultDialogHandling(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    DialogState* state = DialogOf(dialog);
    switch (message) {
    case WM_PAINT:
        PaintDialog(dialog);
        return 0;
    case WM_ERASEBKGND:
        EraseDialog(dialog);
        return 1;
    case WM_ACTIVATE:
        if (wParam != 0) {
            RestoreFocus(dialog);
        } else {
            SaveFocus(dialog);
        }
        return 0;
    case WM_SETFOCUS:
        RestoreFocus(dialog);
        return 0;
    case WM_CLOSE:
        CloseDialog(dialog);
        return 0;
    case WM_SYSCOMMAND:
        SystemCommand(dialog, wParam);
        return 0;
    case DM_GETDEFID:
        // The id travels in the low word and the marker in the high word, which lets PressEnter
        // tell a real answer from a plain 0. Until a default is chosen the id is IDOK.
        return MAKELONG(static_cast<WORD>(state->defaultId), DC_HASDEFID);
    case DM_SETDEFID:
        SetDefaultButton(dialog, static_cast<int16_t>(wParam));
        return TRUE;
    case WM_NCDESTROY:
        ForgetSystemMenu(dialog);
        return 0;
    default:
        return DefWindowProc(dialog, message, wParam, lParam);
    }
}

// The dialog procedure sees each message first; a non-zero answer keeps the default handling out.
LRESULT DialogWindowProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    DialogState* state = DialogOf(dialog);
    // CreateDialogWindow attaches the state only after CreateWindowEx returns, so messages that
    // arrive during creation take this path and never reach the dialog procedure.
    if (state == nullptr) return DefWindowProc(dialog, message, wParam, lParam);
    BOOL handled = state->procedure != nullptr ? state->procedure(dialog, message, wParam, lParam) : FALSE;
    // The procedure may have destroyed the dialog, which leaves state dangling. It is looked up
    // again before anything else touches it.
    if (DialogOf(dialog) == nullptr) return handled;
    if (message == WM_NCACTIVATE) {
        // Refusing to lose the activation is answering 0 to the window manager.
        if (handled != 0) return wParam != 0 ? TRUE : FALSE;
        SetFrameActive(dialog, wParam != 0);
        return TRUE;
    }
    if (handled != 0) {
        // A procedure that handled WM_PAINT may not have validated the window, which would then
        // keep asking to be painted.
        if (message == WM_PAINT) Validate(dialog);
        return handled;
    }
    // FALSE must reach the sender unchanged: it tells RunModalDialog that the procedure has set
    // the focus itself.
    if (message == WM_INITDIALOG) return FALSE;
    return DefaultDialogHandling(dialog, message, wParam, lParam);
}

// ---- the dialog keyboard ----------------------------------------------------------------------

void SendSystemCommand(HWND window, WORD command) {
    Window* top = TopLevelOf(window);
    if (top != nullptr) SendMessage(top->handle, WM_SYSCOMMAND, command, 0);
}

void MoveByTab(HWND dialog, bool backwards) {
    // Starts from the direct child that contains the focus, because NextTabStop knows only the
    // dialog's own children. With no focus in the dialog, Tab goes to the first tab stop and
    // Shift+Tab to the last.
    HWND next = NextTabStop(dialog, DirectChild(dialog, GetFocus()), backwards);
    if (next != 0) FocusDialogControl(next, true);
}

// Arrows move among the controls of the focused control's group (from a WS_GROUP control to the next).
void MoveInGroup(HWND dialog, HWND from, bool backwards) {
    Window* window = FindWindow(dialog);
    if (window == nullptr || from == 0) return;
    const std::vector<HWND>& children = window->children;
    auto at = std::find(children.begin(), children.end(), from);
    if (at == children.end()) return;
    std::size_t index = static_cast<std::size_t>(at - children.begin());
    // The group begins at the nearest WS_GROUP control at or before from, or at the first child.
    // It ends just before the next WS_GROUP control, or after the last child.
    std::size_t start = index;
    while (start > 0 && (FindWindow(children[start])->style & WS_GROUP) == 0) --start;
    std::size_t end = index + 1;
    while (end < children.size() && (FindWindow(children[end])->style & WS_GROUP) == 0) ++end;
    std::size_t count = end - start;
    for (std::size_t step = 1; step < count; ++step) {
        // With WS_GROUP on children 0, 2 and 5 and from at 3, start is 2 and count 3. Forwards the
        // first offset is (1 + 1) % 3 = 2, child 4; backwards it is (1 + 2) % 3 = 0, child 2.
        // Adding count - step instead of subtracting step keeps the unsigned sum from going below
        // zero. Steps stop short of count, so from itself is not tried.
        std::size_t offset = (index - start + (backwards ? count - step : step)) % count;
        HWND candidate = children[start + offset];
        if (!Usable(FindWindow(candidate)) || (DialogCode(candidate) & DLGC_STATIC) != 0) continue;
        FocusDialogControl(candidate, true);
        return;
    }
}

void PressEscape(HWND dialog) {
    HWND cancel = GetDlgItem(dialog, IDCANCEL);
    if (cancel != 0 && !IsWindowEnabled(cancel)) return;
    // Sent, not posted as in CloseDialog, so the command has been handled by the time the key
    // counts as consumed.
    SendMessage(dialog, WM_COMMAND, IDCANCEL, MAKELONG(cancel, BN_CLICKED));
}

// Enter: the focused push button, else the default button; a disabled one does nothing.
void PressEnter(HWND dialog) {
    HWND focus = DirectChild(dialog, GetFocus());
    int16_t id = 0;
    HWND button = 0;
    if (focus != 0 && IsPushButton(focus)) {
        button = focus;
        id = GetDlgCtrlID(focus);
    } else {
        LRESULT answer = SendMessage(dialog, DM_GETDEFID, 0, 0);
        // The dialog procedure sees DM_GETDEFID first and may answer it in its own way. An answer
        // without the marker falls back to IDOK.
        id = HIWORD(static_cast<DWORD>(answer)) == DC_HASDEFID ? static_cast<int16_t>(LOWORD(static_cast<DWORD>(answer)))
                                                               : IDOK;
        button = GetDlgItem(dialog, id);
    }
    // The default id need not belong to a control. With no such button the command is still sent,
    // with a zero handle, so a dialog without an OK button can react to Enter.
    if (button != 0 && !IsWindowEnabled(button)) return;
    SendMessage(dialog, WM_COMMAND, static_cast<WPARAM>(id), MAKELONG(button, BN_CLICKED));
}

// A label's underlined letter focuses the next tab stop after it; a button's clicks the button.
bool Mnemonic(HWND dialog, BYTE character) {
    unsigned char wanted = UpperByte(character);
    // Space and control characters such as Tab or Enter can't be mnemonics.
    if (wanted <= ' ') return false;
    // The search starts after the focused control and wraps, so when labels share a letter,
    // pressing it again moves on to the next one.
    for (HWND child : ChildrenAfter(dialog, DirectChild(dialog, GetFocus()), false)) {
        Window* window = FindWindow(child);
        if (!Usable(window)) continue;
        LRESULT code = DialogCode(child);
        // The text of such a control is what the user typed, not a label, so an ampersand in it
        // marks no mnemonic.
        if ((code & (DLGC_WANTCHARS | DLGC_HASSETSEL)) != 0) continue;
        if (IsClass(child, kStaticClass) && (window->style & SS_NOPREFIX) != 0) continue;
        MnemonicLabel label = ParseMnemonic(window->text);
        if (label.letter == 0 || UpperByte(static_cast<unsigned char>(label.letter)) != wanted) continue;
        // Labels can't take the focus themselves. The key counts as consumed even when no tab stop
        // is found.
        if ((code & DLGC_STATIC) != 0) {
            for (HWND next : ChildrenAfter(dialog, child, false)) {
                if (!IsTabStop(FindWindow(next))) continue;
                FocusDialogControl(next, true);
                break;
            }
        } else if ((code & DLGC_BUTTON) != 0) {
            // Push buttons answer with one of these two codes and are clicked without being
            // focused here. Other buttons, such as check boxes, get the focus first.
            if ((code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) == 0) FocusDialogControl(child, false);
            ClickButton(child);
        }
        return true;
    }
    return false;
}

}  // namespace

DialogState* DialogOf(HWND window) {
    Window* found = FindWindow(window);
    // Other windows may keep a different kind of extra or none, so the cast doubles as the test
    // for being a dialog. The window owns the state: the pointer is good only while the window
    // lives.
    return found == nullptr ? nullptr : dynamic_cast<DialogState*>(found->extra.get());
}

const Font& DialogFont(HWND dialog) {
    DialogState* state = DialogOf(dialog);
    return state != nullptr && state->font != nullptr ? *state->font : Font::System();
}

HWND NextTabStop(HWND dialog, HWND from, bool backwards) {
    // Since from comes last in the order, a lone tab stop is its own successor.
    for (HWND child : ChildrenAfter(dialog, from, backwards)) {
        if (IsTabStop(FindWindow(child))) return child;
    }
    return 0;
}

void FocusDialogControl(HWND control, bool selectAll) {
    SetFocus(control);
    // Focus handlers may have moved the focus elsewhere, and then the text is left unselected. The
    // range runs from 0 to 0xFFFF, the whole text.
    if (selectAll && GetFocus() == control && (DialogCode(control) & DLGC_HASSETSEL) != 0)
        SendMessage(control, EM_SETSEL, 0, MAKELONG(0, 0xFFFF));
}

void SetDefaultButton(HWND dialog, int16_t id) {
    DialogState* state = DialogOf(dialog);
    if (state == nullptr) return;
    // The old button must be found before defaultId is overwritten below.
    HWND old = GetDlgItem(dialog, state->defaultId);
    if (old != 0 && IsPushButton(old)) SendMessage(old, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
    // Keeps default push buttons created later from taking over in CreateDialogControl. The id is
    // recorded even when no control has it.
    state->defaultChosen = true;
    state->defaultId = id;
    HWND button = GetDlgItem(dialog, id);
    if (button != 0 && IsPushButton(button)) SendMessage(button, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
}

bool DialogKeyboard(HWND dialog, MSG* message) {
    // Messages for other windows, such as a modeless window of the same program, pass through to
    // normal dispatch.
    if (message->hwnd != dialog && !IsDescendant(dialog, message->hwnd)) return false;
    WPARAM key = message->wParam;
    bool shift = (message->lParam & kKeyShiftDown) != 0;
    bool ctrl = (message->lParam & kKeyCtrlDown) != 0;
    HWND focus = DirectChild(dialog, GetFocus());
    switch (message->message) {
    case WM_SYSKEYDOWN:
        if (key == VK_F4) {
            SendSystemCommand(dialog, SC_CLOSE);
            return true;
        }
        if (key == VK_ESCAPE) {
            SendSystemCommand(dialog, shift ? SC_PREVWINDOW : SC_NEXTWINDOW);
            return true;
        }
        return false;
    case WM_SYSCHAR:
        return Mnemonic(dialog, static_cast<BYTE>(key));
    case WM_KEYDOWN: {
        LRESULT code = DialogCode(focus);
        // Tested before the other keys, so such a control receives even Tab, Escape and Enter.
        if ((code & DLGC_WANTALLKEYS) != 0) return false;
        if (key == VK_TAB && (code & DLGC_WANTTAB) == 0) {
            MoveByTab(dialog, shift);
            return true;
        }
        if (key == VK_ESCAPE) {
            if (ctrl) {
                SendSystemCommand(dialog, SC_TASKLIST);
            } else {
                PressEscape(dialog);
            }
            return true;
        }
        if (key == VK_RETURN) {
            PressEnter(dialog);
            return true;
        }
        if ((key == VK_LEFT || key == VK_UP || key == VK_RIGHT || key == VK_DOWN) && focus != 0 &&
            (code & DLGC_WANTARROWS) == 0) {
            // Consumed even when the group offers no other control to move to.
            MoveInGroup(dialog, focus, key == VK_LEFT || key == VK_UP);
            return true;
        }
        return false;
    }
    case WM_CHAR:
        // Without a control that wants characters, a plain letter works as a mnemonic, with no
        // need for Alt.
        if ((DialogCode(focus) & DLGC_WANTCHARS) != 0) return false;
        return Mnemonic(dialog, static_cast<BYTE>(key));
    default:
        return false;
    }
}

HWND CreateDialogWindow(HINSTANCE instance, DWORD style, const Rect& clientArea, const char* caption, const Font& font,
                        HWND owner, DLGPROC procedure) {
    if (!DesktopStarted()) return 0;
    Window* ownerWindow = TopLevelOf(owner);
    // An owner that is a control stands for its top-level window, and the desktop counts as no
    // owner.
    HWND ownerHandle = ownerWindow == nullptr || ownerWindow->handle == GetDesktopWindow() ? 0 : ownerWindow->handle;
    // Hidden at first, so that controls can be added and WM_INITDIALOG handled before anything
    // shows.
    style = (style & ~(WS_VISIBLE | WS_CHILD)) | WS_POPUP;
    DWORD exStyle = (style & DS_MODALFRAME) != 0 ? WS_EX_DLGMODALFRAME : 0;
    FrameInsets insets = WindowFrameInsets(FrameLookFor(style, exStyle, true));
    Rect screen{0, 0, TheBackend().ScreenWidth(), TheBackend().ScreenHeight()};
    // Positions from the screen's corner (absolute, unowned, or from an owner over the whole screen) count from
    // the primary monitor's corner, and the dialog stays on it.
    bool fromScreen = ownerHandle == 0 || (style & DS_ABSALIGN) != 0 || CoversScreen(ownerWindow->rect, screen);
    Rect bounds = fromScreen ? PrimaryMonitor() : screen;
    Point origin = fromScreen ? Point{bounds.left, bounds.top} : ClientOriginOnScreen(ownerHandle);
    int width = clientArea.Width() + insets.left + insets.right;
    int height = clientArea.Height() + insets.top + insets.bottom;
    // The client area is placed and the frame grows outwards from it. With the origin at (50, 60),
    // a 200 by 100 client area at (10, 20) and insets of 3 left, right and bottom and 22 on top,
    // the window is 206 by 125 at (57, 58).
    int x = origin.x + clientArea.left - insets.left;
    int y = origin.y + clientArea.top - insets.top;
    // The whole dialog stays there when it fits.
    x = std::max(bounds.left, std::min(x, bounds.right - width));
    // The outer max wins when the dialog is larger than the bounds, so the top left corner and its
    // caption stay visible. At height 700 in bounds from 0 to 600, min gives at most -100 and max
    // brings it back to 0.
    y = std::max(bounds.top, std::min(y, bounds.bottom - height));
    HWND dialog = CreateWindowEx(exStyle, kDialogClass, caption == nullptr ? "" : caption, style, static_cast<int16_t>(x),
                                 static_cast<int16_t>(y), static_cast<int16_t>(width), static_cast<int16_t>(height),
                                 ownerHandle, 0, instance, nullptr);
    if (dialog == 0) return 0;
    ApplyFrameInsets(dialog);
    auto state = std::make_unique<DialogState>();
    state->procedure = procedure;
    // Only a pointer is kept, so the font must outlive the dialog.
    state->font = &font;
    state->units = DialogUnits::Of(font);
    FindWindow(dialog)->extra = std::move(state);
    return dialog;
}

HWND CreateDialogControl(HWND dialog, const char* className, const char* text, DWORD style, int16_t id,
                         const Rect& area) {
    HWND control = CreateWindowEx(0, className, text == nullptr ? "" : text, style | WS_CHILD,
                                  static_cast<int16_t>(area.left), static_cast<int16_t>(area.top),
                                  static_cast<int16_t>(area.Width()), static_cast<int16_t>(area.Height()), dialog,
                                  static_cast<HMENU>(id), GetWindowWord(dialog, GWW_HINSTANCE), nullptr);
    // The first default push button is the dialog's default.
    DialogState* state = DialogOf(dialog);
    if (control != 0 && state != nullptr && !state->defaultChosen && IsClass(control, kButtonClass) &&
        (style & kButtonKindMask) == BS_DEFPUSHBUTTON) {
        // Without this, a second default push button in the template would replace the first.
        state->defaultChosen = true;
        state->defaultId = id;
    }
    return control;
}

HWND CreateDialogFromTemplate(HINSTANCE instance, const DialogTemplate& dialogTemplate, HWND owner,
                              DLGPROC procedure) {
    const Font& font = dialogTemplate.fontName == nullptr ? Font::System()
                                                          : Font::Get(dialogTemplate.fontName, dialogTemplate.pointSize);
    DialogUnits units = DialogUnits::Of(font);
    // With an average width of 6 and a height of 13, 10 units become 10 * 6 / 4 = 15 pixels across
    // and 10 * 13 / 8 = 16 down, rounded down. The controls below use the same units, so they keep
    // their place in the client area.
    Rect client = units.ToPixels(dialogTemplate.x, dialogTemplate.y, dialogTemplate.cx, dialogTemplate.cy);
    HWND dialog = CreateDialogWindow(instance, dialogTemplate.style, client, dialogTemplate.caption, font, owner, procedure);
    if (dialog == 0) return 0;
    for (std::size_t i = 0; i < dialogTemplate.itemCount; ++i) {
        const DialogItemTemplate& item = dialogTemplate.items[i];
        Rect area = units.ToPixels(item.x, item.y, item.cx, item.cy);
        HWND control = CreateDialogControl(dialog, item.className, item.text, item.style, item.id, area);
        if (control == 0) {
            // Destroying the dialog takes the controls made so far with it, so a failure leaves no
            // half-built dialog.
            DestroyWindow(dialog);
            return 0;
        }
    }
    return dialog;
}

int16_t ModalLoop(HWND dialog, int16_t filterCode) {
    for (;;) {
        // Looked up on each pass, because a dispatched message may have destroyed the dialog.
        // Checking ended before fetching a message lets an EndDialog during WM_INITDIALOG return
        // at once.
        DialogState* state = DialogOf(dialog);
        if (state == nullptr) return -1;
        if (state->ended) return state->result;
        // A dialog that has not shown itself is shown once the messages waiting for it are handled.
        if (!state->autoShowDone && State().queue.posted.empty() && State().queue.input.empty()) {
            // Set before showing, so this happens once even if ShowWindow runs other code. The
            // loop then starts over, since showing may have ended the dialog.
            state->autoShowDone = true;
            if (!IsWindowVisible(dialog)) ShowWindow(dialog, SW_SHOWNORMAL);
            continue;
        }
        MSG message;
        if (!NextMessage(&message)) {
            state = DialogOf(dialog);
            int16_t result = state != nullptr && state->ended ? state->result : 0;
            // WM_QUIT is meant for the program's main loop, so it is posted again with its exit
            // code, and loops further out also stop.
            PostQuitMessage(static_cast<int16_t>(message.wParam));
            return result;
        }
        // The order matters: the hook may swallow a message before the dialog sees it, and a key
        // the dialog consumes never reaches TranslateMessage, so it produces no WM_CHAR.
        if (CallMessageFilter(&message, filterCode)) continue;
        if (DialogKeyboard(dialog, &message)) continue;
        TranslateMessage(&message);
        DispatchMessage(&message);
    }
}

int16_t RunModalDialog(HWND dialog, HWND owner, bool show, int16_t filterCode) {
    Window* ownerWindow = TopLevelOf(owner);
    HWND ownerHandle = ownerWindow == nullptr || ownerWindow->handle == GetDesktopWindow() ? 0 : ownerWindow->handle;
    // Remembers whether this call disables the owner. One that was already disabled, say by an
    // outer dialog, must not be enabled when this one ends.
    bool disabledOwner = ownerHandle != 0 && IsWindowEnabled(ownerHandle);
    if (disabledOwner) {
        // Saved while the owner is still enabled, because disabling it may take the focus away.
        SaveFocus(ownerHandle);
        EnableWindow(ownerHandle, FALSE);
    }
    HWND first = NextTabStop(dialog, 0, false);
    if (SendMessage(dialog, WM_INITDIALOG, first, 0) != 0 && DialogOf(dialog) != nullptr) {
        // Searched again, because WM_INITDIALOG may have hidden, disabled or added controls.
        first = NextTabStop(dialog, 0, false);
        if (first != 0) FocusDialogControl(first, true);
    }
    if (DialogOf(dialog) != nullptr && show && !IsWindowVisible(dialog) && !DialogOf(dialog)->ended)
        ShowWindow(dialog, SW_SHOWNORMAL);
    int16_t result = ModalLoop(dialog, filterCode);
    // The owner is enabled before the dialog goes, so that activation can return to it and not to
    // some other window. Either window may already have been destroyed inside the loop.
    if (disabledOwner && IsWindow(ownerHandle)) EnableWindow(ownerHandle, TRUE);
    if (IsWindow(dialog)) DestroyWindow(dialog);
    return result;
}

bool ComposeDialogSnapshot(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC procedure, Surface* into) {
    const DialogTemplate* found = FindDialogTemplate(instance, templateName);
    if (found == nullptr || into == nullptr) return false;
    HWND dialog = CreateDialogFromTemplate(instance, *found, owner, procedure);
    if (dialog == 0) return false;
    HWND first = NextTabStop(dialog, 0, false);
    if (SendMessage(dialog, WM_INITDIALOG, first, 0) != 0 && IsWindow(dialog)) {
        first = NextTabStop(dialog, 0, false);
        if (first != 0) FocusDialogControl(first, true);
    }
    // WM_INITDIALOG may have destroyed the dialog. An EndDialog call there has no effect on the
    // picture, as no loop looks at the flag.
    if (!IsWindow(dialog)) return false;
    if (!IsWindowVisible(dialog)) ShowWindow(dialog, SW_SHOWNORMAL);
    while (HWND dirty = NextWindowToPaint()) {
        SendMessage(dirty, WM_PAINT, 0, 0);
        // Validated even if the window's procedure did not do so; otherwise NextWindowToPaint
        // could return the same window forever.
        Validate(dirty);
    }
    ComposeScreen(*into);
    DestroyWindow(dialog);
    return true;
}

// Must run before the first dialog is created, since CreateDialogWindow refers to the class by
// name.
void RegisterDialogClass() {
    WindowClass windowClass;
    windowClass.name = kDialogClass;
    windowClass.procedure = DialogWindowProc;
    windowClass.cursor = kArrowCursor;
    windowClass.background = StockObjectHandle(LTGRAY_BRUSH);
    RegisterSystemClass(windowClass);
}

}  // namespace platform
