// A wl_buffer in shared memory of its own (a memfd behind a wl_shm_pool), mapped here, and busy from the
// commit that hands it to the compositor until the compositor releases it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

struct wl_shm;
struct wl_buffer;
struct wl_shm_pool;

namespace platform {

class WaylandShmBuffer {
public:
    // stride 0: four bytes a pixel. Null with a one-line reason when the memory cannot be had.
    static std::unique_ptr<WaylandShmBuffer> Make(wl_shm* shm, int width, int height, uint32_t format, int stride,
                                                  std::string& error);
    // A buffer over memory someone else maps and writes, in a pool of theirs; Bytes() is null.
    static std::unique_ptr<WaylandShmBuffer> InPool(wl_shm_pool* pool, int32_t offset, int width, int height,
                                                    int stride, uint32_t format);
    ~WaylandShmBuffer();
    WaylandShmBuffer(const WaylandShmBuffer&) = delete;
    WaylandShmBuffer& operator=(const WaylandShmBuffer&) = delete;

    wl_buffer* Buffer() const { return buffer_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    int Stride() const { return stride_; }  // bytes
    uint32_t Format() const { return format_; }
    uint8_t* Bytes() const { return bytes_; }
    uint32_t* Row(int y) const { return reinterpret_cast<uint32_t*>(bytes_ + static_cast<std::size_t>(y) * stride_); }

    // Called when the buffer is attached for a commit; the compositor's release ends it.
    void MarkBusy() { busy_ = true; }
    bool Busy() const { return busy_; }

    struct Listener;

private:
    WaylandShmBuffer() = default;

    wl_buffer* buffer_ = nullptr;
    uint8_t* bytes_ = nullptr;
    std::size_t size_ = 0;
    int width_ = 0;
    int height_ = 0;
    int stride_ = 0;
    uint32_t format_ = 0;
    bool busy_ = false;
};

}  // namespace platform
