// A seat: its keyboard and pointer, bound while the capabilities event says the seat has them (a
// virtual device can come and go), their events handed to an input sink. Keys arrive decoded.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/core/backend.h"
#include "platform/wayland/wayland_keyboard.h"

struct wl_seat;
struct wl_keyboard;
struct wl_pointer;
struct wl_surface;

namespace platform {

class WaylandSeat;

// Where a seat's input goes. Surface coordinates are the surface's own logical pixels.
class WaylandInputSink {
public:
    virtual ~WaylandInputSink() = default;
    virtual void KeyboardEntered(WaylandSeat& seat, wl_surface* surface) {
        (void)seat;
        (void)surface;
    }
    virtual void KeyboardLeft(WaylandSeat& seat, wl_surface* surface) {
        (void)seat;
        (void)surface;
    }
    // time: the compositor's milliseconds.
    virtual void Key(WaylandSeat& seat, const WaylandKey& key, bool pressed, uint32_t time) = 0;
    // serial: for WaylandSeat::SetCursor.
    virtual void PointerEntered(WaylandSeat& seat, wl_surface* surface, uint32_t serial, double x, double y) = 0;
    virtual void PointerMoved(WaylandSeat& seat, wl_surface* surface, double x, double y, uint32_t time) = 0;
    virtual void PointerButton(WaylandSeat& seat, wl_surface* surface, Button button, bool pressed,
                               uint32_t time) = 0;
};

class WaylandSeat {
public:
    WaylandSeat(wl_seat* seat, uint32_t globalName);
    ~WaylandSeat();
    WaylandSeat(const WaylandSeat&) = delete;
    WaylandSeat& operator=(const WaylandSeat&) = delete;

    uint32_t GlobalName() const { return globalName_; }
    void SetSink(WaylandInputSink* sink) { sink_ = sink; }
    bool HasKeyboard() const { return keyboard_ != nullptr; }
    bool HasPointer() const { return pointer_ != nullptr; }
    const WaylandKeyboard& Keyboard() const { return keys_; }
    // The pointer's image over the surface it entered with this serial; a null surface hides it.
    void SetCursor(uint32_t serial, wl_surface* image, int hotspotX, int hotspotY);
    // Where the pointer is on the surface it is over; null when over none of ours.
    wl_surface* PointerSurface() const { return pointerSurface_; }
    wl_seat* Seat() const { return seat_; }
    // The serial of the last button event, for requests that answer a press (xdg_toplevel.move).
    uint32_t ButtonSerial() const { return buttonSerial_; }

    struct Listener;

private:
    void Capabilities(uint32_t capabilities);

    wl_seat* seat_ = nullptr;
    uint32_t globalName_ = 0;
    wl_keyboard* keyboard_ = nullptr;
    wl_pointer* pointer_ = nullptr;
    wl_surface* pointerSurface_ = nullptr;
    uint32_t buttonSerial_ = 0;
    WaylandKeyboard keys_;
    WaylandInputSink* sink_ = nullptr;
};

}  // namespace platform
