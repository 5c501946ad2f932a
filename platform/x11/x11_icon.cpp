// Module icons for window managers; transparent pixels get alpha 0.
#include "platform/x11/x11_icon.h"

#include "platform/graphics/painter.h"

namespace platform {

// Builds the property row by row from the icon's characters, each turned into a palette index and
// then a colour, and returns an empty list when the icon or its size is unusable.
std::vector<long> NetWmIcon(const IconEntry* icon) {
    if (icon == nullptr || icon->rows == nullptr || icon->width <= 0 || icon->height <= 0) return {};
    std::vector<long> property{icon->width, icon->height};
    for (int row = 0; row < icon->height; ++row) {
        for (int column = 0; column < icon->width; ++column) {
            int index = IconColorIndex(icon->rows[row][column]);
            if (index < 0) {
                property.push_back(0);
                continue;
            }
            ColorRef c = kStandardPalette[index];
            // The palette keeps red in the lowest byte, so red and blue change places: 0x00FF8040
            // becomes 0xFF4080FF.
            unsigned long argb = 0xFF000000ul | (c & 0xFFul) << 16 | (c & 0xFF00ul) | ((c >> 16) & 0xFFul);
            property.push_back(static_cast<long>(argb));
        }
    }
    return property;
}

}  // namespace platform
