// The user's desktop for the tests: another program's ordinary window, filled
// with one colour, that counts the real keys it is given.
//   desktop_window REPORT 0xRRGGBB [0xRRGGBB]
// On SIGUSR1 it repaints itself in the second colour, so a test sees whether
// the window shows through what covers it. REPORT gets a line "shown W H RRGGBB"
// each time the window is drawn and a line "key NAME" for each key pressed in
// it, read through the compositor's keymap. With DESKTOP_WINDOW_STRIPES=1 its
// buffer is at scale 2, every other column of it black: on an output of scale 2
// the picture has stripes one physical pixel wide.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "xdg-shell-client.h"

namespace {

// Every Wayland callback receives a pointer to this one struct, which lives in main and carries
// the state between events. Registry events fill in the globals, the toplevel's configure stores a
// size, the surface's configure draws at that size, and keyboard events go through the xkb state
// to the report. A repaint signal takes the same drawing path from the main loop, which runs until
// closed is set or the connection ends.
struct Window {
    FILE* report = nullptr;
    uint32_t colour = 0;
    uint32_t nextColour = 0;
    int scale = 1;  // 2: striped, at buffer scale 2
    wl_compositor* compositor = nullptr;
    wl_shm* shm = nullptr;
    xdg_wm_base* shell = nullptr;
    wl_seat* seat = nullptr;
    wl_keyboard* keyboard = nullptr;
    wl_surface* surface = nullptr;
    xdg_surface* shellSurface = nullptr;
    xdg_toplevel* toplevel = nullptr;
    wl_buffer* buffer = nullptr;
    int width = 640;
    int height = 480;
    xkb_context* xkb = nullptr;
    xkb_keymap* keymap = nullptr;
    xkb_state* keys = nullptr;
    bool closed = false;
};

// The attribute makes the compiler check arguments against the format: parameter 2 is the format
// and 3 the first value, counted from 1.
void Report(Window& w, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Report(Window& w, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vfprintf(w.report, format, args);
    va_end(args);
    // Flushed line by line, so a test can read the report while the window is still running.
    std::fflush(w.report);
}

// A new buffer of the window's size in the colour; the compositor keeps the old one's pixels until it has this.
void Draw(Window& w) {
    if (w.buffer) wl_buffer_destroy(w.buffer);
    int width = w.width * w.scale;
    int height = w.height * w.scale;
    // XRGB8888 takes 4 bytes a pixel. A 640x480 window at scale 2 gets a 1280x960 buffer with a
    // stride of 5120 bytes, 4915200 bytes in all.
    int stride = width * 4;
    std::size_t size = static_cast<std::size_t>(stride) * height;
    int fd = memfd_create("desktop-window", MFD_CLOEXEC);
    // A new memfd is empty; it must be given its size before the mapping is written to.
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(size)) != 0) std::exit(1);
    auto* pixels = static_cast<uint32_t*>(mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
    if (pixels == MAP_FAILED) std::exit(1);
    // The index runs over the whole buffer, yet its parity is also the column's, because the width
    // at scale 2 is always even. Odd columns are therefore black in every row.
    for (std::size_t i = 0; i < size / 4; ++i) pixels[i] = w.scale == 2 && i % 2 == 1 ? 0 : w.colour;
    munmap(pixels, size);
    wl_shm_pool* pool = wl_shm_create_pool(w.shm, fd, static_cast<int32_t>(size));
    w.buffer = wl_shm_pool_create_buffer(pool, 0, width, height, stride, WL_SHM_FORMAT_XRGB8888);
    // The buffer keeps the pool's memory alive, so the pool can go at once. The descriptor can be
    // closed too, since libwayland duplicated it when the request was queued.
    wl_shm_pool_destroy(pool);
    close(fd);
    // Attach, scale and damage are only pending state until the commit applies them together. The
    // damage is in buffer pixels, hence the scaled width and height.
    wl_surface_attach(w.surface, w.buffer, 0, 0);
    wl_surface_set_buffer_scale(w.surface, w.scale);
    wl_surface_damage_buffer(w.surface, 0, 0, width, height);
    wl_surface_commit(w.surface);
    // The size reported is the window's, not the buffer's: at scale 2 a 640x480 window still says
    // "shown 640 480".
    Report(w, "shown %d %d %06X\n", w.width, w.height, w.colour);
}

void Ping(void*, xdg_wm_base* shell, uint32_t serial) { xdg_wm_base_pong(shell, serial); }
const xdg_wm_base_listener kShell{Ping};

// This event ends a configure sequence, so the size from ToplevelConfigure is already stored. The
// acknowledgement has to precede the commit made in Draw.
void SurfaceConfigure(void* data, xdg_surface* surface, uint32_t serial) {
    auto& w = *static_cast<Window*>(data);
    xdg_surface_ack_configure(surface, serial);
    Draw(w);
}
const xdg_surface_listener kSurface{SurfaceConfigure};

// Only records the size; SurfaceConfigure draws it. Zero means the client may choose, so that
// dimension keeps its present value, at first 640 or 480.
void ToplevelConfigure(void* data, xdg_toplevel*, int32_t width, int32_t height, wl_array*) {
    auto& w = *static_cast<Window*>(data);
    if (width > 0) w.width = width;
    if (height > 0) w.height = height;
}
void ToplevelClose(void* data, xdg_toplevel*) { static_cast<Window*>(data)->closed = true; }
// The shell is bound at version 1, which sends neither this event nor the capabilities one; both
// handlers just complete the listener.
void ToplevelBounds(void*, xdg_toplevel*, int32_t, int32_t) {}
void ToplevelCapabilities(void*, xdg_toplevel*, wl_array*) {}
const xdg_toplevel_listener kToplevel{ToplevelConfigure, ToplevelClose, ToplevelBounds, ToplevelCapabilities};

// The descriptor belongs to the receiver, so each path closes it. The old keymap and state are
// replaced only once the new text has compiled; otherwise they stay in use.
void Keymap(void* data, wl_keyboard*, uint32_t format, int32_t fd, uint32_t size) {
    auto& w = *static_cast<Window*>(data);
    if (format != WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1) {
        close(fd);
        return;
    }
    void* text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    close(fd);
    if (text == MAP_FAILED) return;
    xkb_keymap* keymap = xkb_keymap_new_from_string(w.xkb, static_cast<const char*>(text), XKB_KEYMAP_FORMAT_TEXT_V1,
                                                    XKB_KEYMAP_COMPILE_NO_FLAGS);
    munmap(text, size);
    if (keymap == nullptr) return;
    if (w.keys) xkb_state_unref(w.keys);
    if (w.keymap) xkb_keymap_unref(w.keymap);
    w.keymap = keymap;
    w.keys = xkb_state_new(keymap);
}
// Keys already held when the focus arrives come in the array and are not reported as presses.
void Enter(void* data, wl_keyboard*, uint32_t, wl_surface*, wl_array*) { Report(*static_cast<Window*>(data), "focus in\n"); }
void Leave(void* data, wl_keyboard*, uint32_t, wl_surface*) { Report(*static_cast<Window*>(data), "focus out\n"); }
void Key(void* data, wl_keyboard*, uint32_t, uint32_t, uint32_t key, uint32_t state) {
    auto& w = *static_cast<Window*>(data);
    // Releases are ignored, as is anything pressed before a usable keymap has come.
    if (state != WL_KEYBOARD_KEY_STATE_PRESSED || w.keys == nullptr) return;
    // Wayland's key codes are evdev codes; xkb's are 8 higher.
    xkb_keysym_t symbol = xkb_state_key_get_one_sym(w.keys, key + 8);
    if (symbol == XKB_KEY_NoSymbol) return;
    char name[64];
    // The name reflects the modifiers in force: on a US layout the A key is evdev 30, xkb 38, and
    // gives "key a", or "key A" with Shift.
    xkb_keysym_get_name(symbol, name, sizeof name);
    Report(w, "key %s\n", name);
}
void Modifiers(void* data, wl_keyboard*, uint32_t, uint32_t depressed, uint32_t latched, uint32_t locked, uint32_t group) {
    auto& w = *static_cast<Window*>(data);
    // The compositor's group is already the effective layout, so it goes in as the locked one with
    // the other two at 0.
    if (w.keys) xkb_state_update_mask(w.keys, depressed, latched, locked, 0, 0, group);
}
void RepeatInfo(void*, wl_keyboard*, int32_t, int32_t) {}
const wl_keyboard_listener kKeyboard{Keymap, Enter, Leave, Key, Modifiers, RepeatInfo};

// The seat has a keyboard only while some device (a virtual one here) gives it one.
void Capabilities(void* data, wl_seat* seat, uint32_t capabilities) {
    auto& w = *static_cast<Window*>(data);
    bool has = (capabilities & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
    // Capabilities can be announced repeatedly; the null check keeps it to one keyboard object,
    // and clearing the pointer on removal lets a later device get a new one.
    if (has && w.keyboard == nullptr) {
        w.keyboard = wl_seat_get_keyboard(seat);
        wl_keyboard_add_listener(w.keyboard, &kKeyboard, &w);
    } else if (!has && w.keyboard != nullptr) {
        wl_keyboard_release(w.keyboard);
        w.keyboard = nullptr;
    }
}
void SeatName(void*, wl_seat*, const char*) {}
const wl_seat_listener kSeat{Capabilities, SeatName};

void Global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
    auto& w = *static_cast<Window*>(data);
    if (std::strcmp(interface, wl_compositor_interface.name) == 0) {
        // Version 4 is what wl_surface_damage_buffer needs.
        w.compositor = static_cast<wl_compositor*>(wl_registry_bind(registry, name, &wl_compositor_interface, 4));
    } else if (std::strcmp(interface, wl_shm_interface.name) == 0) {
        w.shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    } else if (std::strcmp(interface, xdg_wm_base_interface.name) == 0) {
        w.shell = static_cast<xdg_wm_base*>(wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
        xdg_wm_base_add_listener(w.shell, &kShell, &w);
    } else if (std::strcmp(interface, wl_seat_interface.name) == 0 && w.seat == nullptr) {
        // Binding above the advertised version is a protocol error, so the lower one wins: 9
        // offered gives 5, 3 offered gives 3.
        w.seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, version < 5 ? version : 5));
        wl_seat_add_listener(w.seat, &kSeat, &w);
    }
}
void GlobalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistry{Global, GlobalRemove};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: desktop_window REPORT 0xRRGGBB [0xRRGGBB]\n");
        return 2;
    }
    Window w;
    w.report = std::fopen(argv[1], "w");
    if (w.report == nullptr) {
        std::fprintf(stderr, "desktop_window: cannot write %s\n", argv[1]);
        return 1;
    }
    w.colour = static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 16));
    // Without a second colour the signal still redraws and adds a "shown" line, in the same
    // colour.
    w.nextColour = argc == 4 ? static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 16)) : w.colour;
    const char* stripes = std::getenv("DESKTOP_WINDOW_STRIPES");
    if (stripes != nullptr && std::strcmp(stripes, "1") == 0) w.scale = 2;
    sigset_t repaint;
    sigemptyset(&repaint);
    sigaddset(&repaint, SIGUSR1);
    // Blocked so that SIGUSR1 is left pending for the signalfd; its default action would end the
    // process.
    sigprocmask(SIG_BLOCK, &repaint, nullptr);
    int signals = signalfd(-1, &repaint, SFD_CLOEXEC);
    w.xkb = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "desktop_window: no Wayland display\n");
        return 1;
    }
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistry, &w);
    // The globals are announced before the roundtrip's reply, so all have been through Global when
    // this returns. A missing seat is tolerated below.
    wl_display_roundtrip(display);
    if (w.compositor == nullptr || w.shm == nullptr || w.shell == nullptr) {
        std::fprintf(stderr, "desktop_window: the compositor lacks wl_compositor 4, wl_shm or xdg_wm_base\n");
        return 1;
    }
    w.surface = wl_compositor_create_surface(w.compositor);
    w.shellSurface = xdg_wm_base_get_xdg_surface(w.shell, w.surface);
    xdg_surface_add_listener(w.shellSurface, &kSurface, &w);
    w.toplevel = xdg_surface_get_toplevel(w.shellSurface);
    xdg_toplevel_add_listener(w.toplevel, &kToplevel, &w);
    xdg_toplevel_set_title(w.toplevel, "desktop");
    xdg_toplevel_set_app_id(w.toplevel, "desktop-window");
    // This first commit carries no buffer: it asks for the initial configure, before which
    // attaching one is a protocol error.
    wl_surface_commit(w.surface);
    pollfd fds[2] = {{wl_display_get_fd(display), POLLIN, 0}, {signals, POLLIN, 0}};
    while (!w.closed) {
        // Requests made by callbacks or Draw are only queued; unsent, they could leave poll
        // waiting for a reply that never comes.
        wl_display_flush(display);
        if (poll(fds, 2, -1) < 0) continue;
        if ((fds[0].revents & POLLIN) && wl_display_dispatch(display) == -1) break;
        if (fds[0].revents & (POLLERR | POLLHUP)) break;
        signalfd_siginfo info{};
        // Signals arriving close together merge into one pending SIGUSR1, and so into one repaint.
        if ((fds[1].revents & POLLIN) && read(signals, &info, sizeof info) == sizeof info) {
            w.colour = w.nextColour;
            Draw(w);
        }
    }
    wl_display_disconnect(display);
    return 0;
}
