// The platform's colours are 0x00BBGGRR words; most displays and files take 0x00RRGGBB.
#pragma once

#include <cstdint>

namespace platform {

// Red and blue change places, either way; the top byte is cleared.
constexpr uint32_t SwapRedBlue(uint32_t pixel) { return (pixel & 0xFF00u) | (pixel >> 16 & 0xFFu) | (pixel & 0xFFu) << 16; }

}  // namespace platform
