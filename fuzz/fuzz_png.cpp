// The PNG reader on any bytes, with the host's screen limits: a picture it
// accepts is within them, and a refusal is one line that leaves the caller's
// picture alone.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "host/host_options.h"
#include "host/png_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    // The reader takes a path: one file in memory, rewritten for each input.
    static int file = memfd_create("fuzz_png", 0);
    static const std::string path = "/proc/self/fd/" + std::to_string(file);
    if (file < 0 || ftruncate(file, 0) != 0 || pwrite(file, data, size, 0) != static_cast<ssize_t>(size)) std::abort();

    platform::Surface picture(1, 1);
    std::string error;
    const platform::PictureLimits limits{platform::kSmallestScreenSide, platform::kLargestScreenSide};
    if (platform::ReadPng(path, picture, error, limits)) {
        if (picture.Width() < limits.smallestSide || picture.Width() > limits.largestSide ||
            picture.Height() < limits.smallestSide || picture.Height() > limits.largestSide ||
            picture.Pixels().size() != static_cast<std::size_t>(picture.Width()) * picture.Height()) {
            std::abort();
        }
        return 0;
    }
    if (error.rfind(path + ": ", 0) != 0 || error.find('\n') != std::string::npos || picture.Width() != 1) std::abort();
    return 0;
}
