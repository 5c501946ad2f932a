// The seat's devices, bound and released as its capabilities change, and their events.
#include "platform/wayland/wayland_seat.h"

#include <linux/input-event-codes.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstdio>

namespace platform {

// Follows one seat, holding a keyboard and a pointer while the compositor reports them and passing
// their events to the input sink. Capabilities makes or releases each device and attaches its
// listener with the WaylandSeat as data. Keymap, modifier and repeat events only update keys_; Key
// then translates against that state, so a key is read under the modifiers reported before it.
// Pointer events share pointerSurface_, set on enter and cleared on leave, which tells motion and
// buttons their surface. With no sink set the state is still tracked, but nothing is handed on.
struct WaylandSeat::Listener {
    static void Capabilities(void* data, wl_seat*, uint32_t capabilities) {
        static_cast<WaylandSeat*>(data)->Capabilities(capabilities);
    }
    static void Name(void*, wl_seat*, const char*) {}

    // The descriptor arrives owned by the client: it is closed here for a format that cannot be
    // read, and by UseKeymap otherwise. An unreadable format leaves the keymap in use as it was.
    static void Keymap(void* data, wl_keyboard*, uint32_t format, int32_t fd, uint32_t size) {
        auto* self = static_cast<WaylandSeat*>(data);
        if (format != WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1) {
            close(fd);
            return;
        }
        if (!self->keys_.UseKeymap(fd, size)) std::fputs("quorls: the compositor's keymap does not compile\n", stderr);
    }
    static void KeyboardEnter(void* data, wl_keyboard*, uint32_t, wl_surface* surface, wl_array*) {
        auto* self = static_cast<WaylandSeat*>(data);
        if (self->sink_ != nullptr) self->sink_->KeyboardEntered(*self, surface);
    }
    static void KeyboardLeave(void* data, wl_keyboard*, uint32_t, wl_surface* surface) {
        auto* self = static_cast<WaylandSeat*>(data);
        if (self->sink_ != nullptr) self->sink_->KeyboardLeft(*self, surface);
    }
    static void Key(void* data, wl_keyboard*, uint32_t, uint32_t time, uint32_t key, uint32_t state) {
        auto* self = static_cast<WaylandSeat*>(data);
        // Before a keymap arrives a key would translate to its bare code, so it is dropped.
        if (self->sink_ == nullptr || !self->keys_.HasKeymap()) return;
        // Any state other than pressed reaches the sink as a release.
        self->sink_->Key(*self, self->keys_.Translate(key), state == WL_KEYBOARD_KEY_STATE_PRESSED, time);
    }
    static void Modifiers(void* data, wl_keyboard*, uint32_t, uint32_t depressed, uint32_t latched, uint32_t locked,
                          uint32_t group) {
        static_cast<WaylandSeat*>(data)->keys_.UpdateModifiers(depressed, latched, locked, group);
    }
    static void RepeatInfo(void* data, wl_keyboard*, int32_t rate, int32_t delay) {
        static_cast<WaylandSeat*>(data)->keys_.SetRepeat(rate, delay);
    }

    // The serial goes to the sink because wl_pointer.set_cursor wants the one from the latest
    // enter. Coordinates are 24.8 fixed point: a raw 384 is 1.5.
    static void PointerEnter(void* data, wl_pointer*, uint32_t serial, wl_surface* surface, wl_fixed_t x,
                             wl_fixed_t y) {
        auto* self = static_cast<WaylandSeat*>(data);
        self->pointerSurface_ = surface;
        if (self->sink_ != nullptr) {
            self->sink_->PointerEntered(*self, surface, serial, wl_fixed_to_double(x), wl_fixed_to_double(y));
        }
    }
    // The sink is not told of the leave; motion and buttons are held back until the next enter
    // sets a surface.
    static void PointerLeave(void* data, wl_pointer*, uint32_t, wl_surface*) {
        static_cast<WaylandSeat*>(data)->pointerSurface_ = nullptr;
    }
    static void Motion(void* data, wl_pointer*, uint32_t time, wl_fixed_t x, wl_fixed_t y) {
        auto* self = static_cast<WaylandSeat*>(data);
        if (self->sink_ != nullptr && self->pointerSurface_ != nullptr) {
            self->sink_->PointerMoved(*self, self->pointerSurface_, wl_fixed_to_double(x), wl_fixed_to_double(y),
                                      time);
        }
    }
    static void PointerButton(void* data, wl_pointer*, uint32_t serial, uint32_t time, uint32_t code, uint32_t state) {
        auto* self = static_cast<WaylandSeat*>(data);
        // Kept for every button, release as well as press, even those dropped below, and set
        // before the sink is called so that the sink can use ButtonSerial while handling the
        // press.
        self->buttonSerial_ = serial;
        Button button = Button::Left;
        // Other buttons, such as side buttons, end here and never reach the sink.
        if (code == BTN_LEFT) button = Button::Left;
        else if (code == BTN_RIGHT) button = Button::Right;
        else if (code == BTN_MIDDLE) button = Button::Middle;
        else return;
        if (self->sink_ != nullptr && self->pointerSurface_ != nullptr) {
            self->sink_->PointerButton(*self, self->pointerSurface_, button, state == WL_POINTER_BUTTON_STATE_PRESSED,
                                       time);
        }
    }
    // Scrolling is not passed on, yet these handlers must exist: libwayland aborts when an event
    // arrives for a null listener slot.
    static void Axis(void*, wl_pointer*, uint32_t, uint32_t, wl_fixed_t) {}
    static void Frame(void*, wl_pointer*) {}
    static void AxisSource(void*, wl_pointer*, uint32_t) {}
    static void AxisStop(void*, wl_pointer*, uint32_t, uint32_t) {}
    static void AxisDiscrete(void*, wl_pointer*, uint32_t, int32_t) {}
    static void AxisValue120(void*, wl_pointer*, uint32_t, int32_t) {}
};

namespace {

// Version 7 at most: the listeners below answer every event up to it.
const wl_seat_listener kSeatListener = {WaylandSeat::Listener::Capabilities, WaylandSeat::Listener::Name};

// Filled by position, in the order of wl_keyboard's events.
const wl_keyboard_listener kKeyboardListener = {
    WaylandSeat::Listener::Keymap,    WaylandSeat::Listener::KeyboardEnter, WaylandSeat::Listener::KeyboardLeave,
    WaylandSeat::Listener::Key,       WaylandSeat::Listener::Modifiers,     WaylandSeat::Listener::RepeatInfo,
};

// Also in protocol order. The callbacks with like signatures, such as AxisStop and AxisDiscrete,
// need care when slots are moved.
const wl_pointer_listener kPointerListener = {
    WaylandSeat::Listener::PointerEnter, WaylandSeat::Listener::PointerLeave, WaylandSeat::Listener::Motion,
    WaylandSeat::Listener::PointerButton, WaylandSeat::Listener::Axis,        WaylandSeat::Listener::Frame,
    WaylandSeat::Listener::AxisSource,   WaylandSeat::Listener::AxisStop,     WaylandSeat::Listener::AxisDiscrete,
    WaylandSeat::Listener::AxisValue120,
};

// Release is a request that lets the compositor free its side; a keyboard bound at a version
// without it can only have its client proxy destroyed.
void ReleaseKeyboard(wl_keyboard* keyboard) {
    if (wl_keyboard_get_version(keyboard) >= WL_KEYBOARD_RELEASE_SINCE_VERSION) wl_keyboard_release(keyboard);
    else wl_keyboard_destroy(keyboard);
}

void ReleasePointer(wl_pointer* pointer) {
    if (wl_pointer_get_version(pointer) >= WL_POINTER_RELEASE_SINCE_VERSION) wl_pointer_release(pointer);
    else wl_pointer_destroy(pointer);
}

}  // namespace

// The listener is attached at once so that the capabilities event sent after binding is not
// missed. It holds this object's address, so the object must stay where it is.
WaylandSeat::WaylandSeat(wl_seat* seat, uint32_t globalName) : seat_(seat), globalName_(globalName) {
    wl_seat_add_listener(seat_, &kSeatListener, this);
}

// The devices go before the seat they came from, each by release where its bound version has that
// request.
WaylandSeat::~WaylandSeat() {
    if (keyboard_ != nullptr) ReleaseKeyboard(keyboard_);
    if (pointer_ != nullptr) ReleasePointer(pointer_);
    if (wl_seat_get_version(seat_) >= WL_SEAT_RELEASE_SINCE_VERSION) wl_seat_release(seat_);
    else wl_seat_destroy(seat_);
}

// The event carries the whole set, not a change, so it is compared with the devices held. With
// both held, a set of pointer alone releases the keyboard and leaves the pointer as it is; the
// same set again does nothing.
void WaylandSeat::Capabilities(uint32_t capabilities) {
    bool keyboard = (capabilities & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
    bool pointer = (capabilities & WL_SEAT_CAPABILITY_POINTER) != 0;
    if (keyboard && keyboard_ == nullptr) {
        keyboard_ = wl_seat_get_keyboard(seat_);
        wl_keyboard_add_listener(keyboard_, &kKeyboardListener, this);
    } else if (!keyboard && keyboard_ != nullptr) {
        // Only the device goes: keys_ keeps its keymap and repeat settings until another
        // keyboard's events replace them.
        ReleaseKeyboard(keyboard_);
        keyboard_ = nullptr;
    }
    if (pointer && pointer_ == nullptr) {
        pointer_ = wl_seat_get_pointer(seat_);
        wl_pointer_add_listener(pointer_, &kPointerListener, this);
    } else if (!pointer && pointer_ != nullptr) {
        ReleasePointer(pointer_);
        pointer_ = nullptr;
        // A released pointer sends no leave, so the surface is cleared here; otherwise
        // PointerSurface would go on naming it.
        pointerSurface_ = nullptr;
    }
}

// Does nothing once the pointer is gone, so a caller may hold a serial past the device's removal.
void WaylandSeat::SetCursor(uint32_t serial, wl_surface* image, int hotspotX, int hotspotY) {
    if (pointer_ != nullptr) wl_pointer_set_cursor(pointer_, serial, image, hotspotX, hotspotY);
}

}  // namespace platform
