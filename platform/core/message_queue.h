// The application message queue: posted messages, input turned into
// messages, paint and timer messages, and the wait on the backend between
// them. The module's GetMessage and every modal loop draw from here.
#pragma once

#include <deque>

#include "platform/api.h"
#include "platform/core/backend.h"

namespace platform {

struct MessageQueueState {
    std::deque<MSG> posted;
    std::deque<MSG> input;
    bool quitPosted = false;
    int16_t quitCode = 0;
    DWORD lastTime = 0;
    POINT lastPoint{0, 0};
    WORD buttonState = 0;  // MK_ flags of the buttons held
};

// Fills *message with the next message, waiting for one; false for WM_QUIT.
bool NextMessage(MSG* message);
// Sends every top-level surface's changes to the backend.
void PresentChanges();
// Turns one backend input event into a queued input message.
void QueueInput(const InputEvent& event);
// Drops the input messages addressed to a window; posted ones fall away at dispatch.
void DropMessagesFor(HWND window);

constexpr WORD MK_LBUTTON = 0x0001;
constexpr WORD MK_RBUTTON = 0x0002;
constexpr WORD MK_SHIFT = 0x0004;
constexpr WORD MK_CONTROL = 0x0008;
constexpr WORD MK_MBUTTON = 0x0010;

// Bits of a key message's lParam: the byte the key types rides in the scan-code byte.
constexpr LPARAM kKeyAltDown = 1 << 29;
// Shift and Ctrl held with the key ride in two bits the 16-bit desktop left unused (Shift+Tab, Ctrl+Esc).
constexpr LPARAM kKeyShiftDown = 1 << 25;
constexpr LPARAM kKeyCtrlDown = 1 << 26;
constexpr LPARAM kKeyReleased = static_cast<LPARAM>(0xC0000000u);
inline BYTE KeyCharacter(LPARAM lParam) { return static_cast<BYTE>((lParam >> 16) & 0xFF); }

}  // namespace platform
