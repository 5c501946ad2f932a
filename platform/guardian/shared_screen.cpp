// The shared screen's memory: one page of header, then the pixels.
#include "platform/guardian/shared_screen.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

namespace {

constexpr uint32_t kMagic = 0x52435351;  // "QSCR"
constexpr std::size_t kHeaderSize = 4096;

struct Header {
    uint32_t magic;
    uint32_t width;
    uint32_t height;
};

std::size_t SizeFor(int width, int height) {
    return kHeaderSize + static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
}

}  // namespace

std::unique_ptr<SharedScreen> SharedScreen::Make(int width, int height, std::string& error) {
    if (width <= 0 || height <= 0 || width > kLargestSide || height > kLargestSide) {
        error = "a screen of " + std::to_string(width) + "x" + std::to_string(height) + " is out of range";
        return nullptr;
    }
    std::unique_ptr<SharedScreen> screen(new SharedScreen);
    screen->size_ = SizeFor(width, height);
    screen->fd_ = memfd_create("quorls-screen", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    // New memory reads as zeros: black, until the picture is written. Sealed at its size, so no module process
    // can shrink it under the guardian, whose reads past the end would end the lock with SIGBUS.
    if (screen->fd_ < 0 || ftruncate(screen->fd_, static_cast<off_t>(screen->size_)) != 0 ||
        fcntl(screen->fd_, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0 ||
        (screen->mapping_ = mmap(nullptr, screen->size_, PROT_READ | PROT_WRITE, MAP_SHARED, screen->fd_, 0)) ==
            MAP_FAILED) {
        screen->mapping_ = nullptr;
        error = std::string("no shared memory for the screen: ") + std::strerror(errno);
        return nullptr;
    }
    Header header{kMagic, static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
    std::memcpy(screen->mapping_, &header, sizeof header);
    screen->width_ = width;
    screen->height_ = height;
    screen->pixels_ = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(screen->mapping_) + kHeaderSize);
    return screen;
}

std::unique_ptr<SharedScreen> SharedScreen::Map(int fd, std::string& error) {
    std::unique_ptr<SharedScreen> screen(new SharedScreen);
    struct stat info {};
    Header header{};
    bool read = fstat(fd, &info) == 0 && static_cast<std::size_t>(info.st_size) >= kHeaderSize &&
                pread(fd, &header, sizeof header, 0) == static_cast<ssize_t>(sizeof header);
    int width = static_cast<int>(header.width);
    int height = static_cast<int>(header.height);
    if (!read || header.magic != kMagic || header.width == 0 || header.height == 0 ||
        header.width > static_cast<uint32_t>(kLargestSide) || header.height > static_cast<uint32_t>(kLargestSide) ||
        static_cast<std::size_t>(info.st_size) != SizeFor(width, height)) {
        close(fd);
        error = "the guardian's screen cannot be read";
        return nullptr;
    }
    screen->size_ = SizeFor(width, height);
    screen->mapping_ = mmap(nullptr, screen->size_, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);  // the mapping stays
    if (screen->mapping_ == MAP_FAILED) {
        screen->mapping_ = nullptr;
        error = std::string("the guardian's screen cannot be mapped: ") + std::strerror(errno);
        return nullptr;
    }
    screen->width_ = width;
    screen->height_ = height;
    screen->pixels_ = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(screen->mapping_) + kHeaderSize);
    return screen;
}

SharedScreen::~SharedScreen() {
    if (mapping_ != nullptr) munmap(mapping_, size_);
    if (fd_ >= 0) close(fd_);
}

}  // namespace platform
