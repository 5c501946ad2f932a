// The message-filter hook chain: the newest hook sees a message first and
// passes it on through DefHookProc with the value its installation returned.
#include "platform/core/hooks.h"

#include "platform/core/desktop_state.h"

namespace platform {

// Hooks form a chain through their previous handles, with topHook as its newest end.
// SetWindowsHook appends an entry and returns the handle before it, CallMessageFilter calls the
// top one, and that procedure passes the message on through DefHookProc. Entries are marked as
// removed but never erased, so handles, which are index + 1, stay valid for the session.
bool CallMessageFilter(MSG* message, int16_t code) {
    DesktopState& state = State();
    if (state.topHook == 0 || state.topHook > state.hooks.size()) return false;
    HookEntry& hook = state.hooks[state.topHook - 1];
    return hook.installed && hook.procedure(code, 0, message) != 0;
}

}  // namespace platform

using namespace platform;

HHOOK SetWindowsHook(int16_t kind, HOOKPROC procedure) {
    if (kind != WH_MSGFILTER || procedure == nullptr) return 0;
    DesktopState& state = State();
    HHOOK previous = state.topHook;
    state.hooks.push_back({procedure, previous, true});
    state.topHook = static_cast<HHOOK>(state.hooks.size());
    return previous;
}

BOOL UnhookWindowsHook(int16_t kind, HOOKPROC procedure) {
    if (kind != WH_MSGFILTER) return FALSE;
    DesktopState& state = State();
    for (std::size_t i = 0; i < state.hooks.size(); ++i) {
        HookEntry& hook = state.hooks[i];
        if (!hook.installed || hook.procedure != procedure) continue;
        HHOOK handle = static_cast<HHOOK>(i + 1);
        // The entry keeps its own previous link, so DefHookProc can still walk past it from a
        // handle that a caller saved earlier.
        hook.installed = false;
        if (state.topHook == handle) state.topHook = hook.previous;
        // Closes the gap: with hooks 1, 2 and 3, removing 2 makes hook 3 lead to 1.
        for (HookEntry& other : state.hooks) {
            if (other.previous == handle) other.previous = hook.previous;
        }
        return TRUE;
    }
    return FALSE;
}

LRESULT DefHookProc(int16_t code, WPARAM wParam, MSG* message, HHOOK* next) {
    DesktopState& state = State();
    if (next == nullptr) return 0;
    // Skip hooks removed since the caller was installed.
    HHOOK handle = *next;
    while (handle != 0 && handle <= state.hooks.size() && !state.hooks[handle - 1].installed) {
        handle = state.hooks[handle - 1].previous;
    }
    if (handle == 0 || handle > state.hooks.size()) return 0;
    return state.hooks[handle - 1].procedure(code, wParam, message);
}
