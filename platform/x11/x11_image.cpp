// Band-wise image transfer: MIT-SHM when it attaches, plain images otherwise.
#include "platform/x11/x11_image.h"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <X11/Xutil.h>

#include <algorithm>

#include "platform/graphics/block_scale.h"
#include "platform/x11/x11_errors.h"

namespace platform {

namespace {

// A megabyte a band: a whole 1920-pixel screen goes in eight requests.
constexpr std::size_t kBandBytes = 1 << 20;

}  // namespace

// The query only tells that the server knows the extension. Whether it can attach our memory shows
// at the first Put or Get, which reserves the buffer; until then there is none.
X11ImageTransfer::X11ImageTransfer(Display* display, bool trySharedMemory)
    : display_(display), shmWanted_(trySharedMemory && XShmQueryExtension(display)) {
    shm_.shmid = -1;
}

X11ImageTransfer::~X11ImageTransfer() { DetachSharedMemory(); }

void X11ImageTransfer::AttachSharedMemory(std::size_t bytes) {
    int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    // Either early return leaves shmaddr null, so Reserve falls back to plain memory, but
    // shmWanted_ stays set and the next growth tries shared memory again.
    if (id < 0) return;
    void* address = shmat(id, nullptr, 0);
    if (address == reinterpret_cast<void*>(-1)) {
        shmctl(id, IPC_RMID, nullptr);
        return;
    }
    shm_.shmid = id;
    shm_.shmaddr = static_cast<char*>(address);
    shm_.readOnly = False;
    bool attached = false;
    {
        X11ErrorTrap trap(display_);
        // Failed() waits for the server, so its attach is settled before the segment is marked for
        // removal; some systems refuse new attachments after that.
        attached = XShmAttach(display_, &shm_) && !trap.Failed();
    }
    // Marked for removal now, so the segment goes with the last detach however the process ends.
    shmctl(id, IPC_RMID, nullptr);
    if (!attached) {
        shmdt(shm_.shmaddr);
        shm_ = {};
        shm_.shmid = -1;
        shmWanted_ = false;  // a remote or refusing server: plain images from now on
    }
}

// The order matters: pending reads finish first, then the server is told to detach, and the sync
// makes sure it has done so before our own mapping goes.
void X11ImageTransfer::DetachSharedMemory() {
    if (shm_.shmaddr == nullptr) return;
    Settle();
    XShmDetach(display_, &shm_);
    XSync(display_, False);
    shmdt(shm_.shmaddr);
    shm_ = {};
    shm_.shmid = -1;
}

// The buffer only grows, and growing discards its contents, so callers reserve before they write
// or compute a row length. The old buffer is released before the new one is made, so the two never
// exist together.
void X11ImageTransfer::Reserve(std::size_t bytes) {
    bytes = std::max(bytes, kBandBytes);
    if (bytes <= capacity_) return;
    DetachSharedMemory();
    plain_.clear();
    plain_.shrink_to_fit();
    if (shmWanted_) AttachSharedMemory(bytes);
    if (!SharedMemory()) plain_.resize(bytes);
    capacity_ = bytes;
}

void X11ImageTransfer::Settle() {
    if (!inFlight_) return;
    XSync(display_, False);
    inFlight_ = false;
}

// Asks Xlib by creating a one-row image without data. The answer depends on which kind of buffer
// is in use, so this must follow Reserve.
int X11ImageTransfer::RowBytes(const X11PixelTarget& target, int width) {
    // The server's scanline pad decides the row length of shared images; plain ones use 32 bits.
    XImage* probe = SharedMemory() ? XShmCreateImage(display_, target.visual, static_cast<unsigned>(target.depth),
                                                     ZPixmap, nullptr, &shm_, static_cast<unsigned>(width), 1)
                                   : XCreateImage(display_, target.visual, static_cast<unsigned>(target.depth), ZPixmap,
                                                  0, nullptr, static_cast<unsigned>(width), 1, 32, 0);
    if (probe == nullptr) return width * 4;
    int bytes = probe->bytes_per_line;
    XDestroyImage(probe);
    return bytes;
}

void X11ImageTransfer::Put(Drawable drawable, GC gc, const X11PixelTarget& target, const Surface& surface,
                           const Rect& area, Point origin, int scale) {
    Rect r = area.Intersect(surface.Bounds());
    if (r.Empty()) return;
    int width = r.Width() * scale;  // of the image, in the server's pixels
    // Eight bytes a pixel is twice what a 32-bit pixel takes, times the rows of one block, so at
    // least one row of blocks fits even when the picture is very wide.
    Reserve(static_cast<std::size_t>(width) * 8 * static_cast<std::size_t>(scale));
    int rowBytes = RowBytes(target, width);
    Settle();
    // A band holds whole rows of blocks.
    int bandRows = std::max<int>(1, static_cast<int>(capacity_ / static_cast<std::size_t>(rowBytes)) / scale);
    if (scale > 1) row_.resize(static_cast<std::size_t>(width));
    for (int top = r.top; top < r.bottom; top += bandRows) {
        int rows = std::min(bandRows, r.bottom - top);
        // Every band reuses the same memory, so the next one may not be encoded while the server
        // still reads the last. Plain images never set inFlight_, so this costs them nothing.
        Settle();
        char* data = Buffer();
        auto imageRows = static_cast<unsigned>(rows * scale);
        XImage* image =
            SharedMemory()
                ? XShmCreateImage(display_, target.visual, static_cast<unsigned>(target.depth), ZPixmap, data, &shm_,
                                  static_cast<unsigned>(width), imageRows)
                : XCreateImage(display_, target.visual, static_cast<unsigned>(target.depth), ZPixmap, 0, data,
                               static_cast<unsigned>(width), imageRows, 32, rowBytes);
        if (image == nullptr) return;
        for (int y = 0; y < rows; ++y) {
            const ColorRef* pixels = surface.Row(top + y) + r.left;
            auto* out = reinterpret_cast<uint8_t*>(data) + static_cast<std::size_t>(y * scale) * image->bytes_per_line;
            if (scale == 1) {
                target.format.Encode(pixels, width, out);
                continue;
            }
            // At scale 3 the pixels A B become AAABBB; the row is encoded once and its bytes are
            // then copied for the other rows of the block.
            for (int x = 0; x < r.Width(); ++x) std::fill_n(row_.begin() + x * scale, scale, pixels[x]);
            target.format.Encode(row_.data(), width, out);
            for (int i = 1; i < scale; ++i) std::copy_n(out, image->bytes_per_line, out + i * image->bytes_per_line);
        }
        int x = (r.left + origin.x) * scale;
        int y = (top + origin.y) * scale;
        if (SharedMemory()) {
            // The request returns before the server has read the memory, and False asks for no
            // completion event, so inFlight_ makes the next Settle sync. XPutImage takes its data
            // along with the request and needs no such wait.
            XShmPutImage(display_, drawable, gc, image, 0, 0, x, y, static_cast<unsigned>(width), imageRows, False);
            inFlight_ = true;
        } else {
            XPutImage(display_, drawable, gc, image, 0, 0, x, y, static_cast<unsigned>(width), imageRows);
        }
        // XDestroyImage would otherwise free the data pointer along with the image.
        image->data = nullptr;  // the buffer is ours
        XDestroyImage(image);
    }
}

// Works band by band: fetch, decode a row, average blocks if scaled, then copy the part that falls
// inside the surface. An area smaller than one block reads nothing and counts as success. After a
// refusal part way, bands already copied stay in the surface.
bool X11ImageTransfer::Get(Drawable drawable, const X11PixelTarget& target, const Rect& area, Surface& into, Point at,
                           int scale) {
    // Whole blocks only.
    Rect whole{area.left, area.top, area.left + area.Width() / scale * scale, area.top + area.Height() / scale * scale};
    if (whole.Empty()) return true;
    int width = whole.Width();
    int logicalWidth = width / scale;
    Reserve(static_cast<std::size_t>(width) * 8 * static_cast<std::size_t>(scale));
    int rowBytes = RowBytes(target, width);
    Settle();
    // Rounded to a multiple of the scale, here in server rows, so each band starts on a block
    // boundary and no block is split between two fetches. The row test below relies on this.
    int bandRows = std::max<int>(1, static_cast<int>(capacity_ / static_cast<std::size_t>(rowBytes)) / scale) * scale;
    BlockAverager averager(logicalWidth, scale);
    std::vector<ColorRef> averaged(scale > 1 ? static_cast<std::size_t>(logicalWidth) : 0);
    X11ErrorTrap trap(display_);
    for (int top = whole.top; top < whole.bottom; top += bandRows) {
        int rows = std::min(bandRows, whole.bottom - top);
        XImage* image = nullptr;
        if (SharedMemory()) {
            image = XShmCreateImage(display_, target.visual, static_cast<unsigned>(target.depth), ZPixmap,
                                    shm_.shmaddr, &shm_, static_cast<unsigned>(width), static_cast<unsigned>(rows));
            if (image != nullptr && !XShmGetImage(display_, drawable, image, whole.left, top, AllPlanes)) {
                XDestroyImage(image);
                image = nullptr;
            }
        } else {
            image = XGetImage(display_, drawable, whole.left, top, static_cast<unsigned>(width),
                              static_cast<unsigned>(rows), AllPlanes, ZPixmap);
        }
        if (image == nullptr || trap.Failed()) {
            if (image != nullptr) XDestroyImage(image);
            return false;
        }
        PixelFormat format = target.format;
        row_.resize(static_cast<std::size_t>(width));
        for (int y = 0; y < rows; ++y) {
            // All server rows of a block share one surface row: at scale 2 with at.y 5, rows 138
            // and 139 of the area both give 74. A block outside the surface is therefore skipped
            // whole and never reaches the averager in part.
            int destY = at.y + (top - whole.top + y) / scale;
            if (destY < 0 || destY >= into.Height()) continue;
            format.Decode(reinterpret_cast<const uint8_t*>(image->data) + static_cast<std::size_t>(y) * image->bytes_per_line,
                          width, row_.data());
            const ColorRef* decoded = row_.data();
            if (scale > 1) {
                averager.AddRow(decoded);
                // Only the last row of a block completes the averages; the rows before it just add
                // to them.
                if ((y + 1) % scale != 0) continue;
                averager.Finish(averaged.data());
                decoded = averaged.data();
            }
            int destX = at.x;
            // Clips the columns to the surface: with at.x -3, ten pixels read and a surface 5
            // wide, first is 3 and last is 8, which fills columns 0 to 4.
            int first = std::max(0, -destX);
            int last = std::min(logicalWidth, into.Width() - destX);
            if (last <= first) continue;
            ColorRef* row = into.MutableRow(destY);
            std::copy(decoded + first, decoded + last, row + destX + first);
        }
        if (SharedMemory()) image->data = nullptr;
        XDestroyImage(image);
    }
    return true;
}

}  // namespace platform
