// The caption lies inside the frame's edge (as thick as its left side), above the line over the client area.
#include "platform/wayland/wayland_frame_hit.h"

namespace platform {

FrameHit HitFrame(const Rect& frame, int width, bool hasSystemMenu, int x, int y) {
    int edge = frame.left;
    Rect caption{edge, edge, width - frame.right, frame.top - 1};
    if (caption.Height() <= 0 || !caption.Contains(x, y)) return FrameHit::Client;
    if (hasSystemMenu && x < caption.left + caption.Height()) return FrameHit::SystemMenu;
    return FrameHit::Caption;
}

}  // namespace platform
