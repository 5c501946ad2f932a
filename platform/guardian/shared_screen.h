// The module's screen in memory that the guardian and the module process both map (a memfd): a
// header that says its size, then rows of 0x00RRGGBB pixels, the order of a wl_shm XRGB8888 buffer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace platform {

class SharedScreen {
public:
    static constexpr int kLargestSide = 8192;

    // A black screen in new memory; its descriptor is close-on-exec. Null with a one-line reason.
    static std::unique_ptr<SharedScreen> Make(int width, int height, std::string& error);
    // The screen behind a descriptor that Make made; takes the descriptor. Null with a one-line reason.
    static std::unique_ptr<SharedScreen> Map(int fd, std::string& error);
    ~SharedScreen();
    SharedScreen(const SharedScreen&) = delete;
    SharedScreen& operator=(const SharedScreen&) = delete;

    int Fd() const { return fd_; }  // -1 once mapped from one
    int Width() const { return width_; }
    int Height() const { return height_; }
    uint32_t* Row(int y) const { return pixels_ + static_cast<std::size_t>(y) * static_cast<std::size_t>(width_); }

private:
    SharedScreen() = default;

    int fd_ = -1;
    void* mapping_ = nullptr;
    std::size_t size_ = 0;
    uint32_t* pixels_ = nullptr;
    int width_ = 0;
    int height_ = 0;
};

}  // namespace platform
