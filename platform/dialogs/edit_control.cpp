// The single-line edit control: typing, caret movement, a selection,
// a text limit, a field that stops taking text when full unless it scrolls,
// and the password style that shows one mask character per character. The
// text lives in storage the control wipes whenever it lets go of it.
#ifdef _WIN32
#include "platform/win32/native.h"
#else
#include <sys/mman.h>
#endif

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dialogs/controls.h"
#include "platform/core/message_queue.h"

namespace platform {

namespace {

constexpr std::size_t kDefaultLimit = 30000;
constexpr std::size_t kLargestLimit = 0x7FFE;
constexpr char kMask = '*';

// A password's memory kept out of swap (the page file) where the system lets us.
#ifdef _WIN32
void LockSecret(void* at, std::size_t bytes) { win32::LockPages(at, bytes); }
void UnlockSecret(void* at, std::size_t bytes) { win32::UnlockPages(at, bytes); }
#else
void LockSecret(void* at, std::size_t bytes) { mlock(at, bytes); }
void UnlockSecret(void* at, std::size_t bytes) { munlock(at, bytes); }
#endif

void Wipe(char* bytes, std::size_t count) {
    // Writing through a volatile pointer forces each store to happen; a plain memset just before
    // the memory is freed could be dropped as having no effect.
    volatile char* target = bytes;
    for (std::size_t i = 0; i < count; ++i) target[i] = 0;
}

// Wipes a std::string's whole buffer, not only the bytes it holds now.
void WipeString(std::string& text) {
    // Growing to the present capacity does not reallocate, so the same buffer is kept and its
    // spare bytes come within reach of the wipe.
    text.resize(text.capacity());
    Wipe(text.data(), text.size());
    text.clear();
}

// Bytes that never leave a copy behind: growing moves them to a larger block and wipes the old one.
// The blocks are locked in memory, so a typed password is not swapped out (where the system lets us).
class SecureText {
public:
    SecureText() = default;
    // A copy would be a second block holding the same text, so copying is ruled out.
    SecureText(const SecureText&) = delete;
    SecureText& operator=(const SecureText&) = delete;
    ~SecureText() { Release(); }

    std::size_t Size() const { return size_; }
    std::string_view View() const { return {bytes_.data(), size_}; }

    void Assign(std::string_view text) {
        // The old text is wiped before the new is read, so text must not be a view of this
        // object's own bytes. The block itself is kept for reuse.
        Wipe(bytes_.data(), bytes_.size());
        size_ = 0;
        Insert(0, text);
    }
    void Insert(std::size_t at, std::string_view text) {
        // Needs at <= size_, since size_ - at below is unsigned and would wrap. An empty text
        // returns early, before any pointer arithmetic on a buffer that may not exist yet.
        if (text.empty()) return;
        Reserve(size_ + text.size());
        // Opens the gap by moving the tail: inserting one byte at 1 in "abcd" moves the 3 bytes
        // "bcd" from 1 to 2. The ranges overlap, hence memmove.
        std::memmove(bytes_.data() + at + text.size(), bytes_.data() + at, size_ - at);
        std::memcpy(bytes_.data() + at, text.data(), text.size());
        size_ += text.size();
    }
    void Erase(std::size_t at, std::size_t count) {
        if (count == 0) return;
        // Closes the gap, then wipes what the tail left behind. With 6 bytes, Erase(1, 2) moves 3
        // bytes from 3 to 1, sets the size to 4 and zeroes bytes 4 and 5, which keeps everything
        // past size_ zero. The caller makes sure that at + count does not pass size_.
        std::memmove(bytes_.data() + at, bytes_.data() + at + count, size_ - at - count);
        size_ -= count;
        Wipe(bytes_.data() + size_, count);
    }

private:
    void Reserve(std::size_t needed) {
        if (needed <= bytes_.size()) return;
        std::vector<char> larger(std::max<std::size_t>({needed, bytes_.size() * 2, 32}), '\0');
        LockSecret(larger.data(), larger.size());
        if (size_ > 0) std::memcpy(larger.data(), bytes_.data(), size_);
        Release();
        bytes_.swap(larger);
    }
    void Release() {
        Wipe(bytes_.data(), bytes_.size());
        if (!bytes_.empty()) UnlockSecret(bytes_.data(), bytes_.size());
    }

    std::vector<char> bytes_;  // every byte past size_ is zero
    std::size_t size_ = 0;
};

struct EditState : WindowExtra {
    SecureText text;
    // Caret and anchor are byte offsets from 0 to text.Size(); the caret stands before the byte it
    // numbers. Equal values mean that nothing is selected.
    std::size_t caret = 0;
    std::size_t anchor = 0;  // the selection runs between anchor and caret
    // In bytes, and checked only by Type; text that arrives through TakeWindowText is not cut to
    // it.
    std::size_t limit = kDefaultLimit;
    std::size_t firstVisible = 0;
    bool mouseHeld = false;

    std::size_t SelectionStart() const { return std::min(anchor, caret); }
    std::size_t SelectionEnd() const { return std::max(anchor, caret); }

    int CopyText(char* buffer, int size) const override {
        if (buffer == nullptr || size <= 0) return 0;
        // One byte is kept for the terminator: with size 5 and 8 bytes of text, 4 are copied and 4
        // is returned. These are the real bytes even in a password field, because masking happens
        // only in Shown.
        std::size_t count = std::min<std::size_t>(text.Size(), static_cast<std::size_t>(size - 1));
        if (count > 0) std::memcpy(buffer, text.View().data(), count);
        buffer[count] = '\0';
        return static_cast<int>(count);
    }
};

EditState* StateOf(HWND edit) {
    Window* window = FindWindow(edit);
    // The cast gives null both before WM_CREATE has attached the state and when the extra data is
    // of another type.
    return window == nullptr ? nullptr : dynamic_cast<EditState*>(window->extra.get());
}

bool IsPassword(const Window& window) { return (window.style & ES_PASSWORD) != 0; }
bool Scrolls(const Window& window) { return (window.style & ES_AUTOHSCROLL) != 0; }

// What the field shows: the text, or as many mask characters as it has bytes.
std::string Shown(const Window& window, const EditState& state) {
    if (IsPassword(window)) return std::string(state.text.Size(), kMask);
    return std::string(state.text.View());
}

int RoomForText(const Window& window) { return EditTextArea(window.ClientRect()).Width(); }

void ScrollToCaret(HWND edit) {
    Window* window = FindWindow(edit);
    EditState* state = StateOf(edit);
    if (!Scrolls(*window)) {
        state->firstVisible = 0;
        return;
    }
    const Font& font = ControlFont(edit);
    std::string shown = Shown(*window, *state);
    // First brings the view back if the caret lies to its left, then moves it right until the text
    // up to the caret fits. With 8-pixel characters, 64 pixels of room and the caret at 12,
    // firstVisible goes from 0 to 4, as 8 characters take exactly 64.
    state->firstVisible = std::min(state->firstVisible, state->caret);
    int room = RoomForText(*window);
    while (state->firstVisible < state->caret &&
           font.TextWidth(std::string_view(shown).substr(state->firstVisible, state->caret - state->firstVisible)) > room)
        ++state->firstVisible;
}

void Changed(HWND edit) {
    // The parent is told last, once text, caret and scroll position agree, because its handler may
    // read or replace the text.
    ScrollToCaret(edit);
    Invalidate(edit);
    NotifyParent(edit, EN_CHANGE);
}

void MoveCaret(HWND edit, std::size_t to, bool extend) {
    EditState* state = StateOf(edit);
    // Clamping here lets callers pass an offset past the end, as VK_RIGHT does. With extend the
    // anchor stays, so the selection grows or shrinks from it.
    state->caret = std::min(to, state->text.Size());
    if (!extend) state->anchor = state->caret;
    ScrollToCaret(edit);
    Invalidate(edit);
}

bool DeleteSelection(EditState& state) {
    std::size_t start = state.SelectionStart();
    std::size_t end = state.SelectionEnd();
    if (start == end) return false;
    state.text.Erase(start, end - start);
    state.caret = state.anchor = start;
    return true;
}

// Whether the field, which does not scroll, has room for the text once the selection gives way to typed.
bool Fits(const Window& window, const EditState& state, std::string_view typed, const Font& font) {
    std::size_t length = state.text.Size() - (state.SelectionEnd() - state.SelectionStart()) + typed.size();
    int width = 0;
    if (IsPassword(window)) {
        // The width comes from the length alone, so no plain copy of a password is built just to
        // measure it.
        width = static_cast<int>(length) * font.CharWidth(static_cast<unsigned char>(kMask));
    } else {
        std::string after(state.text.View().substr(0, state.SelectionStart()));
        after.append(typed);
        after.append(state.text.View().substr(state.SelectionEnd()));
        width = font.TextWidth(after);
    }
    return width <= RoomForText(window);
}

void Type(HWND edit, char byte) {
    Window* window = FindWindow(edit);
    EditState* state = StateOf(edit);
    std::string_view typed(&byte, 1);
    // The length after the selection has been replaced: 10 bytes with 3 selected give 10 - 3 + 1 =
    // 8. Both checks come before DeleteSelection, so a refused character leaves text and selection
    // untouched.
    std::size_t length = state->text.Size() - (state->SelectionEnd() - state->SelectionStart()) + 1;
    if (length > state->limit || (!Scrolls(*window) && !Fits(*window, *state, typed, ControlFont(edit)))) {
        NotifyParent(edit, EN_MAXTEXT);
        return;
    }
    DeleteSelection(*state);
    state->text.Insert(state->caret, typed);
    state->caret = state->anchor = state->caret + 1;
    Changed(edit);
}

void BackSpace(HWND edit) {
    EditState* state = StateOf(edit);
    // A selection is deleted as the whole action; only without one does the byte before the caret
    // go. At the start of the text nothing changes and the parent hears nothing.
    if (!DeleteSelection(*state)) {
        if (state->caret == 0) return;
        state->text.Erase(state->caret - 1, 1);
        state->caret = state->anchor = state->caret - 1;
    }
    Changed(edit);
}

void Delete(HWND edit) {
    EditState* state = StateOf(edit);
    if (!DeleteSelection(*state)) {
        if (state->caret >= state->text.Size()) return;
        state->text.Erase(state->caret, 1);
    }
    Changed(edit);
}

// Takes 0x20 to 0x7E and 0xA0 to 0xFF. Control characters such as Tab and Enter are dropped.
bool IsPrintable(unsigned char byte) { return byte >= 0x20 && (byte < 0x7F || byte >= 0xA0); }

void Character(HWND edit, WPARAM wParam) {
    unsigned char byte = static_cast<unsigned char>(wParam & 0xFF);
    if (byte == VK_BACK) {
        BackSpace(edit);
    } else if (IsPrintable(byte)) {
        Type(edit, static_cast<char>(byte));
    }
}

void Key(HWND edit, WPARAM key, LPARAM lParam) {
    EditState* state = StateOf(edit);
    bool shift = (lParam & kKeyShiftDown) != 0;
    switch (key) {
    // The test for 0 is needed because the offset is unsigned and 0 - 1 would wrap to a huge
    // value, which MoveCaret would clamp to the end.
    case VK_LEFT: MoveCaret(edit, state->caret == 0 ? 0 : state->caret - 1, shift); break;
    case VK_RIGHT: MoveCaret(edit, state->caret + 1, shift); break;
    case VK_HOME: MoveCaret(edit, 0, shift); break;
    case VK_END: MoveCaret(edit, state->text.Size(), shift); break;
    case VK_DELETE: Delete(edit); break;
    default: break;
    }
}

// The new text arrives in the window's own text; the control takes it and wipes what it leaves.
void TakeWindowText(HWND edit, bool notify) {
    Window* window = FindWindow(edit);
    EditState* state = StateOf(edit);
    state->text.Assign(window->text);
    // From here on window->text is empty, so the text and its length have to be read from the
    // state.
    WipeString(window->text);
    state->caret = state->anchor = 0;
    state->firstVisible = 0;
    Invalidate(edit);
    if (notify) NotifyParent(edit, EN_CHANGE);
}

void SetSelection(HWND edit, LPARAM lParam) {
    EditState* state = StateOf(edit);
    std::size_t size = state->text.Size();
    // The low word is the anchor and the high word the caret, each clamped to the text. Low 0 and
    // high 0xFFFF therefore select everything, with the caret at the end.
    state->anchor = std::min<std::size_t>(LOWORD(static_cast<DWORD>(lParam)), size);
    state->caret = std::min<std::size_t>(HIWORD(static_cast<DWORD>(lParam)), size);
    ScrollToCaret(edit);
    Invalidate(edit);
}

std::size_t IndexAt(HWND edit, LPARAM lParam) {
    Window* window = FindWindow(edit);
    EditState* state = StateOf(edit);
    std::string shown = Shown(*window, *state);
    // Read as signed because a captured mouse can be left of the window: 0xFFFB means -5, not
    // 65531.
    int x = static_cast<int16_t>(LOWORD(static_cast<DWORD>(lParam)));
    int index = EditIndexAt(window->ClientRect(), ControlFont(edit), shown, static_cast<int>(state->firstVisible), x);
    return static_cast<std::size_t>(std::max(index, 0));
}

void MouseDown(HWND edit, LPARAM lParam) {
    if (GetFocus() != edit) SetFocus(edit);
    // Fetched after SetFocus, whose messages reach the parent and may end with this window gone.
    EditState* state = StateOf(edit);
    if (state == nullptr) return;
    SetCapture(edit);
    state->mouseHeld = true;
    MoveCaret(edit, IndexAt(edit, lParam), false);
}

void MouseMove(HWND edit, LPARAM lParam) {
    EditState* state = StateOf(edit);
    if (state != nullptr && state->mouseHeld) MoveCaret(edit, IndexAt(edit, lParam), true);
}

void MouseUp(HWND edit) {
    EditState* state = StateOf(edit);
    if (state == nullptr || !state->mouseHeld) return;
    state->mouseHeld = false;
    if (GetCapture() == edit) ReleaseCapture();
}

void Paint(HWND edit) {
    EditState* state = StateOf(edit);
    PaintControl(edit, [&](Painter& painter, const Rect& bounds, const Window& window) {
        if (state == nullptr) return;
        bool focused = GetFocus() == edit;
        EditLook look;
        look.enabled = window.Enabled();
        look.caretVisible = focused;
        look.caret = static_cast<int>(state->caret);
        // The selection is drawn only while the field has the focus; the state keeps it, so it
        // shows again when the focus returns.
        look.selectionStart = focused ? static_cast<int>(state->SelectionStart()) : 0;
        look.selectionEnd = focused ? static_cast<int>(state->SelectionEnd()) : 0;
        look.firstVisible = static_cast<int>(state->firstVisible);
        painter.EditField(bounds, Shown(window, *state), ControlFont(edit), look);
    });
}

LRESULT EditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam) {
    // Handled ahead of the state lookup, since this is the message that creates the state.
    if (message == WM_CREATE) {
        FindWindow(edit)->extra = std::make_unique<EditState>();
        TakeWindowText(edit, false);
        return 0;
    }
    EditState* state = StateOf(edit);
    if (state == nullptr) return DefWindowProc(edit, message, wParam, lParam);
    switch (message) {
    case WM_PAINT:
        Paint(edit);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_CHAR:
        Character(edit, wParam);
        return 0;
    case WM_KEYDOWN:
        Key(edit, wParam, lParam);
        return 0;
    case WM_LBUTTONDOWN:
        MouseDown(edit, lParam);
        return 0;
    case WM_MOUSEMOVE:
        MouseMove(edit, lParam);
        return 0;
    case WM_LBUTTONUP:
        MouseUp(edit);
        return 0;
    case WM_SETTEXT:
        TakeWindowText(edit, true);
        return 1;
    case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(state->text.Size());
    case WM_SETFOCUS:
        Invalidate(edit);
        NotifyParent(edit, EN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        // Losing the focus ends a drag, so later mouse moves do not extend the selection.
        MouseUp(edit);
        Invalidate(edit);
        NotifyParent(edit, EN_KILLFOCUS);
        return 0;
    case EM_LIMITTEXT:
        // Zero asks for the largest limit, 0x7FFE or 32766 bytes. Text already longer than a new
        // limit stays.
        state->limit = wParam == 0 ? kLargestLimit : wParam;
        return 0;
    case EM_SETSEL:
        SetSelection(edit, lParam);
        return 0;
    case EM_GETSEL:
        return MAKELONG(static_cast<WORD>(state->SelectionStart()), static_cast<WORD>(state->SelectionEnd()));
    case WM_GETDLGCODE:
        return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
    default:
        return DefWindowProc(edit, message, wParam, lParam);
    }
}

}  // namespace

void RegisterEditClass() {
    WindowClass windowClass;
    windowClass.name = kEditClass;
    windowClass.procedure = EditProc;
    windowClass.cursor = kArrowCursor;
    RegisterSystemClass(windowClass);
}

}  // namespace platform
