// Keys through xkbcommon's keymap and state, then the platform's keysym table.
#include "platform/wayland/wayland_keyboard.h"

#include <sys/mman.h>
#include <unistd.h>
#include <xkbcommon/xkbcommon.h>

#include <cstring>

#include "platform/keys/keysyms.h"

namespace platform {

namespace {

// xkbcommon numbers keys as X does: the kernel's code plus 8.
constexpr uint32_t kEvdevOffset = 8;

}  // namespace

// Without a context no keymap can be compiled, so UseKeymap and UseNames then return false and
// state_ stays null.
WaylandKeyboard::WaylandKeyboard() : context_(xkb_context_new(XKB_CONTEXT_NO_FLAGS)) {
    // A keymap that does not compile is said once by UseKeymap's caller, not line by line here.
    if (context_ != nullptr) xkb_context_set_log_level(context_, XKB_LOG_LEVEL_CRITICAL);
}

WaylandKeyboard::~WaylandKeyboard() {
    if (state_ != nullptr) xkb_state_unref(state_);
    if (keymap_ != nullptr) xkb_keymap_unref(keymap_);
    if (context_ != nullptr) xkb_context_unref(context_);
}

// Takes over the caller's reference to the keymap. If no state can be made for it, that reference
// is dropped and the old pair stays, so keymap_ and state_ are set together and a check of state_
// covers both.
void WaylandKeyboard::Use(xkb_keymap* keymap) {
    xkb_state* state = xkb_state_new(keymap);
    if (state == nullptr) {
        xkb_keymap_unref(keymap);
        return;
    }
    if (state_ != nullptr) xkb_state_unref(state_);
    if (keymap_ != nullptr) xkb_keymap_unref(keymap_);
    keymap_ = keymap;
    state_ = state;
}

// The descriptor is closed on every path, also when nothing is mapped; a size of 0 is turned away
// first because mmap refuses an empty mapping.
bool WaylandKeyboard::UseKeymap(int fd, uint32_t size) {
    if (context_ == nullptr || size == 0) {
        close(fd);
        return false;
    }
    // wl_keyboard asks for a private mapping from version 7 on. The mapping outlives the
    // descriptor, which is closed at once.
    void* text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    close(fd);
    if (text == MAP_FAILED) return false;
    // The text ends in a NUL that the size counts.
    std::size_t length = strnlen(static_cast<const char*>(text), size);
    xkb_keymap* keymap = xkb_keymap_new_from_buffer(context_, static_cast<const char*>(text), length,
                                                    XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
    munmap(text, size);
    if (keymap == nullptr) return false;
    Use(keymap);
    return state_ != nullptr;
}

bool WaylandKeyboard::UseNames(const char* rules, const char* model, const char* layout, const char* variant,
                               const char* options) {
    if (context_ == nullptr) return false;
    xkb_rule_names names{rules, model, layout, variant, options};
    xkb_keymap* keymap = xkb_keymap_new_from_names(context_, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (keymap == nullptr) return false;
    Use(keymap);
    return state_ != nullptr;
}

// The group goes in as the locked layout, with the depressed and latched layouts left at 0.
// Modifiers that come before any keymap are dropped.
void WaylandKeyboard::UpdateModifiers(uint32_t depressed, uint32_t latched, uint32_t locked, uint32_t group) {
    if (state_ != nullptr) xkb_state_update_mask(state_, depressed, latched, locked, 0, 0, group);
}

// Reads the state without changing it, so UpdateModifiers must have run first for the modifiers to
// count. Without a keymap only the code is filled in.
WaylandKey WaylandKeyboard::Translate(uint32_t evdevCode) const {
    WaylandKey key;
    key.code = evdevCode;
    if (state_ == nullptr) return key;
    xkb_keycode_t code = evdevCode + kEvdevOffset;
    auto active = [this](const char* name) {
        // The call gives -1 for a modifier the keymap does not have, which counts as not held.
        return xkb_state_mod_name_is_active(state_, name, XKB_STATE_MODS_EFFECTIVE) > 0;
    };
    key.shift = active(XKB_MOD_NAME_SHIFT);
    key.ctrl = active(XKB_MOD_NAME_CTRL);
    key.alt = active(XKB_MOD_NAME_ALT);
    key.repeats = xkb_keymap_key_repeats(keymap_, code) != 0;
    // The virtual key is looked up from two symbols: the key's unshifted one in its active layout
    // and the one typed now. On a US layout Shift+1 gives "1" and "exclam". A key without symbols
    // at that level passes the typed one twice.
    const xkb_keysym_t* base = nullptr;
    xkb_layout_index_t layout = xkb_state_key_get_layout(state_, code);
    if (layout == XKB_LAYOUT_INVALID) layout = 0;
    int count = xkb_keymap_key_get_syms_by_level(keymap_, code, layout, 0, &base);
    xkb_keysym_t typed = xkb_state_key_get_one_sym(state_, code);
    key.vk = VirtualKeyOf(count > 0 ? base[0] : typed, typed);
    // With Control held this is the control character, as X spells it too.
    uint32_t unicode = xkb_state_key_get_utf32(state_, code);
    // Only Latin-1 fits the one byte: é (0xE9) goes on to TypedCharacter, the euro sign (0x20AC)
    // leaves character at 0.
    if (unicode > 0 && unicode <= 0xFF) {
        char latin1 = static_cast<char>(unicode);
        key.character = TypedCharacter(typed, &latin1, 1);
    }
    return key;
}

// Negative values become 0; a rate of 0 keeps WaylandKeyRepeat::Pressed from starting a repeat.
void WaylandKeyboard::SetRepeat(int32_t rate, int32_t delay) {
    repeatRate_ = rate > 0 ? rate : 0;
    repeatDelay_ = delay > 0 ? delay : 0;
}

}  // namespace platform
