// The shared screen's memory: one page of header, then the two planes of pixels.
#include "platform/guardian/shared_screen.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <new>

namespace platform {

namespace {

// Creates or attaches to one block of shared memory that two processes map, and passes the monitor
// layout through its header without a lock. Make sizes, seals and fills in a new block and keeps
// its descriptor; Map checks a descriptor's header and size before mapping the same bytes.
// SetLayout and Layout then meet only in the header's atomics, guarded by the sequence count,
// which makes a reader retry rather than return a half-written layout. The pixels lie outside that
// protocol, so nothing here orders their writes.
constexpr uint32_t kMagic = 0x52435351;  // "QSCR"
constexpr std::size_t kHeaderSize = 4096;

}  // namespace

// The layout under a sequence count, odd while the guardian writes: a reader that sees it change reads again.
struct SharedScreen::Header {
    uint32_t magic;
    uint32_t width;
    uint32_t height;
    uint32_t order;
    std::atomic<uint32_t> sequence{0};
    std::atomic<int32_t> count{0};
    std::atomic<int32_t> pointerMonitor{-1};
    std::atomic<int32_t> scale{1};
    std::atomic<int32_t> shown{0};
    std::atomic<int32_t> planes[SharedScreen::kPlanes] = {};
    std::atomic<int32_t> areas[ScreenLayout::kMostMonitors * 4] = {};
};
// The header must end before the pixels start at kHeaderSize. The atomics must be lock-free
// because they are used from two processes, where a lock kept inside one of them would not hold
// back the other.
static_assert(sizeof(SharedScreen::Header) <= 4096 && std::atomic<int32_t>::is_always_lock_free);

namespace {

std::size_t SizeFor(int width, int height) {
    return kHeaderSize + static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4 * SharedScreen::kPlanes;
}

}  // namespace

std::unique_ptr<SharedScreen> SharedScreen::Make(int width, int height, std::string& error, PixelOrder order) {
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
    screen->header_ = new (screen->mapping_) Header;
    screen->header_->magic = kMagic;
    screen->header_->width = static_cast<uint32_t>(width);
    screen->header_->height = static_cast<uint32_t>(height);
    screen->header_->order = static_cast<uint32_t>(order);
    screen->order_ = order;
    // The guardian's starting picture is the first plane shown; the module writes the other first.
    screen->header_->planes[0].store(static_cast<int32_t>(PlaneState::Shown));
    screen->header_->planes[1].store(static_cast<int32_t>(PlaneState::Free));
    screen->width_ = width;
    screen->height_ = height;
    screen->pixels_ = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(screen->mapping_) + kHeaderSize);
    return screen;
}

std::unique_ptr<SharedScreen> SharedScreen::Map(int fd, std::string& error) {
    std::unique_ptr<SharedScreen> screen(new SharedScreen);
    struct stat info {};
    struct {
        uint32_t magic, width, height, order;
    } header{};
    bool read = fstat(fd, &info) == 0 && static_cast<std::size_t>(info.st_size) >= kHeaderSize &&
                pread(fd, &header, sizeof header, 0) == static_cast<ssize_t>(sizeof header);
    int width = static_cast<int>(header.width);
    int height = static_cast<int>(header.height);
    if (!read || header.magic != kMagic || header.width == 0 || header.height == 0 ||
        header.width > static_cast<uint32_t>(kLargestSide) || header.height > static_cast<uint32_t>(kLargestSide) ||
        header.order > static_cast<uint32_t>(PixelOrder::Xbgr) ||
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
    screen->order_ = static_cast<PixelOrder>(header.order);
    // The guardian made the header: its atomics are already there.
    screen->header_ = static_cast<Header*>(screen->mapping_);
    screen->pixels_ = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(screen->mapping_) + kHeaderSize);
    return screen;
}

void SharedScreen::SetLayout(const ScreenLayout& layout) {
    Header& h = *header_;
    std::size_t count = std::min(layout.monitors.size(), ScreenLayout::kMostMonitors);
    // The count turns odd before any field changes, and the release fence keeps the stores below
    // from being seen without it. This holds for one writer at a time: a second one would turn the
    // count even in the middle of the first one's write.
    h.sequence.fetch_add(1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    h.count.store(static_cast<int32_t>(count), std::memory_order_relaxed);
    // An index past the kept monitors becomes unknown: with 18 monitors and the pointer on 17,
    // count is 16 and -1 is stored.
    h.pointerMonitor.store(layout.pointerMonitor < static_cast<int>(count) ? layout.pointerMonitor : -1,
                           std::memory_order_relaxed);
    h.scale.store(layout.scale, std::memory_order_relaxed);
    for (std::size_t i = 0; i < count; ++i) {
        const ScreenLayout::Area& a = layout.monitors[i];
        const int32_t sides[4] = {a.left, a.top, a.right, a.bottom};
        // Monitor 2's right side lands in areas[10]. Entries past count keep their old values,
        // which Layout does not read.
        for (std::size_t side = 0; side < 4; ++side) h.areas[i * 4 + side].store(sides[side], std::memory_order_relaxed);
    }
    // Even again; the release order makes the fields visible to a reader that loads this value.
    h.sequence.fetch_add(1, std::memory_order_release);
}

ScreenLayout SharedScreen::Layout() const {
    const Header& h = *header_;
    ScreenLayout layout;
    for (;;) {
        uint32_t before = h.sequence.load(std::memory_order_acquire);
        if ((before & 1) != 0) continue;
        // The clamp keeps the index inside areas whatever number the shared header holds.
        int count = std::clamp<int>(h.count.load(std::memory_order_relaxed), 0, ScreenLayout::kMostMonitors);
        layout.monitors.resize(static_cast<std::size_t>(count));
        for (std::size_t i = 0; i < layout.monitors.size(); ++i) {
            const std::atomic<int32_t>* a = &h.areas[i * 4];
            layout.monitors[i] = {a[0].load(std::memory_order_relaxed), a[1].load(std::memory_order_relaxed),
                                  a[2].load(std::memory_order_relaxed), a[3].load(std::memory_order_relaxed)};
        }
        layout.pointerMonitor = h.pointerMonitor.load(std::memory_order_relaxed);
        layout.scale = std::max(1, static_cast<int>(h.scale.load(std::memory_order_relaxed)));
        std::atomic_thread_fence(std::memory_order_acquire);
        // The fence keeps the field loads ahead of this second look. If the count went from 6 to 8
        // meanwhile, the copy may mix two layouts and is read again.
        if (h.sequence.load(std::memory_order_relaxed) == before) return layout;
    }
}

std::size_t SharedScreen::PlaneOffset(int plane) const { return kHeaderSize + static_cast<std::size_t>(plane) * PlaneSize(); }

SharedScreen::PlaneState SharedScreen::State(int plane) const {
    return static_cast<PlaneState>(header_->planes[plane].load(std::memory_order_acquire));
}

bool SharedScreen::Claim(int plane) {
    int32_t free = static_cast<int32_t>(PlaneState::Free);
    return header_->planes[plane].compare_exchange_strong(free, static_cast<int32_t>(PlaneState::Writing),
                                                          std::memory_order_acq_rel);
}

void SharedScreen::SetState(int plane, PlaneState state) {
    header_->planes[plane].store(static_cast<int32_t>(state), std::memory_order_release);
}

int SharedScreen::Shown() const { return std::clamp<int>(header_->shown.load(std::memory_order_acquire), 0, kPlanes - 1); }

void SharedScreen::SetShown(int plane) { header_->shown.store(plane, std::memory_order_release); }

SharedScreen::~SharedScreen() {
    if (mapping_ != nullptr) munmap(mapping_, size_);
    if (fd_ >= 0) close(fd_);
}

}  // namespace platform
