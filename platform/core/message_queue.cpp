// Posted, input, paint and timer messages, in that order of precedence, and
// the wait on the backend when none is ready.
#include "platform/core/message_queue.h"

#include <algorithm>

#include "platform/core/desktop.h"
#include "platform/core/desktop_state.h"
#include "platform/core/failure_injection.h"
#include "platform/core/text_util.h"
#include "platform/core/timers.h"
#include "platform/core/window_manager.h"

namespace platform {

namespace {

// Backend events enter through QueueInput, which turns pointer, key and close events into input
// messages and applies moves and focus changes at once. GetMessage takes the next message from
// NextMessage, which looks at posted messages, a pending quit, input, painting and due timers in
// turn, and waits on the backend when it finds none. The module then hands the message to
// TranslateMessage, which may put a character at the front of the posted queue, and to
// DispatchMessage, which calls the window's procedure. SendMessage skips the queues and calls the
// procedure directly.
constexpr WORD kHitClient = 1;

MessageQueueState& Queue() { return State().queue; }

WORD ButtonFlag(Button button) {
    switch (button) {
    case Button::Left: return MK_LBUTTON;
    case Button::Right: return MK_RBUTTON;
    case Button::Middle: return MK_MBUTTON;
    }
    return 0;
}

UINT ButtonMessage(Button button, bool down) {
    switch (button) {
    case Button::Left: return down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
    case Button::Right: return down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
    case Button::Middle: return down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
    }
    return WM_NULL;
}

// Relies on the mouse messages having consecutive numbers.
bool IsMouseMessage(UINT message) { return message >= WM_MOUSEMOVE && message <= WM_MBUTTONDBLCLK; }

void QueueMouse(const InputEvent& event) {
    MessageQueueState& queue = Queue();
    UINT message = WM_MOUSEMOVE;
    if (event.kind == InputEvent::Kind::ButtonDown) {
        // The button state is updated before a target is sought, so it stays right even when the
        // event is then dropped. The message's flags thus include a button just pressed and leave
        // out one just released.
        queue.buttonState |= ButtonFlag(event.button);
        message = ButtonMessage(event.button, true);
    } else if (event.kind == InputEvent::Kind::ButtonUp) {
        queue.buttonState &= static_cast<WORD>(~ButtonFlag(event.button));
        message = ButtonMessage(event.button, false);
    }
    // A window that captured the mouse gets the event wherever the pointer is, even if its
    // top-level window is disabled; otherwise the window under the pointer gets it.
    HWND target = GetCapture();
    if (target == 0) target = WindowFromScreenPoint({event.x, event.y});
    Window* top = TopLevelOf(target);
    if (top == nullptr || (!top->Enabled() && GetCapture() == 0)) return;
    Point origin = ClientOriginOnScreen(target);
    WORD flags = queue.buttonState | (event.shift ? MK_SHIFT : 0) | (event.ctrl ? MK_CONTROL : 0);
    // Client coordinates are signed 16-bit values packed into words: with the pointer at x 90 and
    // the client area starting at 100, -10 is stored as 0xFFF6. Readers must take the words as
    // signed.
    LPARAM where = MAKELONG(static_cast<WORD>(static_cast<int16_t>(event.x - origin.x)),
                            static_cast<WORD>(static_cast<int16_t>(event.y - origin.y)));
    queue.input.push_back({target, message, flags, where, event.time, {event.x, event.y}});
}

void QueueKey(const InputEvent& event) {
    WindowTable& windows = Windows();
    // Keys go to the active window when no window has the focus.
    HWND target = windows.focus != 0 ? windows.focus : windows.active;
    Window* window = FindWindow(target);
    if (window == nullptr) return;
    Window* top = TopLevelOf(target);
    if (top == nullptr || !top->Enabled()) return;
    bool down = event.kind == InputEvent::Kind::KeyDown;
    // Alt turns other keys into system keys, but the Alt key itself is sent as an ordinary one.
    bool system = event.alt && event.vk != VK_MENU;
    UINT message = down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
    // The typed byte travels in the third byte of lParam, where TranslateMessage finds it again:
    // 0x41 gives 0x00410001 before the flags are added.
    LPARAM lParam = 1 | (static_cast<LPARAM>(event.character) << 16);
    if (event.alt) lParam |= kKeyAltDown;
    if (event.shift) lParam |= kKeyShiftDown;
    if (event.ctrl) lParam |= kKeyCtrlDown;
    if (!down) lParam |= kKeyReleased;
    Queue().input.push_back({target, message, event.vk, lParam, event.time, {event.x, event.y}});
}

// The close control asks the window as its system menu's Close would.
void QueueCloseRequest(const InputEvent& event) {
    Window* top = TopLevelOf(event.window);
    // A disabled window, such as the owner of a modal dialog, does not take a close request.
    if (top == nullptr || top->IsChild() || !top->Enabled()) return;
    Queue().input.push_back({top->handle, WM_SYSCOMMAND, SC_CLOSE, 0, event.time, Queue().lastPoint});
}

// The display has already moved it: only the platform's record follows.
void FollowDisplayMove(const InputEvent& event) {
    Window* top = TopLevelOf(event.window);
    if (top == nullptr || top->IsChild()) return;
    // Offsetting by the difference moves the corner to (x, y) and keeps the size. The backend is
    // not told, as the move came from it.
    top->rect = top->rect.Offset(event.x - top->rect.left, event.y - top->rect.top);
}

// The topmost usable window a disabled one's modal dialog chain leads to; null when none.
Window* ModalDialogOf(Window* owner) {
    auto& order = Windows().zOrder;
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        Window* w = FindWindow(*it);
        if (w == nullptr || !w->Visible() || !w->Enabled()) continue;
        // Follows the whole owner chain, so a dialog opened by another dialog is found too. The
        // walk starts at the owner, so a window never counts as its own dialog.
        for (Window* up = FindWindow(w->owner); up != nullptr; up = FindWindow(up->owner)) {
            if (up == owner) return w;
        }
    }
    return nullptr;
}

// The platform's activation follows the display's keyboard: to the window it gave the keys to (to
// the modal dialog of one that is disabled), and to none when they went to another program.
void FollowDisplayFocus(const InputEvent& event) {
    if (event.window == 0) {
        ActivateWindow(0);
        return;
    }
    Window* top = TopLevelOf(event.window);
    if (top == nullptr || top->IsChild()) return;
    // When no usable dialog is found, the activation stays as it was.
    if (!top->Enabled()) top = ModalDialogOf(top);
    if (top != nullptr) ActivateWindow(top->handle);
}

}  // namespace

void QueueInput(const InputEvent& event) {
    if (event.kind == InputEvent::Kind::CloseRequest) return QueueCloseRequest(event);
    if (event.kind == InputEvent::Kind::WindowMoved) return FollowDisplayMove(event);
    if (event.kind == InputEvent::Kind::Focused) {
        FollowDisplayFocus(event);
        // The frames it repainted show now: no message need follow to present them.
        return PresentChanges();
    }
    // Set only after the cases above have returned, because x and y of a move are a window's
    // corner and not the pointer. Messages without a position of their own carry this point.
    Queue().lastPoint = {event.x, event.y};
    if (event.kind == InputEvent::Kind::KeyDown || event.kind == InputEvent::Kind::KeyUp) {
        QueueKey(event);
    } else {
        QueueMouse(event);
    }
}

void DropMessagesFor(HWND window) {
    auto drop = [window](std::deque<MSG>& messages) {
        messages.erase(std::remove_if(messages.begin(), messages.end(), [window](const MSG& m) { return m.hwnd == window; }),
                       messages.end());
    };
    // Only input is dropped; posted messages stay queued, and DispatchMessage returns 0 for a
    // window it can't find.
    drop(Queue().input);
}

void PresentChanges() {
    if (!DesktopStarted()) return;
    for (HWND handle : Windows().zOrder) {
        Window* window = FindWindow(handle);
        if (window == nullptr || !window->surface || !window->surface->HasChanges()) continue;
        if (window->shownToBackend) TheBackend().Present(handle, *window->surface);
        // Cleared even for a window the backend doesn't show yet: WindowShown passes it the whole
        // surface, so no record of earlier changes is needed.
        window->surface->ClearChanges();
    }
}

bool NextMessage(MSG* message) {
    MessageQueueState& queue = Queue();
    // What the module drew while handling its last message reaches the display here, before a wait
    // that may be long.
    PresentChanges();
    for (;;) {
        DWORD now = TheBackend().Now();
        if (!queue.posted.empty()) {
            *message = queue.posted.front();
            queue.posted.pop_front();
            return true;
        }
        // A quit waits until the posted messages are used up, but goes ahead of input, painting
        // and timers. The flag is cleared as it is delivered, so a later message loop can run
        // again.
        if (queue.quitPosted) {
            queue.quitPosted = false;
            *message = {0, WM_QUIT, static_cast<WPARAM>(queue.quitCode), 0, now, queue.lastPoint};
            return false;
        }
        if (!queue.input.empty()) {
            *message = queue.input.front();
            queue.input.pop_front();
            // The window gets to choose its cursor before it sees the mouse message. The message
            // has already left the queue, so the procedure called here may change the queue
            // freely.
            if (IsMouseMessage(message->message) && FindWindow(message->hwnd) != nullptr) {
                SendMessage(message->hwnd, WM_SETCURSOR, message->hwnd, MAKELONG(kHitClient, message->message));
            }
            return true;
        }
        // Painting comes after input, so several changes to a window can be covered by one
        // WM_PAINT.
        if (HWND dirty = NextWindowToPaint()) {
            *message = {dirty, WM_PAINT, 0, 0, now, queue.lastPoint};
            return true;
        }
        if (auto timer = TakeDueTimer(now)) {
            *message = {timer->window, WM_TIMER, timer->id, 0, now, queue.lastPoint};
            return true;
        }
        InputEvent event;
        // The wait ends no later than the next timer. After an event or a deadline the loop starts
        // over with a new time, since an event may queue nothing and a due timer is taken above.
        switch (TheBackend().Wait(NextTimerDue(), &event)) {
        case WaitResult::Event: QueueInput(event); break;
        case WaitResult::Deadline: break;
        // The exception passes through GetMessage and the module's own loop to the host, so the
        // module gets no WM_QUIT.
        case WaitResult::Expired: throw RunEnded{124, ""};
        case WaitResult::Idle: throw RunEnded{124, "the module was left waiting for input"};
        case WaitResult::Closed: throw RunEnded{1, "the display went away"};
        }
    }
}

}  // namespace platform

using namespace platform;

BOOL PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!DesktopStarted()) return FALSE;
    // Window 0 is accepted and queues a message that belongs to no window.
    if (window != 0 && FindWindow(window) == nullptr) return FALSE;
    State().queue.posted.push_back({window, message, wParam, lParam, TheBackend().Now(), State().queue.lastPoint});
    return TRUE;
}

// The procedure runs to its end before this returns, ahead of anything queued. A window that is
// gone or has no procedure gives 0.
LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* target = FindWindow(window);
    if (target == nullptr || target->procedure == nullptr) return 0;
    return target->procedure(window, message, wParam, lParam);
}

// The window and range filters are ignored: the next message is returned whatever it is. FALSE on
// WM_QUIT is what ends the usual message loop.
BOOL GetMessage(MSG* message, HWND, UINT, UINT) {
    if (message == nullptr || !DesktopStarted()) return FALSE;
    return NextMessage(message) ? TRUE : FALSE;
}

BOOL TranslateMessage(const MSG* message) {
    if (message == nullptr) return FALSE;
    if (message->message != WM_KEYDOWN && message->message != WM_SYSKEYDOWN) return FALSE;
    BYTE character = KeyCharacter(message->lParam);
    // Keys that type nothing, such as the arrows, produce no character message.
    if (character == 0) return FALSE;
    UINT charMessage = message->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
    // The character comes straight after its key, ahead of anything posted meanwhile.
    State().queue.posted.push_front({message->hwnd, charMessage, character, message->lParam, message->time, message->pt});
    return TRUE;
}

LONG DispatchMessage(const MSG* message) {
    if (message == nullptr) return 0;
    // Looked up again because the window may have been destroyed after the message was queued.
    Window* window = FindWindow(message->hwnd);
    if (window == nullptr || window->procedure == nullptr) return 0;
    LONG result = window->procedure(message->hwnd, message->message, message->wParam, message->lParam);
    // A window that ignores WM_PAINT must not be asked again and again.
    if (message->message == WM_PAINT) Validate(message->hwnd);
    return result;
}

void PostQuitMessage(int16_t exitCode) {
    // Only a flag is set, so messages already posted still arrive first; a second call before
    // delivery replaces the exit code.
    State().queue.quitPosted = true;
    State().queue.quitCode = exitCode;
}

UINT RegisterWindowMessage(LPCSTR name) {
    if (name == nullptr || *name == '\0' || ShouldFail(Operation::RegisterWindowMessage)) return 0;
    auto& names = State().registeredMessages;
    // The same name, in upper or lower case, gets the same number for the whole session, so
    // separate callers can agree on a message.
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (EqualNoCase(names[i], name)) return static_cast<UINT>(0xC000 + i);
    }
    // Keeps the numbers within 16 bits: the last one is 0xC000 + 0x3FFF = 0xFFFF.
    if (names.size() >= 0x4000) return 0;
    names.emplace_back(name);
    return static_cast<UINT>(0xC000 + names.size() - 1);
}
