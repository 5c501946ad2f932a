// The floor of any saver's cost on a wlroots compositor: a bare client with one
// overlay layer surface over the output that, ten times a second, changes as
// many pixels as a full colony does (2,300) and commits them with the whole
// surface damaged, the cheapest damage on pixman. Nothing else: no picture,
// no input. It prints "shown W H" once its first buffer is committed.
//   wl_floor [PIXELS]
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/timerfd.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "wlr-layer-shell-unstable-v1-client.h"

namespace {

// A Wayland client that redraws random pixels from two shared-memory buffers, paced by a timer.
// main binds the globals and commits an empty layer surface; the compositor's configure event then
// brings the size, on which Configure builds the buffers and shows the first. After that the poll
// loop calls Tick on each timer wake-up. Tick marks the buffer it commits as busy and Release
// clears the mark, so pixels are not written while the compositor may be reading them. The
// callbacks run inside the dispatch calls on the one thread, so no locking is needed.
struct Buffer {
    wl_buffer* buffer = nullptr;
    uint32_t* pixels = nullptr;
    bool busy = false;
};

// Handed to the listeners as user data, so it must stay in place while events are dispatched. A
// width of 0 means that no configure has arrived yet.
struct Floor {
    wl_compositor* compositor = nullptr;
    wl_shm* shm = nullptr;
    zwlr_layer_shell_v1* shell = nullptr;
    wl_surface* surface = nullptr;
    zwlr_layer_surface_v1* layer = nullptr;
    Buffer buffers[2];
    int width = 0;
    int height = 0;
    bool closed = false;
    uint32_t seed = 1;
};

void Release(void* data, wl_buffer*) { static_cast<Buffer*>(data)->busy = false; }
const wl_buffer_listener kBuffer{Release};

// Needs the size from configure. Both buffers share one pool: at 1920 x 1080 the stride is 7680
// bytes, a buffer 8,294,400 and the pool 16,588,800, a total that must fit in an int32_t.
void MakeBuffers(Floor& f) {
    int stride = f.width * 4;
    std::size_t one = static_cast<std::size_t>(stride) * f.height;
    int fd = memfd_create("wl-floor", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(one * 2)) != 0) std::exit(1);
    auto* memory = static_cast<uint32_t*>(mmap(nullptr, one * 2, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
    if (memory == MAP_FAILED) std::exit(1);
    wl_shm_pool* pool = wl_shm_create_pool(f.shm, fd, static_cast<int32_t>(one * 2));
    for (int i = 0; i < 2; ++i) {
        Buffer& b = f.buffers[i];
        // The pointer counts 4-byte pixels while the pool offset below counts bytes, hence the
        // division by 4.
        b.pixels = memory + one / 4 * i;
        std::memset(b.pixels, 0x40, one);
        b.buffer = wl_shm_pool_create_buffer(pool, static_cast<int32_t>(one) * i, f.width, f.height, stride,
                                             WL_SHM_FORMAT_XRGB8888);
        wl_buffer_add_listener(b.buffer, &kBuffer, &b);
    }
    // The buffers keep the pool's memory alive in the compositor, and the mapping outlives the
    // closed descriptor.
    wl_shm_pool_destroy(pool);
    close(fd);
}

// One tick: a free buffer gets the changed pixels and goes out with the whole surface damaged.
void Tick(Floor& f, int pixels) {
    Buffer* free = !f.buffers[0].busy ? &f.buffers[0] : !f.buffers[1].busy ? &f.buffers[1] : nullptr;
    // With both buffers still held by the compositor the tick is dropped, not queued.
    if (free == nullptr) return;
    std::size_t count = static_cast<std::size_t>(f.width) * f.height;
    for (int i = 0; i < pixels; ++i) {
        f.seed = f.seed * 1103515245u + 12345u;
        // The shift skips the generator's low bits, which repeat after short cycles. From seed 1
        // at 1920 x 1080 the first index is 541674: row 282, column 234. Indices may repeat, so
        // pixels is an upper bound on the distinct ones changed.
        free->pixels[(f.seed >> 4) % count] = f.seed;
    }
    wl_surface_attach(f.surface, free->buffer, 0, 0);
    wl_surface_damage_buffer(f.surface, 0, 0, f.width, f.height);
    wl_surface_commit(f.surface);
    free->busy = true;
}

void Configure(void* data, zwlr_layer_surface_v1* layer, uint32_t serial, uint32_t width, uint32_t height) {
    auto& f = *static_cast<Floor*>(data);
    zwlr_layer_surface_v1_ack_configure(layer, serial);
    // Later configures are acknowledged, but the surface keeps its first size.
    if (f.width != 0) return;
    f.width = static_cast<int>(width);
    f.height = static_cast<int>(height);
    MakeBuffers(f);
    // Attaches the first buffer without changing a pixel, which is what maps the surface.
    Tick(f, 0);
    std::printf("shown %d %d\n", f.width, f.height);
    // Into a pipe stdout is fully buffered, and a waiting reader would not see the line without
    // this.
    std::fflush(stdout);
}
void Closed(void* data, zwlr_layer_surface_v1*) { static_cast<Floor*>(data)->closed = true; }
const zwlr_layer_surface_v1_listener kLayer{Configure, Closed};

void Global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
    auto& f = *static_cast<Floor*>(data);
    if (std::strcmp(interface, wl_compositor_interface.name) == 0) {
        // Version 4 brings wl_surface_damage_buffer, which Tick uses.
        f.compositor = static_cast<wl_compositor*>(wl_registry_bind(registry, name, &wl_compositor_interface, 4));
    } else if (std::strcmp(interface, wl_shm_interface.name) == 0) {
        f.shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    } else if (std::strcmp(interface, zwlr_layer_shell_v1_interface.name) == 0) {
        f.shell = static_cast<zwlr_layer_shell_v1*>(wl_registry_bind(registry, name, &zwlr_layer_shell_v1_interface, 1));
    }
}
// Does nothing, but libwayland aborts on an event whose listener entry is null.
void GlobalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistry{Global, GlobalRemove};

}  // namespace

int main(int argc, char** argv) {
    int pixels = argc > 1 ? std::atoi(argv[1]) : 2300;
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "wl_floor: no Wayland display\n");
        return 1;
    }
    Floor f;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistry, &f);
    // Returns once the compositor has announced its globals, so the pointers checked next are
    // filled in by Global.
    wl_display_roundtrip(display);
    if (f.compositor == nullptr || f.shm == nullptr || f.shell == nullptr) {
        std::fprintf(stderr, "wl_floor: the compositor lacks wl_compositor 4, wl_shm or the layer shell\n");
        return 1;
    }
    f.surface = wl_compositor_create_surface(f.compositor);
    f.layer = zwlr_layer_shell_v1_get_layer_surface(f.shell, f.surface, nullptr, ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY,
                                                    "wl-floor");
    zwlr_layer_surface_v1_add_listener(f.layer, &kLayer, &f);
    // Anchored to all four edges with no size set, the surface gets its size from the compositor.
    zwlr_layer_surface_v1_set_anchor(f.layer, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                                                  ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
    // -1 stretches the surface under or over panels instead of keeping clear of the space they
    // reserve.
    zwlr_layer_surface_v1_set_exclusive_zone(f.layer, -1);
    zwlr_layer_surface_v1_set_keyboard_interactivity(f.layer, 1);
    // This commit must carry no buffer: it asks for the first configure, and attaching one earlier
    // is a protocol error.
    wl_surface_commit(f.surface);

    int timer = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
    // Interval and first expiry are both 100 ms; a first expiry of 0 would leave the timer
    // disarmed.
    itimerspec every{{0, 100000000}, {0, 100000000}};
    timerfd_settime(timer, 0, &every, nullptr);
    pollfd fds[2] = {{wl_display_get_fd(display), POLLIN, 0}, {timer, POLLIN, 0}};
    while (!f.closed) {
        // Sends what Tick queued; otherwise it could sit in the client's buffer while poll sleeps.
        wl_display_flush(display);
        if (poll(fds, 2, -1) < 0) continue;
        if ((fds[0].revents & POLLIN) && wl_display_dispatch(display) == -1) break;
        if (fds[1].revents & POLLIN) {
            uint64_t expirations = 0;
            // The read clears the count, without which poll would return at once again. Several
            // missed expirations make one tick.
            if (read(timer, &expirations, sizeof expirations) > 0 && f.width != 0) Tick(f, pixels);
        }
    }
    wl_display_disconnect(display);
    return 0;
}
