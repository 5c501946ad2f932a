// Shared-memory buffers: a sealed-size memfd, its pool, and one buffer over all of it.
#include "platform/wayland/wayland_shm_buffer.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cerrno>
#include <cstring>

namespace platform {

struct WaylandShmBuffer::Listener {
    static void Release(void* data, wl_buffer*) { static_cast<WaylandShmBuffer*>(data)->busy_ = false; }
};

namespace {

const wl_buffer_listener kBufferListener = {WaylandShmBuffer::Listener::Release};

}  // namespace

std::unique_ptr<WaylandShmBuffer> WaylandShmBuffer::Make(wl_shm* shm, int width, int height, uint32_t format,
                                                         int stride, std::string& error) {
    if (stride == 0) stride = width * 4;
    if (width <= 0 || height <= 0 || stride < width * 4 || stride > (1 << 20) || height > (1 << 16)) {
        error = "a " + std::to_string(width) + "x" + std::to_string(height) + " buffer is out of range";
        return nullptr;
    }
    std::size_t size = static_cast<std::size_t>(stride) * static_cast<std::size_t>(height);
    int fd = memfd_create("quorls-buffer", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    void* bytes = MAP_FAILED;
    if (fd >= 0 && ftruncate(fd, static_cast<off_t>(size)) == 0) {
        // The compositor maps it too: a size that cannot shrink keeps it from reading past the end.
        fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_SEAL);
        bytes = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    }
    if (bytes == MAP_FAILED) {
        error = std::string("no shared memory for a buffer: ") + std::strerror(errno);
        if (fd >= 0) close(fd);
        return nullptr;
    }
    std::unique_ptr<WaylandShmBuffer> made(new WaylandShmBuffer);
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, static_cast<int32_t>(size));
    made->buffer_ = wl_shm_pool_create_buffer(pool, 0, width, height, stride, format);
    // The buffer keeps the pool's memory; the compositor has its own descriptor.
    wl_shm_pool_destroy(pool);
    close(fd);
    wl_buffer_add_listener(made->buffer_, &kBufferListener, made.get());
    made->bytes_ = static_cast<uint8_t*>(bytes);
    made->size_ = size;
    made->width_ = width;
    made->height_ = height;
    made->stride_ = stride;
    made->format_ = format;
    return made;
}

std::unique_ptr<WaylandShmBuffer> WaylandShmBuffer::InPool(wl_shm_pool* pool, int32_t offset, int width, int height,
                                                           int stride, uint32_t format) {
    std::unique_ptr<WaylandShmBuffer> made(new WaylandShmBuffer);
    made->buffer_ = wl_shm_pool_create_buffer(pool, offset, width, height, stride, format);
    wl_buffer_add_listener(made->buffer_, &kBufferListener, made.get());
    made->width_ = width;
    made->height_ = height;
    made->stride_ = stride;
    made->format_ = format;
    return made;
}

WaylandShmBuffer::~WaylandShmBuffer() {
    if (buffer_ != nullptr) wl_buffer_destroy(buffer_);
    if (bytes_ != nullptr) munmap(bytes_, size_);
}

}  // namespace platform
