// One output of the compositor: its wl_output and, where offered, its xdg-output, with the name,
// the logical rectangle (the compositor's layout, in logical pixels), the current mode and the scale.
#pragma once

#include <cstdint>
#include <string>

#include "platform/graphics/geometry.h"

struct wl_output;
struct zxdg_output_v1;
struct zxdg_output_manager_v1;

namespace platform {

class WaylandOutput {
public:
    // Binds the registry's wl_output global `globalName`.
    WaylandOutput(wl_output* output, uint32_t globalName);
    ~WaylandOutput();
    WaylandOutput(const WaylandOutput&) = delete;
    WaylandOutput& operator=(const WaylandOutput&) = delete;

    // Asks for the logical position and size; without it they come from the geometry, mode and scale.
    void WatchLogical(zxdg_output_manager_v1* manager);

    wl_output* Output() const { return output_; }
    uint32_t GlobalName() const { return globalName_; }
    const std::string& Name() const { return name_; }
    // Logical pixels, as the compositor lays outputs out.
    Rect Logical() const;
    // The output's pixels along the logical rectangle's sides (the mode, turned as the output is).
    int PhysicalWidth() const { return Turned() ? modeHeight_ : modeWidth_; }
    int PhysicalHeight() const { return Turned() ? modeWidth_ : modeHeight_; }
    int ModeWidth() const { return modeWidth_; }
    int ModeHeight() const { return modeHeight_; }
    int Scale() const { return scale_; }
    // Every property has been told at least once.
    bool Ready() const { return ready_; }

    struct Listener;

private:
    void Done();
    bool Turned() const;

    wl_output* output_ = nullptr;
    zxdg_output_v1* xdgOutput_ = nullptr;
    uint32_t globalName_ = 0;
    std::string name_;
    int geometryX_ = 0;
    int geometryY_ = 0;
    int32_t transform_ = 0;
    int modeWidth_ = 0;
    int modeHeight_ = 0;
    int scale_ = 1;
    Rect logical_;
    bool logicalKnown_ = false;  // xdg-output has told the logical rectangle
    bool outputDone_ = false;    // wl_output.done seen
    bool xdgDone_ = false;       // zxdg_output_v1.done seen (versions before 3)
    bool ready_ = false;
};

}  // namespace platform
