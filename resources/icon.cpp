// Icon 100: a quorl with a trail of eaten pixels behind it.
#include "resources/resources.h"

namespace {

// Draws the module's icon as 32 strings of 32 characters, one character per pixel, and lists it
// under its id for the module definition. The array size is fixed: an extra row does not compile,
// but a missing one leaves a null pointer at the end, so keep the row count and each row's length
// when editing.
const char* const QuorlIconRows[32] = {
    "................................",
    "................................",
    "................................",
    "................................",
    "................22..............",
    "............2222222222..........",
    "...........22aaaaaaaa22.........",
    ".........22affaaaaaaaaa22.......",
    "........22affaaaaaaaaaaa22......",
    "........2aafaaaaaaaaaaaaa2......",
    ".......22aaaaaaaaaaaaaaaa22.....",
    ".......2aaaaaffffaaaffffaa2.....",
    ".......2aaaaaff0faaaff0faa2.....",
    ".......2aaaaaf00faaaf00faa2.....",
    ".......2aaaaaaaaaaaaaaaaaa2.....",
    ".......2aaaaaaaaaaaaaaaaaa2.....",
    ".......2aaaaaaaaaaaaaaaaaa2.....",
    ".......22aaaaaaaaaaaaaaaa22.....",
    "........2aaaaaa111111aaaa2......",
    "........22aaaaaa1111aaaa22......",
    ".........22aaaaaaaaaaaa22.......",
    "...........22aaaaaaaa22.........",
    "...........22222222222..........",
    "...........2....22...2..........",
    "...........22...22...22.........",
    "................................",
    "........00......................",
    ".....000........................",
    "..000...........................",
    "00.0.......................2....",
    ".00...1.........................",
    "................................",
};

}  // namespace

// Id 100 is the number the About box asks for with "#100". The two 32s repeat the size of the
// drawing and must change with it.
const platform::IconEntry ModuleIcons[] = {
    {100, QuorlIconRows, 32, 32},
};
const std::size_t ModuleIconCount = sizeof ModuleIcons / sizeof ModuleIcons[0];
