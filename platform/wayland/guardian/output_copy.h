// One output's copy on its way, by either capture protocol: the shared-memory buffer the compositor
// asked for, and whether the copy has come.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/wayland/wayland_connection.h"
#include "platform/wayland/wayland_shm_buffer.h"

namespace platform {

struct OutputCopy {
    virtual ~OutputCopy() = default;  // destroys the protocol's objects
    // Makes the buffer of the told format and size; false, and done, when it cannot be had.
    bool MakeBuffer();

    WaylandConnection* connection = nullptr;
    std::unique_ptr<WaylandShmBuffer> buffer;
    uint32_t format = 0;
    int width = 0;
    int height = 0;
    int stride = 0;
    bool flipped = false;  // bottom row first
    bool done = false;     // copied, failed, or given up
    bool copied = false;
};

// The wl_shm formats a copy can be placed from: XRGB and ARGB, either way round.
bool UsableCopyFormat(uint32_t format);
bool RedBlueSwapped(uint32_t format);

std::unique_ptr<OutputCopy> StartScreencopy(WaylandConnection& connection, WaylandOutput& output);
std::unique_ptr<OutputCopy> StartImageCopy(WaylandConnection& connection, WaylandOutput& output);

}  // namespace platform
