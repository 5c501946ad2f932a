// Reads back an animated WebP for the tests with libwebp's own animation
// decoder: the canvas, when each frame ends, and the first and last frames.
#pragma once

#include <webp/demux.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/graphics/surface.h"

namespace test_support {

// Loads a whole WebP file, steps through its frames and keeps each end time, but pictures of only
// the first and last. DecodeAnimation fills the struct and SurfaceFromRgba makes the pictures.
// Look at ok first: a failure midway leaves the size and earlier end times in place beside error.
struct DecodedAnimation {
    bool ok = false;
    std::string error;
    int width = 0;
    int height = 0;
    int loopCount = -1;
    std::vector<int> frameEnds;  // ms from the start at which each frame is replaced
    platform::Surface first;
    platform::Surface last;

    // End times count from the start, so the last is the total: ends of 100 and 250 give 250, not
    // 350.
    int DurationMs() const { return frameEnds.empty() ? 0 : frameEnds.back(); }
};

inline platform::Surface SurfaceFromRgba(const uint8_t* rgba, int width, int height) {
    platform::Surface picture(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Four bytes a pixel, rows without padding: at width 10, pixel (3, 2) starts at byte
            // 92. Alpha is dropped.
            const uint8_t* p = rgba + (static_cast<std::size_t>(y) * width + x) * 4;
            picture.Set(x, y, RGB(p[0], p[1], p[2]));
        }
    }
    picture.ClearChanges();
    return picture;
}

inline DecodedAnimation DecodeAnimation(const std::string& path) {
    DecodedAnimation result;
    std::ifstream file(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (bytes.empty()) {
        result.error = path + ": missing or empty";
        return result;
    }
    // Points into bytes without copying, so bytes must outlive the decoder.
    WebPData data{bytes.data(), bytes.size()};
    WebPAnimDecoderOptions options;
    WebPAnimDecoderOptionsInit(&options);
    options.color_mode = MODE_RGBA;
    options.use_threads = 0;
    WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
    if (!decoder) {
        result.error = path + ": not an animated WebP libwebp can read";
        return result;
    }
    WebPAnimInfo info;
    WebPAnimDecoderGetInfo(decoder, &info);
    result.width = static_cast<int>(info.canvas_width);
    result.height = static_cast<int>(info.canvas_height);
    result.loopCount = static_cast<int>(info.loop_count);
    result.ok = true;
    while (WebPAnimDecoderHasMoreFrames(decoder)) {
        uint8_t* rgba = nullptr;
        int timestamp = 0;
        if (!WebPAnimDecoderGetNext(decoder, &rgba, &timestamp)) {
            result.ok = false;
            // The count of frames already read is the failing frame's index from zero.
            result.error = path + ": frame " + std::to_string(result.frameEnds.size()) + " cannot be decoded";
            break;
        }
        // The decoder owns rgba and reuses it for the next frame, hence the copy. The emptiness
        // test works because the end time is pushed afterwards.
        if (result.frameEnds.empty()) result.first = SurfaceFromRgba(rgba, result.width, result.height);
        // No frames left after this one means it is the last; a single frame fills both first and
        // last.
        if (!WebPAnimDecoderHasMoreFrames(decoder)) result.last = SurfaceFromRgba(rgba, result.width, result.height);
        result.frameEnds.push_back(timestamp);
    }
    WebPAnimDecoderDelete(decoder);
    return result;
}

}  // namespace test_support
