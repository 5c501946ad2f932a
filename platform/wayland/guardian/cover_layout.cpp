// The cover's layout: each output's density, its screen pixels per logical pixel, and its part.
#include "platform/wayland/guardian/cover_layout.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

// Physical pixels per logical pixel: the mode against the logical size tells a fractional scale too.
double Density(const OutputGeometry& output) {
    if (output.physicalWidth > 0 && output.logical.Width() > 0) {
        return static_cast<double>(output.physicalWidth) / output.logical.Width();
    }
    return std::max(1, output.wholeScale);
}

}  // namespace

CoverLayout LayOutCover(const std::vector<OutputGeometry>& outputs, int forcedScale) {
    CoverLayout layout;
    if (outputs.empty()) return layout;
    // Screen pixels per logical pixel on each output; positions are spread by the largest, so no parts overlap.
    std::vector<double> perLogical;
    double spread = 0;
    Rect bounds = outputs.front().logical;
    for (const OutputGeometry& output : outputs) {
        double density = Density(output);
        int blocks = forcedScale > 0 ? forcedScale : std::max(1, static_cast<int>(std::lround(density)));
        // Whole-number densities in automatic keep the logical layout exactly; a fractional one is shown pixel for pixel.
        double factor = std::abs(density - blocks) < 0.01 ? 1.0 : density / blocks;
        perLogical.push_back(factor);
        spread = std::max(spread, factor);
        bounds = bounds.Union(output.logical);
        layout.places.push_back({{}, blocks});
    }
    auto at = [&](int logical, int origin) { return static_cast<int>(std::lround((logical - origin) * spread)); };
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        const Rect& logical = outputs[i].logical;
        int left = at(logical.left, bounds.left);
        int top = at(logical.top, bounds.top);
        int width = std::max(1, static_cast<int>(std::lround(logical.Width() * perLogical[i])));
        int height = std::max(1, static_cast<int>(std::lround(logical.Height() * perLogical[i])));
        layout.places[i].area = {left, top, left + width, top + height};
        layout.width = std::max(layout.width, left + width);
        layout.height = std::max(layout.height, top + height);
    }
    return layout;
}

}  // namespace platform
