// The input-script parser on any text: it accepts or refuses with one line
// of printable text naming the line, and what it accepts is in time order.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "host/input_script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    // A start near the end of the clock's range puts the wrap inside most scripts.
    constexpr DWORD kClockStart = 0xFFFFF000u;
    std::vector<platform::InputEvent> events;
    std::string error;
    if (!platform::ParseInputScript(text, kClockStart, 640, 480, events, error)) {
        if (error.rfind("line ", 0) != 0 || !events.empty()) std::abort();
        for (char c : error) {
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) std::abort();
        }
        return 0;
    }
    DWORD previous = 0;
    for (const platform::InputEvent& event : events) {
        DWORD offset = event.time - kClockStart;
        if (offset < previous || offset > 0x7FFFFFFFu) std::abort();
        previous = offset;
    }
    return 0;
}
