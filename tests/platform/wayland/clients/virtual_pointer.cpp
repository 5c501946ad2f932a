// The tests' pointer: moves and clicks given on the command line, sent through the
// compositor's virtual pointer protocol as a real pointer would send them.
//   virtual_pointer [--wait MS] (move DX DY | (click|press|release) left|right|middle)...
// The seat has a pointer only while the device exists, so it waits MS (default 300)
// after making it, for clients to bind the new pointer, and as long again before going.
#include <linux/input-event-codes.h>
#include <time.h>
#include <wayland-client.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "wlr-virtual-pointer-unstable-v1-client.h"

namespace {

struct Globals {
    wl_seat* seat = nullptr;
    zwlr_virtual_pointer_manager_v1* manager = nullptr;
};

void Global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
    auto* globals = static_cast<Globals*>(data);
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && globals->seat == nullptr) {
        globals->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    } else if (std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0) {
        globals->manager = static_cast<zwlr_virtual_pointer_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
    }
}

void GlobalRemove(void*, wl_registry*, uint32_t) {}

const wl_registry_listener kRegistry{Global, GlobalRemove};

uint32_t NowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint32_t>(now.tv_sec * 1000 + now.tv_nsec / 1000000);
}

void SleepMs(int ms) {
    timespec pause{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
    nanosleep(&pause, nullptr);
}

int Button(const std::string& name) {
    if (name == "left") return BTN_LEFT;
    if (name == "right") return BTN_RIGHT;
    if (name == "middle") return BTN_MIDDLE;
    return -1;
}

int Usage() {
    std::fprintf(stderr, "usage: virtual_pointer [--wait MS] (move DX DY | (click|press|release) left|right|middle)...\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    int first = 1;
    int waitMs = 300;
    if (argc > 2 && std::strcmp(argv[1], "--wait") == 0) {
        waitMs = std::atoi(argv[2]);
        first = 3;
    }
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "virtual_pointer: no Wayland display\n");
        return 1;
    }
    Globals globals;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistry, &globals);
    wl_display_roundtrip(display);
    if (globals.manager == nullptr) {
        std::fprintf(stderr, "virtual_pointer: the compositor has no zwlr_virtual_pointer_manager_v1\n");
        return 1;
    }
    zwlr_virtual_pointer_v1* pointer = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(globals.manager, globals.seat);
    wl_display_roundtrip(display);
    SleepMs(waitMs);
    for (int i = first; i < argc; ++i) {
        std::string step = argv[i];
        if (step == "move" && i + 2 < argc) {
            zwlr_virtual_pointer_v1_motion(pointer, NowMs(), wl_fixed_from_int(std::atoi(argv[i + 1])),
                                           wl_fixed_from_int(std::atoi(argv[i + 2])));
            i += 2;
        } else if (step == "click" && i + 1 < argc && Button(argv[i + 1]) >= 0) {
            uint32_t button = static_cast<uint32_t>(Button(argv[++i]));
            zwlr_virtual_pointer_v1_button(pointer, NowMs(), button, WL_POINTER_BUTTON_STATE_PRESSED);
            zwlr_virtual_pointer_v1_frame(pointer);
            wl_display_roundtrip(display);
            SleepMs(30);
            zwlr_virtual_pointer_v1_button(pointer, NowMs(), button, WL_POINTER_BUTTON_STATE_RELEASED);
        } else if ((step == "press" || step == "release") && i + 1 < argc && Button(argv[i + 1]) >= 0) {
            // Apart, for a drag: press, moves, release.
            zwlr_virtual_pointer_v1_button(pointer, NowMs(), static_cast<uint32_t>(Button(argv[++i])),
                                           step == "press" ? WL_POINTER_BUTTON_STATE_PRESSED
                                                           : WL_POINTER_BUTTON_STATE_RELEASED);
        } else {
            return Usage();
        }
        zwlr_virtual_pointer_v1_frame(pointer);
        wl_display_roundtrip(display);
        SleepMs(50);
    }
    SleepMs(waitMs);
    zwlr_virtual_pointer_v1_destroy(pointer);
    zwlr_virtual_pointer_manager_v1_destroy(globals.manager);
    if (globals.seat) wl_seat_destroy(globals.seat);
    wl_registry_destroy(registry);
    wl_display_roundtrip(display);
    // A request the compositor did not take as sent (a wrong opcode or argument) is a protocol error.
    int error = wl_display_get_error(display);
    if (error != 0) std::fprintf(stderr, "virtual_pointer: the compositor refused a request (error %d)\n", error);
    wl_display_disconnect(display);
    return error == 0 ? 0 : 1;
}
