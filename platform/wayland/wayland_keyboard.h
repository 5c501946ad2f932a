// A seat's keyboard through xkbcommon: the keymap the compositor sends, the modifiers it reports,
// and each key turned into the platform's virtual key and the Latin-1 character it types.
#pragma once

#include <cstdint>

#include "platform/api.h"

struct xkb_context;
struct xkb_keymap;
struct xkb_state;

namespace platform {

struct WaylandKey {
    uint32_t code = 0;   // the key's wl_keyboard (evdev) code
    WORD vk = 0;         // 0 for a key the platform has no code for
    BYTE character = 0;  // 0 for none
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
    bool repeats = false;  // the keymap lets the key repeat while held
};

class WaylandKeyboard {
public:
    WaylandKeyboard();
    ~WaylandKeyboard();
    WaylandKeyboard(const WaylandKeyboard&) = delete;
    WaylandKeyboard& operator=(const WaylandKeyboard&) = delete;

    // wl_keyboard.keymap in its xkb_v1 text form; takes the descriptor. False leaves the last keymap.
    bool UseKeymap(int fd, uint32_t size);
    // A keymap by its rules, model, layout, variant and options (null for the defaults); false when none compiles.
    bool UseNames(const char* rules, const char* model, const char* layout, const char* variant, const char* options);
    bool HasKeymap() const { return state_ != nullptr; }
    void UpdateModifiers(uint32_t depressed, uint32_t latched, uint32_t locked, uint32_t group);
    // A key by its wl_keyboard (evdev) code, under the modifiers held now.
    WaylandKey Translate(uint32_t evdevCode) const;

    // wl_keyboard.repeat_info: keys a second (0: no repeat) and the delay before the first, in milliseconds.
    void SetRepeat(int32_t rate, int32_t delay);
    int RepeatRate() const { return repeatRate_; }
    int RepeatDelay() const { return repeatDelay_; }

private:
    void Use(xkb_keymap* keymap);

    xkb_context* context_ = nullptr;
    xkb_keymap* keymap_ = nullptr;
    xkb_state* state_ = nullptr;
    int repeatRate_ = 25;  // until the compositor says
    int repeatDelay_ = 600;
};

}  // namespace platform
